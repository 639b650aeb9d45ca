// Fuzz target: line input on a disk file or a character device.
//
// The first byte chooses the kind of file and the text space; the rest is
// the file. Every line read is the one the plain model of the line rules
// gives, the end is reported where the model's lines end, and between two
// reads the pool holds exactly the channel record and the line just read.
// A line too long for the text space ends the run with 14, having used no
// more than the text space.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_checks.h"
#include "tests/support/conversion_model.h"
#include "tests/support/fake_host.h"

using namespace calshift;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool device = (data[0] & 1) != 0;
  // Small text spaces too, so that long lines meet the limit often.
  const int32_t capacity = (data[0] & 2) != 0 ? 2000 + data[0] * 16 : TEXT_POOL_BYTES;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  FakeHost host;
  if (device) {
    host.AddCharacterDevice("in.dev", bytes);
  } else {
    host.AddFile("in.ics", bytes);
  }
  // On a device the end mark is an ordinary byte: the model, which cuts
  // at it, is given another ordinary byte in its place, and so are the
  // lines read.
  auto masked = [device](std::string text) {
    if (device) {
      for (char& c : text) {
        if (c == '\x1A') c = '\x7F';
      }
    }
    return text;
  };
  const std::vector<std::string> expected = model::PhysicalLines(masked(bytes));
  Runtime rt(host, RunSettings{capacity});
  size_t read = 0;
  int32_t base = 0;
  bool ended_by_failure = false;
  try {
    rt.channels.OpenChannel(ChannelMode::Input, INPUT_CHANNEL, {device ? "IN.DEV" : "IN.ICS", {}});
    base = rt.pool.used();
    const Channel* channel = rt.channels.Lookup(INPUT_CHANNEL);
    fuzz::Check(base == TextPool::RecordCost(static_cast<int32_t>(channel->FullName.size())),
                "the channel record's cost");
    while (!rt.lines.AtEndOfFile(INPUT_CHANNEL)) {
      Temporary line = rt.lines.ReadLine(INPUT_CHANNEL);
      fuzz::Check(read < expected.size(), "more lines than the model gives");
      const std::string got = masked(std::string(line.raw()));
      fuzz::Check(got == expected[read], "a line is not the model's");
      fuzz::Check(rt.pool.used() == base + TextPool::CostOf(static_cast<int32_t>(got.size())),
                  "the pool's account is not the record and the line");
      ++read;
    }
    fuzz::Check(read == expected.size(), "fewer lines than the model gives");
    rt.channels.CloseAllChannels();
  } catch (const RunEnded&) {
    ended_by_failure = true;
  }
  if (ended_by_failure) {
    fuzz::Check(rt.run.report_kind() == ReportKind::RunError &&
                    rt.run.error() == RunError::OutOfStringSpace,
                "line input ended the run with something else than 14");
    // The text space ran out while a line was assembled: about twice its
    // length did not fit beside the record.
    fuzz::Check(read < expected.size() &&
                    static_cast<int32_t>(expected[read].size()) * 2 + 1200 > capacity - base,
                "a line that fits ended the run");
    fuzz::Check(rt.pool.used() <= capacity, "more than the text space in use");
  }
  (void)rt.Finish();
  fuzz::Check(rt.pool.used() == 0, "the pool's account is not empty after the close");
  fuzz::Check(host.open_handles().empty(), "a host handle is open after the close");
  return 0;
}
