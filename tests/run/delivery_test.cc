// Delivery on its own against the fake host: sequences of console bytes,
// output lines, waits and a report, with the host taking less than it is
// given at each position, and the exact bytes each target holds afterwards.
// Every sequence runs twice, with the output handed over in blocks of 512
// bytes each on its own and in large blocks: both runs must end alike.
#include "run/delivery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime.h"
#include "tests/support/fake_host.h"

namespace calshift {
namespace {

struct Op {
  enum Kind { Console, Line, Wait, Late, Report } kind;
  std::string bytes;  // console bytes, or the line (CR LF follows)
};
Op C(std::string bytes) { return {Op::Console, std::move(bytes)}; }
Op L(size_t length, char fill) { return {Op::Line, std::string(length, fill)}; }
Op W() { return {Op::Wait, {}}; }
// The held console bytes have waited their time.
Op Late() { return {Op::Late, {}}; }
Op R() { return {Op::Report, {}}; }

// One step per position in a sequence, each with its own call site; the
// positions from the last on share its step.
// clang-format off
const ProgramStep STEPS[] = {
    ProgramStep::Here(),
    ProgramStep::Here(),
    ProgramStep::Here(),
    ProgramStep::Here(),
    ProgramStep::Here(),
    ProgramStep::Here(),
};
// clang-format on
const ProgramStep& StepAt(size_t position) {
  return STEPS[std::min(position, std::size(STEPS) - 1)];
}

struct Outcome {
  std::string console;  // standard output before any report
  std::string file;     // the output file once the run has closed
  int error = 0;        // the run-time error reported, or 0
  int step = -1;        // the position whose step a failure names
  // The bytes on standard output at each write to the file before the
  // close: console bytes must not go ahead of output written before them.
  std::set<size_t> console_at_writes;
};

// `holds`: the file checks are done, so console bytes may be held.
Outcome RunSequence(const std::vector<Op>& ops, bool holds, size_t block_bytes,
                    const std::function<void(FakeHost&)>& trouble) {
  FakeHost host;
  trouble(host);
  RunSettings settings;
  settings.output_block_bytes = block_bytes;
  Runtime rt(host, settings);
  rt.console.ConsoleInit();
  rt.channels.OpenChannel(ChannelMode::Output, OUTPUT_CHANNEL, {"OUT.VCS", {}});
  if (holds) rt.FileChecksDone();
  OutputStage& stage = *rt.channels.Lookup(OUTPUT_CHANNEL)->output;
  Outcome outcome;
  try {
    for (size_t i = 0; i < ops.size(); ++i) {
      rt.run.MarkStep(StepAt(i));
      const Op& op = ops[i];
      switch (op.kind) {
        case Op::Console:
          rt.delivery.TakeConsoleLaidOut([&](std::string* held, ConsoleCursor cursor) {
            *held += op.bytes;
            return cursor;
          });
          rt.run.Check(rt.delivery.EndConsoleOperation());
          break;
        case Op::Line:
          rt.run.Check(rt.delivery.AddOutput(stage, op.bytes + "\r\n", StepAt(i)));
          rt.run.Check(rt.delivery.EndLine(stage));
          break;
        case Op::Wait:
          rt.run.Check(rt.delivery.BeforeWaiting());
          break;
        case Op::Late:
          std::this_thread::sleep_for(HOLD_LIMIT);
          rt.run.Check(rt.delivery.DeliverConsoleIfDue());
          break;
        case Op::Report:
          rt.run.StopRun();
      }
    }
  } catch (const RunEnded&) {
  }
  const std::string stdout_bytes = host.standard_output();
  const size_t report = stdout_bytes.find("\r\n");
  outcome.console = stdout_bytes.substr(0, report);
  if (rt.run.report_kind() == ReportKind::RunError) outcome.error = NumberOf(rt.run.error());
  for (size_t i = 0; i < ops.size(); ++i) {
    if (rt.run.step().line() == StepAt(i).line() && outcome.error != 0) {
      outcome.step = static_cast<int>(i);
    }
  }
  for (size_t i = 0; i < host.calls().size(); ++i) {
    if (host.calls()[i].starts_with("write ")) {
      outcome.console_at_writes.insert(host.standard_output_at_call(i));
    }
  }
  rt.Finish();
  outcome.file = host.FileContent("OUT.VCS").value_or("<none>");
  return outcome;
}

std::string Lines(std::initializer_list<std::pair<size_t, char>> lines) {
  std::string out;
  for (auto [length, fill] : lines) out += std::string(length, fill) + "\r\n";
  return out;
}

TEST(Delivery, EachTargetHoldsWhatTheOrderOfOutputAllows) {
  const auto none = [](FakeHost&) {};
  const struct {
    const char* what;
    std::vector<Op> ops;
    std::function<void(FakeHost&)> trouble;
    Outcome expected;
    bool holds = true;
  } cases[] = {
      {"console bytes not held go out after the output due before them",
       {C("a"), L(600, 'x'), C("b")},
       none,
       {"ab", Lines({{600, 'x'}}), 0, -1, {1}},
       false},
      {"held console bytes whose time has come go out after the output due",
       {C("a"), L(600, 'x'), C("b"), Late()},
       none,
       {"ab", Lines({{600, 'x'}}), 0, -1, {0}}},
      {"console bytes go out after the output due before them",
       {C("a"), L(600, 'x'), C("b"), W(), R()},
       none,
       {"ab", Lines({{600, 'x'}}), 0, -1, {0}}},
      {"a report comes after the console bytes held; output not due waits for the close",
       {C("a"), L(10, 'x'), C("b"), R()},
       none,
       {"ab", Lines({{10, 'x'}}), 0, -1, {}}},
      {"a short first block fails at its write-out point, the console as it was then",
       {C("a"), L(600, 'x'), C("b"), W()},
       [](FakeHost& host) { host.SetCapacity("OUT.VCS", 100); },
       {"a", std::string(100, 'x'), 61, 1, {0}}},
      {"a short second block fails at its own point",
       {C("a"), L(600, 'x'), C("b"), L(600, 'y'), C("c"), R()},
       [](FakeHost& host) { host.SetCapacity("OUT.VCS", 600); },
       {"ab", std::string(600, 'x'), 61, 3, {0}}},
      {"a second block refused whole fails at its point",
       {C("a"), L(600, 'x'), C("b"), L(600, 'y'), C("c"), R()},
       [](FakeHost& host) { host.RefuseWritesBeyond("OUT.VCS", 512, HostAnswer::AccessDenied); },
       {"ab", std::string(512, 'x'), 75, 3, {0}}},
      {"a report hands over the output due before it: a failure there is reported instead",
       {L(600, 'x'), R()},
       [](FakeHost& host) { host.SetCapacity("OUT.VCS", 100); },
       {"", std::string(100, 'x'), 61, 0, {0}}},
      {"nothing is held while a channel writes to a device",
       {C("a"), L(3, 'x'), C("b"), L(3, 'y')},
       [](FakeHost& host) { host.AddCharacterDevice("C:/OUT.VCS"); },
       {"ab", Lines({{3, 'x'}, {3, 'y'}}), 0, -1, {1, 2}}},
      {"held console bytes that reach their limit go out at the next clock reading, after the "
       "output due",
       [] {
         std::vector<Op> ops = {L(600, 'x'), C(std::string(HOLD_BYTES, 'c'))};
         for (unsigned i = 1; i < OPERATIONS_PER_CLOCK_READING; ++i) ops.push_back(C("d"));
         ops.push_back(C("e"));
         return ops;
       }(),
       none,
       {std::string(HOLD_BYTES, 'c') + std::string(OPERATIONS_PER_CLOCK_READING - 1, 'd') + "e",
        Lines({{600, 'x'}}),
        0,
        -1,
        {0}}},
      {"a refused cut fails at the first write-out point",
       {C("a"), L(600, 'x'), C("b"), W()},
       [](FakeHost& host) {
         host.AddFile("OUT.VCS", "OLD");
         host.FailOn(HostOp::Truncate, "OUT.VCS", HostAnswer::SharingViolation);
       },
       {"a", std::string(512, 'x'), 70, 1, {}}},
  };
  for (const auto& c : cases) {
    for (size_t block : {CHANNEL_BUFFER_SIZE, size_t{2048}}) {
      const Outcome got = RunSequence(c.ops, c.holds, block, c.trouble);
      const std::string what = std::string(c.what) + ", blocks of " + std::to_string(block);
      EXPECT_EQ(got.console, c.expected.console) << what;
      EXPECT_EQ(got.file, c.expected.file) << what;
      EXPECT_EQ(got.error, c.expected.error) << what;
      EXPECT_EQ(got.step, c.expected.step) << what;
      EXPECT_EQ(got.console_at_writes, c.expected.console_at_writes) << what;
    }
  }
}

}  // namespace
}  // namespace calshift
