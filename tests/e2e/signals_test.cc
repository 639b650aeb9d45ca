// End-to-end: a signal ends a running conversion through the break, with
// everything written so far in the output file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/expected_output.h"
#include "tests/e2e/file_tree.h"
#include "tests/e2e/run_binary.h"

namespace e2e {
namespace {

void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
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
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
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

}  // namespace
}  // namespace e2e
