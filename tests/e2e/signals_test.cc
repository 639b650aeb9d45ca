// End-to-end: a signal ends a running conversion through the break, with
// everything written so far in the output file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/expected_output.h"
#include "tests/e2e/file_tree.h"
#include "tests/e2e/numbered_calendar.h"
#include "tests/e2e/run_binary.h"

namespace e2e {
namespace {

void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Waits until the child has read all that was sent into `pipe_fd` and
// sleeps again, waiting for more; at most a minute, however loaded the
// machine.
void AwaitWaitingForInput(pid_t child, int pipe_fd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    int unread = -1;
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    if (ioctl(pipe_fd, FIONREAD, &unread) == 0 && unread == 0 && state == "S") return;
    if (HasEnded(child) || std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not read its input and wait for more within a minute";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(Signals, EndTheRunAtTheNextStepAndKeepWhatWasWritten) {
  // The run may be over before the rest is sent: its pipe is then closed.
  signal(SIGPIPE, SIG_IGN);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir dir;
    RunOptions options;
    options.interact = [signal_number](pid_t child, int stdin_fd) {
      // The first line is written once the second has been read; the
      // program then waits for more input on the pipe.
      Send(stdin_fd, "BEGIN:VCALENDAR\r\nSUMMARY:a\r\n");
      AwaitWaitingForInput(child, stdin_fd);
      kill(child, signal_number);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      [[maybe_unused]] ssize_t ignored = write(stdin_fd, "SUMMARY:b\r\nX\r\n", 14);
    };
    RunResult run = RunCalshift(dir.path(), {"/dev/stdin", "out.vcs"}, options);
    EXPECT_EQ(run.out, Banner() + "*Unterbrochen*") << strsignal(signal_number);
    EXPECT_EQ(run.status, 130) << strsignal(signal_number);
    EXPECT_EQ(ReadFile(dir / "out.vcs"), "BEGIN:VCALENDAR\r\n") << strsignal(signal_number);
  }
}

// True once the process catches `number` (its handler is in place).
bool Catches(pid_t pid, int number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("SigCgt:")) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (number - 1)) & 1;
  }
  return false;
}

// Waits until the child catches SIGHUP (true) or has ended (false), at most
// a minute, however loaded the machine.
bool AwaitHandlers(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!Catches(child, SIGHUP)) {
    if (HasEnded(child)) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not install its signal handlers within a minute";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// SIGINT, SIGTERM or SIGHUP at a random moment of a conversion that takes
// a while, many times: each run ends with 130 (or 0 when it was done),
// the output is the start of the full conversion's output ending on a
// line end, the console the start of the full one with the break text
// after it, and nothing else is written.
TEST(Signals, AtAnyMomentEndTheRunWithAPrefixOfTheOutput) {
  const std::string calendar = NumberedCalendar(15000);
  TempDir reference_dir;
  WriteFile(reference_dir / "in.ics", calendar);
  const RunResult reference = RunCalshift(reference_dir.path(), {"in.ics", "out.vcs"});
  ASSERT_EQ(reference.status, 0);
  const std::string full = ReadFile(reference_dir / "out.vcs");

  std::mt19937 random(20080217);
  std::uniform_real_distribution<double> moment(0.0, reference.seconds * 1.2);
  const int numbers[] = {SIGINT, SIGTERM, SIGHUP};
  int broken = 0;
  for (int round = 0; round < 24; ++round) {
    const int number = numbers[random() % 3];
    const double delay = moment(random);
    TempDir dir;
    WriteFile(dir / "in.ics", calendar);
    RunOptions options;
    options.during_run = [number, delay](pid_t child) {
      // From the moment the handlers are in place: before that, the
      // program has not started. A child that ends first is never sent
      // anything.
      if (!AwaitHandlers(child)) return;
      std::this_thread::sleep_for(std::chrono::duration<double>(delay));
      kill(child, number);
    };
    RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"}, options);
    const std::string label = std::to_string(round) + ": " + strsignal(number) + " after " +
                              std::to_string(delay) + " s";
    const std::string out = Exists(dir / "out.vcs") ? ReadFile(dir / "out.vcs") : "";
    if (run.status == 0) {
      EXPECT_EQ(out, full) << label;
      EXPECT_EQ(run.out, reference.out) << label;
    } else {
      ++broken;
      EXPECT_EQ(run.status, 130) << label;
      EXPECT_EQ(full.compare(0, out.size(), out), 0) << label;
      EXPECT_TRUE(out.empty() || out.ends_with("\r\n")) << label;
      ASSERT_TRUE(run.out.ends_with("*Unterbrochen*")) << label;
      const std::string console = run.out.substr(0, run.out.size() - 14);
      EXPECT_EQ(reference.out.compare(0, console.size(), console), 0) << label;
    }
    std::vector<std::string> expected_files = {"in.ics"};
    if (Exists(dir / "out.vcs")) expected_files.push_back("out.vcs");
    EXPECT_EQ(ListTree(dir.path()), expected_files) << label;
  }
  EXPECT_GT(broken, 0);
}

}  // namespace
}  // namespace e2e
