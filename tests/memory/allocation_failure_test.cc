// A memory shortage at every allocation of a run: the n-th allocation from
// the start of the run fails, for every n until a run needs fewer. Each run
// ends with report 7 (or, before the run has begun, the start-up report)
// and status 2, with every channel closed and the pool's account empty;
// never with an abort. This binary replaces the global operator new, so it
// stands apart from the other tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>

#include "frontend/driver.h"
#include "runtime/runtime.h"
#include "tests/support/fake_host.h"

namespace {

// Allocations left before the one that fails; negative: none fails.
std::atomic<long> allocations_left{-1};

void* Allocate(std::size_t size) {
  if (allocations_left.load(std::memory_order_relaxed) >= 0 &&
      allocations_left.fetch_sub(1, std::memory_order_relaxed) == 0) {
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace calshift {
namespace {

const std::string SHORTAGE = "Speicherkapazit\x84t reicht nicht aus";

class PoolIsEmpty final : public RunObserver {
 public:
  void Closed(const Runtime& rt) override {
    used = rt.pool.used();
    temporaries = rt.pool.temporaries();
  }
  int32_t used = -1;
  int temporaries = -1;
};

std::string Calendar() {
  std::string text = "BEGIN:VCALENDAR\r\n";
  for (int i = 0; i < 4; ++i) {
    text += "BEGIN:VEVENT\r\nSUMMARY:Event " + std::to_string(i) +
            "\r\n continued\r\nDTSTART:20080217T100000Z\r\nEND:VEVENT\r\n";
  }
  return text + "END:VCALENDAR\r\n";
}

// Lines that each outgrow every line before them, names and values too, in
// one block: each value's buffer must grow before it takes the next view.
std::string GrowingLines() {
  std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n";
  for (int i = 1; i <= 12; ++i) {
    text += "SUMMARY:" + std::string(static_cast<size_t>(3 * i), 'a') + "\r\n";
    text += "DTSTART:" + std::string(static_cast<size_t>(2 * i), '1') + "\r\n";
    text += std::string(static_cast<size_t>(i), 'X') + ":" +
            std::string(static_cast<size_t>(4 * i), 'b') + "\r\n";
  }
  return text + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

struct Case {
  const char* name;
  std::string (*calendar)();
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class AllocationFailure : public ::testing::TestWithParam<Case> {};

INSTANTIATE_TEST_SUITE_P(Calendars, AllocationFailure,
                         ::testing::Values(Case{"FoldedEvents", &Calendar},
                                           Case{"GrowingLines", &GrowingLines}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(AllocationFailure, AtEveryAllocationOfARunIsReportedAsSeven) {
  const std::string calendar = GetParam().calendar();
  int failures = 0;
  for (long n = 0;; ++n) {
    FakeHost host;
    host.AddFile("in.ics", calendar);
    PoolIsEmpty pool;
    allocations_left = n;
    const ExitStatus status = RunProgram(host, "in.ics out.vcs", {}, &pool);
    const bool failed = allocations_left.load() < 0;
    allocations_left = -1;
    if (!failed) {
      // The run needed fewer than n + 1 allocations: it converted.
      EXPECT_EQ(status, ExitStatus::Converted);
      break;
    }
    ++failures;
    const std::string label = "allocation " + std::to_string(n);
    const std::string& out = host.standard_output();
    EXPECT_EQ(status, ExitStatus::Failed) << label;
    const bool at_start = out == "\r\n" + SHORTAGE + "\r\n";
    const bool in_run =
        out.find("\r\n" + SHORTAGE + " in Zeile Keine Zeilennummer in Modul ") != std::string::npos;
    EXPECT_TRUE(at_start || in_run) << label << ": " << out;
    EXPECT_TRUE(host.open_handles().empty()) << label << " " << [&] {
      std::string shown;
      for (const std::string& call : host.calls()) shown += call + "; ";
      return shown;
    }();
    EXPECT_EQ(host.FileContent("in.ics"), calendar) << label;
    if (!at_start) {
      EXPECT_EQ(pool.used, 0) << label;
      EXPECT_EQ(pool.temporaries, 0) << label;
    }
  }
  EXPECT_GT(failures, 10);
}

}  // namespace
}  // namespace calshift
