// A run as a job of an interactive shell on the terminal: stopped, then
// continued with fg or bg. The terminal's settings and its cursor are
// compared at every moment a user can look at them: while the run goes,
// while it is paused, while it is stopped, after fg, after bg, at the key
// prompt and after the end.
//
// dash puts no terminal settings back when a job stops, bash does; both
// are tried, bash without line editing so that the settings at its prompt
// are those it was started with.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/file_tree.h"
#include "tests/pty/calendar_feed.h"
#include "tests/pty/pty_session.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

const std::string PROMPT_ROW = "Beliebige Taste zum Fortsetzen drücken";
const std::string SHELL_PROMPT = "sh> ";

struct Shell {
  const char* name;
  std::vector<std::string> command;
};

const Shell SHELLS[] = {
    {"dash", {"/bin/dash", "-i"}},
    {"bash", {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"}},
};

// A conversion started from an interactive shell, reading a FIFO that the
// test feeds.
class ShellRun {
 public:
  explicit ShellRun(const Shell& shell)
      : fifo_(dir_ / "in.ics"), run_(dir_.path(), {}, Options(shell)) {}

  // Starts the program as the shell's job; `shell_settings` are the
  // terminal's settings at the shell's prompt.
  ::testing::AssertionResult Start() {
    // The shell's own prompt, recognisable on any row.
    run_.Type("PS1='" + SHELL_PROMPT + "'\r");
    if (!run_.WaitForText(SHELL_PROMPT)) return ::testing::AssertionFailure() << "no prompt";
    run_.Pump(milliseconds(100));
    shell_settings = run_.SettingsNow();
    run_.Type("\"$CALSHIFT\" in.ics out.vcs\r");
    fifo_.Open();
    if (!run_.PumpUntil([&] { return run_.ForegroundGroup() != run_.pid(); })) {
      return ::testing::AssertionFailure() << "the job never took the terminal";
    }
    return ::testing::AssertionSuccess();
  }
  // Feeds `events` events and waits until `dots` dots are shown in all.
  ::testing::AssertionResult Feed(int events, size_t dots) {
    fifo_.Write(started_ ? Events(events) : "BEGIN:VCALENDAR\r\n" + Events(events));
    started_ = true;
    if (!run_.PumpUntil([&] { return DotsShown() == dots; })) {
      return ::testing::AssertionFailure()
             << DotsShown() << " dots, not " << dots << "; the screen:" << Screen();
    }
    // Time to stand in the read that waits for more.
    run_.Pump(milliseconds(150));
    return ::testing::AssertionSuccess();
  }
  void FeedTheEnd(int events) {
    fifo_.Write(Events(events) + "END:VCALENDAR\r\n");
    fifo_.Close();
  }
  // The progress dots after the banner, wherever the shell's lines left
  // the cursor when the run went on (the job's name has dots of its own).
  size_t DotsShown() const {
    const std::vector<std::string> rows = run_.Rows();
    size_t dots = 0;
    bool after_banner = false;
    for (std::string row : rows) {
      if (after_banner) {
        for (size_t at; (at = row.find("in.ics out.vcs")) != std::string::npos;) row.erase(at, 14);
        dots += Count(row, ".");
      }
      if (row.rfind("Siehe auch", 0) == 0) after_banner = true;
    }
    return dots;
  }
  // Until the terminal has `settings`.
  bool AwaitSettings(const termios& settings) {
    return run_.PumpUntil([&] { return SameSettings(run_.SettingsNow(), settings); });
  }
  // Once the shell has the terminal back, it reports its last job's exit
  // status (`before` typed first, on the same line).
  ::testing::AssertionResult StatusIs(int status, const std::string& before = "") {
    if (!run_.PumpUntil([&] { return run_.ForegroundGroup() == run_.pid(); })) {
      return ::testing::AssertionFailure() << "the job kept the terminal:" << Screen();
    }
    run_.Type(before + "echo \"status=$?\"\n");
    if (!run_.WaitForText("status=" + std::to_string(status))) {
      return ::testing::AssertionFailure() << "no status " << status << ":" << Screen();
    }
    return ::testing::AssertionSuccess();
  }
  bool AwaitDots(size_t dots) {
    return run_.PumpUntil([&] { return DotsShown() == dots; });
  }
  std::string Screen() const {
    std::string shown;
    for (const std::string& row : run_.Rows()) shown += "\n  |" + row;
    return shown;
  }
  std::string Output() const { return ReadFile(dir_ / "out.vcs"); }
  PtySession& run() { return run_; }

  termios shell_settings{};

 private:
  static PtyOptions Options(const Shell& shell) {
    PtyOptions options;
    options.command = shell.command;
    return options;
  }

  TempDir dir_;
  FifoFeed fifo_;
  PtySession run_;
  bool started_ = false;
};

// What a user sees of the terminal at one moment.
struct Look {
  bool keyboard_mode;  // else the shell's own settings
  bool cursor_visible;
};

// Compares the terminal with `look`, waiting a little for it to get there.
void ExpectLook(ShellRun& job, const Look& look, const std::string& moment) {
  const termios wanted =
      look.keyboard_mode ? KeyboardModeOf(job.shell_settings) : job.shell_settings;
  EXPECT_TRUE(job.AwaitSettings(wanted)) << moment;
  EXPECT_TRUE(job.run().PumpUntil([&] { return job.run().CursorVisible() == look.cursor_visible; },
                                  milliseconds(2000)))
      << moment << ": the cursor is " << (job.run().CursorVisible() ? "shown" : "hidden");
}

const Look RUNNING = {true, false};
const Look SHELLS_OWN = {false, true};

TEST(JobControl, StoppedAndBroughtBackWithFgTheRunGoesOnAsIfNothingHappened) {
  for (const Shell& shell : SHELLS) {
    for (int stop : {SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP}) {
      const std::string what = std::string(shell.name) + " " + strsignal(stop);
      ShellRun job(shell);
      ASSERT_TRUE(job.Start()) << what;
      ASSERT_TRUE(job.Feed(3, 2)) << what;
      ExpectLook(job, RUNNING, what + ", running");

      // Paused with Ctrl+S before the next step: the next event shows no dot.
      job.run().Type("\x13");
      job.run().Pump(milliseconds(100));
      ASSERT_TRUE(job.Feed(1, 2)) << what;
      job.run().Pump(milliseconds(200));
      EXPECT_EQ(job.DotsShown(), 2u) << what;
      ExpectLook(job, RUNNING, what + ", paused");
      job.run().Type("x");  // any other key ends the pause
      ASSERT_TRUE(job.AwaitDots(3)) << what << job.Screen();

      job.run().SignalForeground(stop);
      ASSERT_TRUE(job.run().WaitForText("Stopped")) << what;
      if (stop != SIGSTOP) {
        ExpectLook(job, SHELLS_OWN, what + ", stopped");
      }

      // Ctrl+J ends the line also where a stop that could not be caught
      // left the terminal in the keyboard mode (dash).
      job.run().Type("fg\n");
      ExpectLook(job, RUNNING, what + ", after fg");
      // The run goes on where it stood, one dot per event.
      ASSERT_TRUE(job.Feed(2, 5)) << what;
      ExpectLook(job, RUNNING, what + ", going on");

      // The break key works, and the key prompt takes one key without Enter.
      job.run().Type("\x03");
      job.run().Pump(milliseconds(100));
      job.FeedTheEnd(1);
      ASSERT_TRUE(job.run().WaitForText(PROMPT_ROW)) << what;
      job.run().Pump(milliseconds(300));
      ExpectLook(job, RUNNING, what + ", at the key prompt");
      job.run().Type("k");
      EXPECT_TRUE(job.StatusIs(130)) << what;
      ExpectLook(job, SHELLS_OWN, what + ", after the end");
      EXPECT_EQ(Count(job.Output(), "END:VEVENT\r\n"), 5u) << what;
    }
  }
}

// Sent to the background, the run finishes there and ends: it never stops
// itself for the terminal, which it leaves as the shell has it.
TEST(JobControl, SentToTheBackgroundTheRunFinishesAndEnds) {
  for (const Shell& shell : SHELLS) {
    for (int stop : {SIGTSTP, SIGSTOP}) {
      const std::string what = std::string(shell.name) + " " + strsignal(stop);
      ShellRun job(shell);
      ASSERT_TRUE(job.Start()) << what;
      ASSERT_TRUE(job.Feed(3, 2)) << what;
      ExpectLook(job, RUNNING, what + ", running");
      job.run().SignalForeground(stop);
      ASSERT_TRUE(job.run().WaitForText("Stopped")) << what;

      job.run().Type("bg\n");
      job.run().Pump(milliseconds(300));
      // A SIGSTOP cannot be caught: the terminal keeps the cursor hidden,
      // and under dash the keyboard mode too, and in the background the run
      // leaves it so until its end.
      if (stop != SIGSTOP) ExpectLook(job, SHELLS_OWN, what + ", after bg");
      ASSERT_TRUE(job.Feed(2, 4)) << what;
      if (stop != SIGSTOP) ExpectLook(job, SHELLS_OWN, what + ", running in the background");
      job.FeedTheEnd(1);
      ASSERT_TRUE(job.AwaitDots(6)) << what << job.Screen();
      EXPECT_TRUE(job.StatusIs(0, "wait %1; ")) << what;
      ExpectLook(job, SHELLS_OWN, what + ", after the end");
      EXPECT_EQ(Count(job.Output(), "END:VEVENT\r\n"), 6u) << what;
      EXPECT_EQ(Count(job.Output(), "END:VCALENDAR\r\n"), 1u) << what;
    }
  }
}

}  // namespace
}  // namespace e2e
