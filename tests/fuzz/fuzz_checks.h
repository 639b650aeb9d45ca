// What must hold after any run, whatever its input: shared by the fuzz
// targets. A check that fails aborts, which the fuzzer reports.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontend/driver.h"
#include "runtime/runtime.h"

namespace calshift::fuzz {

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// Once the closing sequence is over nothing holds pool space: no text
// value, no intermediate result, no channel record.
class ClosedRunCheck final : public RunObserver {
 public:
  void Closed(const Runtime& rt) override {
    closed = true;
    Check(rt.pool.used() == 0, "the pool's account is not empty after the close");
    Check(rt.pool.temporaries() == 0, "an intermediate result outlived the run");
    for (int number = 1; number <= MAX_CHANNEL_NUMBER; ++number) {
      Check(rt.channels.Lookup(number) == nullptr, "a channel is open after the close");
    }
  }
  bool closed = false;
};

// The report that ends standard output when the run did not convert: a
// run-time report ("... in Zeile Keine Zeilennummer in Modul CALSHIFT an
// Adresse XXXX:XXXX" and a line end), or the stop notice.
inline bool EndsWithReport(std::string_view out) {
  constexpr std::string_view LOCATION = " in Zeile Keine Zeilennummer in Modul CALSHIFT an Adresse ";
  if (!out.ends_with("\r\n") || out.size() < LOCATION.size() + 11) return false;
  std::string_view head = out.substr(0, out.size() - 11);
  return head.ends_with(LOCATION) && out[out.size() - 7] == ':';
}

}  // namespace calshift::fuzz
