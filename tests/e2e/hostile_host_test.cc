// End-to-end: a machine that works against the program. Closed standard
// streams, a link swapped in under the output, inherited ignored signals,
// waits that nothing ends but a signal, and too little memory.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/expected_output.h"
#include "tests/e2e/file_tree.h"
#include "tests/e2e/numbered_calendar.h"
#include "tests/e2e/run_binary.h"
#include "tests/e2e/terminal_settings.h"
#include "tests/support/pseudo_terminal.h"

namespace e2e {
namespace {

using calshift::PseudoTerminal;

const int RUN_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// What a run with nothing in its way makes of `calendar`.
struct Reference {
  std::string out;
  std::string console;
};
Reference Convert(const std::string& calendar) {
  TempDir dir;
  WriteFile(dir / "in.ics", calendar);
  RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"});
  EXPECT_EQ(run.status, 0);
  return {ReadFile(dir / "out.vcs"), run.out};
}

TEST(ClosedStandardStreams, ConsoleOutputNeverLandsInTheOutputFile) {
  const std::string calendar = NumberedCalendar(3);
  const Reference full = Convert(calendar);
  for (const std::vector<int>& closed :
       std::vector<std::vector<int>>{{0, 1}, {1}, {0, 1, 2}, {1, 2}}) {
    TempDir dir;
    WriteFile(dir / "in.ics", calendar);
    RunOptions options;
    options.closed_streams = closed;
    RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"}, options);
    EXPECT_EQ(run.status, 0) << closed.size();
    EXPECT_EQ(ReadFile(dir / "out.vcs"), full.out) << closed.size();
    EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"in.ics", "out.vcs"}));
  }
  // An existing output is left as it was: the message goes nowhere.
  TempDir dir;
  WriteFile(dir / "in.ics", calendar);
  WriteFile(dir / "out.vcs", "KEEP\r\n");
  RunOptions options;
  options.closed_streams = {0, 1};
  RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadFile(dir / "out.vcs"), "KEEP\r\n");
}

// A second process flips the output name between an empty file and a
// link to a file the user never named, as fast as it can, while the
// program checks and opens its output again and again. Whichever it meets
// at the probe, the other file is never written.
TEST(SwappedOutput, ALinkPutInPlaceAfterTheProbeIsNeverFollowed) {
  TempDir dir;
  WriteFile(dir / "in.ics", NumberedCalendar(2));
  WriteFile(dir / "victim.txt", "VICTIM\r\n");
  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    const std::string out = dir / "out.vcs";
    const std::string plain = dir / "plain.tmp";
    const std::string link = dir / "link.tmp";
    while (!stop.load()) {
      close(open(plain.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0666));
      rename(plain.c_str(), out.c_str());
      symlink((dir / "victim.txt").c_str(), link.c_str());
      rename(link.c_str(), out.c_str());
    }
  });
  int refused = 0;
  for (int i = 0; i < 150; ++i) {
    RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"});
    EXPECT_TRUE(run.status == 0 || run.status == 1 || run.status == 2) << run.status;
    if (run.status == 2) {
      EXPECT_NE(MaskAddresses(run.out).find(RunError(PATH_FILE_ACCESS)), std::string::npos) << run.out;
      ++refused;
    }
  }
  stop = true;
  flipper.join();
  EXPECT_EQ(ReadFile(dir / "victim.txt"), "VICTIM\r\n");
  RecordProperty("refused_opens", refused);
}

