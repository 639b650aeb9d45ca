// Every host refusal at every host call of a whole run: each call of a
// conversion (and of the stop for an empty input) is made to fail in turn,
// with each refusal class and each hardware condition. Whatever fails, the
// run ends with the report the failure table gives for that step, every
// channel is closed, the output holds exactly the bytes the host accepted,
// the input is as it was, and the exit status says how the run ended.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frontend/driver.h"
#include "run/channel_failures.h"
#include "files/channels.h"
#include "run/run_errors.h"
#include "tests/support/fake_host.h"
#include "tests/support/case_printers.h"
#include "tests/support/hardware_conditions.h"

namespace calshift {
namespace {

const HostAnswer REFUSAL_CLASSES[] = {
    HostAnswer::PathNotFound,     HostAnswer::FileNotFound,  HostAnswer::AccessDenied,
    HostAnswer::SharingViolation, HostAnswer::DirectoryFull, HostAnswer::FewerBytesAccepted,
    HostAnswer::OtherRefusal,
};

// Every refusal class, then every hardware condition.
std::vector<HostAnswer> EveryRefusal() {
  std::vector<HostAnswer> answers(std::begin(REFUSAL_CLASSES), std::end(REFUSAL_CLASSES));
  for (const HardwareCondition& condition : HARDWARE_CONDITIONS) answers.push_back(condition.answer);
  return answers;
}

// A hardware condition ends the run with its own number, whatever the
// channel was doing.
std::optional<RunError> HardwareNumber(HostAnswer answer) {
  for (const HardwareCondition& condition : HARDWARE_CONDITIONS) {
    if (condition.answer == answer) return static_cast<RunError>(condition.number);
  }
  return std::nullopt;
}

// How a run ends.
struct Ending {
  ExitStatus status;
  RunError error{};  // for a run-time error
};

// Which step of the run a host call belongs to, and what a refusal there
// means. `normal` is the ending without a refusal.
struct CallRole {
  ChannelStep step;
  ChannelMode mode;
};

std::string Calendar() {
  std::string text = "BEGIN:VCALENDAR\r\n";
  for (int i = 0; i < 12; ++i) {
    text += "BEGIN:VEVENT\r\nSUMMARY:Event number " + std::to_string(i) +
            "\r\nDTSTART:20080217T100000Z\r\nEND:VEVENT\r\n";
  }
  return text + "END:VCALENDAR\r\n";
}

std::string Operation(const std::string& call) { return call.substr(0, call.find(' ')); }

// A read or write of more than a small block that the host refuses is
// tried again a small block at a time; a refusal that belongs to the place
// in the file refuses that next call too.
bool TriedAgainInSmallBlocks(const std::string& call) {
  const std::string op = Operation(call);
  return (op == "read" || op == "write") &&
         std::stoul(call.substr(call.find(' ') + 1)) > CHANNEL_BUFFER_SIZE;
}

std::string ReportOf(RunError error) {
  return "\r\n" + std::string(RunErrorText(error)) + " in Zeile Keine Zeilennummer in Modul ";
}

struct Scenario {
  const char* name;
  std::string input;
  ExitStatus normal;
  // The role of the n-th call (from 1) of an operation; the ending a
  // refusal there gives when the table is not what decides it.
  std::function<CallRole(const std::string& operation, int n)> role;
  std::function<std::optional<Ending>(const std::string& operation, int n, HostAnswer answer)>
      special;
};

std::vector<Scenario> Scenarios() {
  return {
      {"a conversion", Calendar(), ExitStatus::Converted,
       [](const std::string& op, int n) -> CallRole {
         // open: the input's probe, the output's append probe, its second
         // open after the creation, the output open. length: the input's,
         // the append position, the output's. close: the output's probe,
         // then the input and the output at the end.
         if (op == "open") {
           if (n == 1) return {ChannelStep::ProbeInput, ChannelMode::Input};
           if (n == 2) return {ChannelStep::OpenExisting, ChannelMode::Append};
           if (n == 3) return {ChannelStep::Reopen, ChannelMode::Append};
           return {ChannelStep::OpenExisting, ChannelMode::Output};
         }
         if (op == "create") return {ChannelStep::Create, ChannelMode::Append};
         if (op == "length") {
           if (n == 1) return {ChannelStep::Query, ChannelMode::Input};
           if (n == 2) return {ChannelStep::Read, ChannelMode::Append};
           return {ChannelStep::Query, ChannelMode::Append};
         }
         if (op == "seek") return {ChannelStep::Read, ChannelMode::Append};
         if (op == "close") {
           if (n == 1) return {ChannelStep::Close, ChannelMode::Append};
           if (n == 2) return {ChannelStep::Close, ChannelMode::Input};
           return {ChannelStep::Close, ChannelMode::Output};
         }
         if (op == "read") return {ChannelStep::Read, ChannelMode::Input};
         return {ChannelStep::WriteOut, ChannelMode::Output};  // truncate, write
       },
       [](const std::string& op, int n, HostAnswer answer) -> std::optional<Ending> {
         if (IsHardwareCondition(answer)) return std::nullopt;
         // A missing input is the stop after its message.
         if (op == "open" && n == 1 && answer == HostAnswer::FileNotFound) {
           return Ending{ExitStatus::Stopped};
         }
         // A missing output is created, as it is without the refusal.
         if (op == "open" && (n == 2 || n == 4) && answer == HostAnswer::FileNotFound) {
           return Ending{ExitStatus::Converted};
         }
         // Access denied to an append open is tried again write-only: the
         // output that is not there yet answers "not found"; once created,
         // it can be written but not read.
         if (op == "open" && n == 2 && answer == HostAnswer::AccessDenied) {
           return Ending{ExitStatus::Failed, ChannelFailureNumber(ChannelStep::OpenExisting,
                                                          ChannelMode::Append, false,
                                                          HostAnswer::FileNotFound)};
         }
         if (op == "open" && n == 3 && answer == HostAnswer::AccessDenied) {
           return Ending{ExitStatus::Failed, RunError::PathFileAccess};
         }
         return std::nullopt;
       }},
      {"the stop for an empty input", "", ExitStatus::Stopped,
       [](const std::string& op, int) -> CallRole {
         if (op == "open") return {ChannelStep::ProbeInput, ChannelMode::Input};
         if (op == "length") return {ChannelStep::Query, ChannelMode::Input};
         if (op == "close") return {ChannelStep::Close, ChannelMode::Input};
         return {ChannelStep::Delete, ChannelMode::Input};  // find, delete
       },
       [](const std::string& op, int, HostAnswer answer) -> std::optional<Ending> {
         if (op == "open" && answer == HostAnswer::FileNotFound) return Ending{ExitStatus::Stopped};
         // A refused search finds nothing to delete.
         if (op == "find" && !IsHardwareCondition(answer)) {
           return Ending{ExitStatus::Failed, RunError::FileNotFound};
         }
         return std::nullopt;
       }},
  };
}

TEST(HostRefusals, AtEveryCallEndTheRunWithTheTablesReportAndLoseNothing) {
  for (const Scenario& scenario : Scenarios()) {
    FakeHost reference;
    reference.AddFile("in.ics", scenario.input);
    ASSERT_EQ(RunProgram(reference, "in.ics out.vcs"), scenario.normal) << scenario.name;
    const std::string full_output = reference.FileContent("out.vcs").value_or("");
    const std::vector<std::string> calls = reference.calls();

    std::map<std::string, int> seen;
    int refusals_tried = 0;
    for (const std::string& call : calls) {
      const std::string op = Operation(call);
      const int n = ++seen[op];
      for (HostAnswer answer : EveryRefusal()) {
        const std::string label = std::string(scenario.name) + ": " + call + " (" +
                                  std::to_string(n) + ") answers " + AnswerName(answer);
        FakeHost host;
        host.AddFile("in.ics", scenario.input);
        host.FailNth(HostOpNamed(op), n, answer);
        const bool again = TriedAgainInSmallBlocks(call);
        if (again) host.FailNth(HostOpNamed(op), n + 1, answer);
        const ExitStatus status = RunProgram(host, "in.ics out.vcs");
        ++refusals_tried;

        Ending expected{ExitStatus::Failed};
        if (std::optional<RunError> hardware = HardwareNumber(answer)) {
          expected.error = *hardware;
        } else if (std::optional<Ending> special = scenario.special(op, n, answer)) {
          expected = *special;
        } else {
          const CallRole role = scenario.role(op, n);
          expected.error = ChannelFailureNumber(role.step, role.mode, false, answer);
        }
        EXPECT_EQ(status, expected.status) << label;
        const std::string& out = host.standard_output();
        if (expected.status == ExitStatus::Failed) {
          EXPECT_NE(out.find(ReportOf(expected.error)), std::string::npos)
              << label << "\nexpected " << NumberOf(expected.error) << ", got: " << Escaped(out);
        }
        EXPECT_TRUE(host.open_handles().empty()) << label;
        if (!scenario.input.empty()) {
          EXPECT_EQ(host.FileContent("in.ics"), scenario.input) << label;
        }
        // The output holds what the host took: every write but a refused
        // one, in order, which is the start of the full output.
        size_t accepted = 0;
        std::map<std::string, int> counted;
        for (const std::string& made : host.calls()) {
          if (Operation(made) != "write") continue;
          const int made_n = ++counted["write"];
          const bool refused = op == "write" && (made_n == n || (again && made_n == n + 1));
          if (!refused) accepted += std::stoul(made.substr(made.find(' ') + 1));
        }
        const std::string written = host.FileContent("out.vcs").value_or("");
        EXPECT_EQ(written, full_output.substr(0, accepted)) << label;
      }
    }
    EXPECT_GT(refusals_tried, 0);
  }
}

// A host that refuses a large read or write once, and takes the same bytes
// when they come a small block at a time: nothing is lost and the run
// converts as without the refusal.
TEST(HostRefusals, ALargeTransferRefusedOnceIsTakenInSmallBlocks) {
  int tried = 0;
  for (const Scenario& scenario : Scenarios()) {
    if (scenario.input.empty()) continue;
    FakeHost reference;
    reference.AddFile("in.ics", scenario.input);
    const ExitStatus normal = RunProgram(reference, "in.ics out.vcs");
    const std::string full_output = reference.FileContent("out.vcs").value_or("");
    std::map<std::string, int> seen;
    for (const std::string& call : reference.calls()) {
      const std::string op = Operation(call);
      const int n = ++seen[op];
      if (!TriedAgainInSmallBlocks(call)) continue;
      ++tried;
      FakeHost host;
      host.AddFile("in.ics", scenario.input);
      host.FailNth(HostOpNamed(op), n, HostAnswer::HardwareOther);
      const std::string label = std::string(scenario.name) + ": " + call + " (" + std::to_string(n) + ")";
      EXPECT_EQ(RunProgram(host, "in.ics out.vcs"), normal) << label;
      EXPECT_EQ(host.standard_output(), reference.standard_output()) << label;
      EXPECT_EQ(host.FileContent("out.vcs").value_or(""), full_output) << label;
      EXPECT_TRUE(host.open_handles().empty()) << label;
    }
  }
  EXPECT_GT(tried, 1);
}

// A break that becomes pending while the conversion reads: whichever read
// gives up, the run ends through the break with every channel closed and
// the lines written so far in the output, which ends on a line end.
TEST(HostRefusals, AnInterruptedReadEndsTheRunThroughTheBreak) {
  FakeHost reference;
  reference.AddFile("in.ics", Calendar());
  ASSERT_EQ(RunProgram(reference, "in.ics out.vcs"), ExitStatus::Converted);
  const std::string full_output = *reference.FileContent("out.vcs");
  int reads = 0;
  for (const std::string& call : reference.calls()) reads += Operation(call) == "read";
  ASSERT_GT(reads, 1);
  for (int n = 1; n <= reads; ++n) {
    FakeHost host;
    host.AddFile("in.ics", Calendar());
    host.FailNth(HostOp::Read, n, HostAnswer::Interrupted);
    EXPECT_EQ(RunProgram(host, "in.ics out.vcs"), ExitStatus::Interrupted) << n;
    EXPECT_TRUE(host.standard_output().ends_with("*Unterbrochen*")) << n;
    EXPECT_TRUE(host.open_handles().empty()) << n;
    const std::string written = host.FileContent("out.vcs").value_or("");
    EXPECT_EQ(full_output.compare(0, written.size(), written), 0) << n;
    EXPECT_TRUE(written.empty() || written.ends_with("\r\n")) << n;
  }
}

// An empty input that another process writes into while it is deleted is
// left with those bytes, and the run stops as for an empty input.
TEST(HostRefusals, AnEmptyInputThatGrowsWhileItIsDeletedStays) {
  FakeHost host;
  host.AddFile("in.ics", "");
  host.WriteBeforeDeleteIfEmpty("in.ics", "BEGIN:VCALENDAR\r\n");
  EXPECT_EQ(RunProgram(host, "in.ics out.vcs"), ExitStatus::Stopped);
  EXPECT_EQ(host.FileContent("in.ics"), "BEGIN:VCALENDAR\r\n");
  EXPECT_TRUE(host.standard_output().find("doesn\xEFt exist or is empty. STOP.") !=
              std::string::npos);
  EXPECT_FALSE(host.HasFile("out.vcs"));
  EXPECT_TRUE(host.open_handles().empty());
}

}  // namespace
}  // namespace calshift