// The run waits for more input on its standard input; the signal comes
// meanwhile, and is ignored as the parent asked.
TEST(IgnoredSignals, StayIgnored) {
  for (int number : RUN_SIGNALS) {
    TempDir dir;
    RunOptions options;
    options.ignored_signals = {number};
    options.interact = [number](pid_t child, int stdin_fd) {
      const std::string first = "BEGIN:VCALENDAR\r\nSUMMARY:a\r\n";
      const std::string rest = "SUMMARY:b\r\nEND:VCALENDAR\r\n";
      ASSERT_EQ(write(stdin_fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(child, number);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ASSERT_EQ(write(stdin_fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    };
    RunResult run = RunCalshift(dir.path(), {"/dev/stdin", "out.vcs"}, options);
    EXPECT_EQ(run.status, 0) << strsignal(number);
    EXPECT_EQ(ReadFile(dir / "out.vcs"),
              CrLf({"BEGIN:VCALENDAR", "SUMMARY:a", "SUMMARY:b", "END:VCALENDAR"}))
        << strsignal(number);
    EXPECT_EQ(run.out.find("*Unterbrochen*"), std::string::npos) << strsignal(number);
  }
}

// Each of these makes a run wait inside one step: in the host, or in a
// line that never ends. `set` prepares the directory and returns the
// arguments; descriptors it leaves in `held` are closed after the run.
struct WaitCase {
  const char* name;
  std::function<std::vector<std::string>(const TempDir&, RunOptions&, std::vector<int>& held)>
      set;
  bool console_read = true;  // standard output is read while it runs
};

std::vector<WaitCase> WaitCases() {
  return {
      {"a FIFO with no writer",
       [](const TempDir& dir, RunOptions&, std::vector<int>&) {
         mkfifo((dir / "in.fifo").c_str(), 0666);
         return std::vector<std::string>{"in.fifo", "out.vcs"};
       }},
      {"a FIFO whose writer writes nothing",
       [](const TempDir& dir, RunOptions&, std::vector<int>& held) {
         mkfifo((dir / "in.fifo").c_str(), 0666);
         // Held open for reading and writing by the test: a writer that is
         // there and silent.
         held.push_back(open((dir / "in.fifo").c_str(), O_RDWR));
         return std::vector<std::string>{"in.fifo", "out.vcs"};
       }},
      {"a line of NUL bytes from a device that never ends",
       [](const TempDir&, RunOptions&, std::vector<int>&) {
         return std::vector<std::string>{"/dev/zero", "out.vcs"};
       }},
      {"a disk file of 3 GiB of NUL bytes",
       [](const TempDir& dir, RunOptions&, std::vector<int>&) {
         int file = open((dir / "zeros.ics").c_str(), O_CREAT | O_WRONLY, 0666);
         EXPECT_EQ(ftruncate(file, 3LL << 30), 0);
         close(file);
         return std::vector<std::string>{"zeros.ics", "out.vcs"};
       }},
      {"a standard output that nobody reads",
       [](const TempDir& dir, RunOptions& options, std::vector<int>&) {
         WriteFile(dir / "in.ics", NumberedCalendar(20000));
         options.unread_output = true;
         return std::vector<std::string>{"in.ics", "out.vcs"};
       },
       false},
  };
}

// Sends `number` to the program once it has had time to reach its wait.
std::function<void(pid_t)> SignalAfterAWhile(int number) {
  return [number](pid_t child) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, number);
  };
}

TEST(Waits, ASignalEndsAWaitingStepWithinASecond) {
  const Reference big = Convert(NumberedCalendar(20000));
  for (const WaitCase& c : WaitCases()) {
    for (int number : RUN_SIGNALS) {
      TempDir dir;
      RunOptions options;
      options.during_run = SignalAfterAWhile(number);
      std::vector<int> held;
      std::vector<std::string> args = c.set(dir, options, held);
      RunResult run = RunCalshift(dir.path(), args, options);
      for (int descriptor : held) close(descriptor);
      const std::string label = std::string(c.name) + ", " + strsignal(number);
      EXPECT_EQ(run.status, 130) << label;
      EXPECT_LT(run.seconds, 1.3) << label;
      std::string out = ReadFile(dir / "out.vcs");
      if (c.console_read) {
        EXPECT_EQ(run.out, Banner() + "*Unterbrochen*") << label;
        EXPECT_EQ(out, "") << label;
      } else {
        EXPECT_EQ(big.out.compare(0, out.size(), out), 0) << label;
        EXPECT_TRUE(out.empty() || out.ends_with("\r\n")) << label;
        // What the full pipe held, then perhaps the break text if it fit.
        std::string console = run.out;
        if (console.ends_with("*Unterbrochen*")) console.resize(console.size() - 14);
        EXPECT_EQ(big.console.compare(0, console.size(), console), 0) << label;
        EXPECT_LT(console.size(), big.console.size()) << label;
      }
    }
  }
}

// A terminal named as the input is read raw: the break key is data there,
// and only a signal ends the wait. Its settings are back afterwards.
TEST(Waits, ATerminalAsTheInputEndsOnASignalWithItsSettingsBack) {
  for (int number : RUN_SIGNALS) {
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    const termios before = terminal.Settings();
    TempDir dir;
    RunOptions options;
    options.during_run = SignalAfterAWhile(number);
    RunResult run = RunCalshift(dir.path(), {terminal.slave_name(), "out.vcs"}, options);
    EXPECT_EQ(run.status, 130) << strsignal(number);
    EXPECT_LT(run.seconds, 1.3) << strsignal(number);
    EXPECT_EQ(run.out, Banner() + "*Unterbrochen*") << strsignal(number);
    EXPECT_TRUE(SameSettings(terminal.Settings(), before)) << strsignal(number);
  }
}

// Too little memory, at every size from too little to start the program
// at all to plenty: the run converts, or it reports the shortage with
// status 2; it never aborts.
TEST(MemoryShortage, IsReportedNeverAnAbort) {
  TempDir dir;
  WriteFile(dir / "in.ics", NumberedCalendar(50));
  const Reference full = Convert(NumberedCalendar(50));
  auto run_with = [&](long bytes) {
    std::remove((dir / "out.vcs").c_str());
    RunOptions options;
    options.address_space_limit = bytes;
    return RunCalshift(dir.path(), {"in.ics", "out.vcs"}, options);
  };
  // A build whose runtime needs a vast address space (the sanitizers)
  // cannot start under any such limit.
  if (run_with(64L << 20).status != 0) GTEST_SKIP() << "the build cannot run under RLIMIT_AS";
  const std::string start_up_report = "\r\nSpeicherkapazit\x84t reicht nicht aus\r\n";
  int reported = 0;
  // From below what the loader needs, through the sizes where the program
  // starts but cannot hold its memory reserve (a start-up report), to plenty.
  for (long kib = 2048; kib <= 10240; kib += 16) {
    RunResult run = run_with(kib * 1024);
    if (run.status == 127) continue;  // the loader found no room for the libraries
    if (run.status == 0) {
      EXPECT_EQ(run.out, full.console) << kib;
      EXPECT_EQ(ReadFile(dir / "out.vcs"), full.out) << kib;
      continue;
    }
    EXPECT_EQ(run.status, 2) << kib << " KiB: " << run.out;
    const bool at_start = run.out == start_up_report;
    const bool in_run =
        MaskAddresses(run.out).ends_with(RunError("Speicherkapazit\x84t reicht nicht aus"));
    EXPECT_TRUE(at_start || in_run) << kib << " KiB: " << run.out;
    ++reported;
  }
  EXPECT_GT(reported, 0);
}

}  // namespace
}  // namespace e2e
