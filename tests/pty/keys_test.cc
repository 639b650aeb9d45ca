// The keys and signals that act on a running conversion on a terminal, the
// key prompt, and the terminal's settings after every end.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/expected_output.h"
#include "tests/e2e/file_tree.h"
#include "tests/pty/calendar_feed.h"
#include "tests/pty/pty_session.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

const std::string PROMPT_ROW = "Beliebige Taste zum Fortsetzen drücken";
constexpr int BANNER_ROW_COUNT = 3;

// A conversion that reads its input from a FIFO the test feeds, on a
// terminal; it stands waiting for more input once the first events are
// converted.
struct FedRun {
  explicit FedRun(const PtyOptions& options = {})
      : fifo(dir / "in.ics"), run(dir.path(), {"in.ics", "out.vcs"}, options) {
    fifo.Open();
  }
  // Feeds `events` events (after the calendar's start) and waits until the
  // screen shows `dots` progress dots in all.
  void FeedEvents(int events, size_t dots) {
    fifo.Write(started ? Events(events) : "BEGIN:VCALENDAR\r\n" + Events(events));
    started = true;
    ASSERT_TRUE(run.PumpUntil([&] { return DotsShown() == dots; })) << DotsShown();
    // Time to reach the read that waits for more input, so that keys typed
    // next arrive between the same two steps.
    run.Pump(milliseconds(150));
  }
  // Types `keys`, gives them time to arrive, then feeds `more`: the
  // program meets the keys at its next step after that read.
  void TypeThenFeed(const std::string& keys, const std::string& more) {
    run.Type(keys);
    run.Pump(milliseconds(100));
    fifo.Write(more);
  }
  // Answers the key prompt once it has had time to wait for a key; the
  // exit status.
  int AnswerPrompt() {
    run.Pump(milliseconds(200));
    run.Type("k");
    return run.Finish();
  }
  size_t DotsShown() const {
    const std::string row = run.Row(BANNER_ROW_COUNT + 1);
    return row.find_first_not_of('.') == std::string::npos ? row.size()
                                                           : row.find_first_not_of('.');
  }
  std::string Output() const { return ReadFile(dir / "out.vcs"); }

  TempDir dir;
  FifoFeed fifo;
  PtySession run;
  bool started = false;
};

// Waits until the program has asked the terminal where its cursor is.
bool AwaitCursorQuestion(PtySession& run) {
  return run.PumpUntil([&] { return run.transcript().find("\x1b[6n") != std::string::npos; });
}

// The key prompt of a stopped run still waits: one key ends it, with
// nothing echoed beyond what the screen `shown` held.
void ExpectThePromptEndsAtTheNextKey(PtySession& run, const std::vector<std::string>& shown) {
  run.Type("q");
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_EQ(run.Rows(), shown);
  EXPECT_TRUE(run.SettingsAsBefore());
}

// What the output file holds after a run that ended early: whole lines,
// and the events that got their progress dot.
void ExpectEventsKept(const std::string& output, size_t events) {
  EXPECT_EQ(output.rfind("BEGIN:VCALENDAR\r\n", 0), 0u) << output;
  EXPECT_EQ(output.substr(output.size() - 2), "\r\n") << output;
  EXPECT_EQ(Count(output, "END:VEVENT\r\n"), events) << output;
}

TEST(Keys, CtrlCBreaksAfterTheLastDotAndThePromptFollows) {
  FedRun fed;
  fed.FeedEvents(4, 3);  // the fourth event ends when the next line begins
  fed.TypeThenFeed("\x03", Events(2));  // the program reads on, then breaks at its next step
  ASSERT_TRUE(fed.run.WaitForText(PROMPT_ROW));
  EXPECT_EQ(fed.run.Rows(BANNER_ROW_COUNT + 1),
            (std::vector<std::string>{"...*Unterbrochen*", PROMPT_ROW}));
  EXPECT_TRUE(fed.run.Running());
  EXPECT_EQ(fed.AnswerPrompt(), 130);
  ExpectEventsKept(fed.Output(), 3);
  EXPECT_TRUE(fed.run.CursorVisible());
  EXPECT_TRUE(fed.run.SettingsAsBefore());
}

TEST(Keys, CtrlSPausesUntilAnyOtherKeyWhichGoesNowhere) {
  FedRun fed;
  fed.FeedEvents(3, 2);
  fed.TypeThenFeed("\x13", Events(3) + "END:VCALENDAR\r\n");
  fed.fifo.Close();
  fed.run.Pump(milliseconds(300));
  // Paused before its next step: nothing more on the screen.
  EXPECT_TRUE(fed.run.Running());
  EXPECT_EQ(fed.DotsShown(), 2u);
  // A second pause key does nothing during the pause; any other key ends
  // it and is not shown.
  fed.run.Type("\x13");
  fed.run.Pump(milliseconds(200));
  EXPECT_TRUE(fed.run.Running());
  EXPECT_EQ(fed.DotsShown(), 2u);
  fed.run.Type("x");
  EXPECT_EQ(fed.run.Finish(), 0);
  EXPECT_EQ(fed.run.Rows(BANNER_ROW_COUNT + 1),
            (std::vector<std::string>{"......", " 6 entries with 25 lines ( 25  converted)"}));
  ExpectEventsKept(fed.Output(), 6);
  EXPECT_EQ(Count(fed.Output(), "END:VCALENDAR"), 1u);
  EXPECT_TRUE(fed.run.SettingsAsBefore());
}

// The terminal's own signal keys are switched off while the watch runs:
// Ctrl+\ and Ctrl+Z are keys like any other, and the run goes on.
TEST(Keys, TheTerminalsQuitAndSuspendKeysAreOrdinaryKeys) {
  FedRun fed;
  fed.FeedEvents(3, 2);
  fed.TypeThenFeed("\x1c\x1a", Events(3) + "END:VCALENDAR\r\n");
  fed.fifo.Close();
  EXPECT_EQ(fed.run.Finish(), 0);
  EXPECT_EQ(fed.run.Rows(BANNER_ROW_COUNT + 1),
            (std::vector<std::string>{"......", " 6 entries with 25 lines ( 25  converted)"}));
  ExpectEventsKept(fed.Output(), 6);
  EXPECT_TRUE(fed.run.SettingsAsBefore());
}

TEST(Keys, TheBreakKeyDuringAPauseOnlyEndsThePause) {
  FedRun fed;
  fed.FeedEvents(3, 2);
  fed.TypeThenFeed("\x13", Events(1) + "END:VCALENDAR\r\n");
  fed.fifo.Close();
  fed.run.Pump(milliseconds(200));
  EXPECT_TRUE(fed.run.Running());
  fed.run.Type("\x03");
  EXPECT_EQ(fed.run.Finish(), 0);
  ExpectEventsKept(fed.Output(), 4);
  EXPECT_EQ(Count(fed.Output(), "END:VCALENDAR"), 1u);
}

TEST(Keys, PauseAndBreakBetweenTwoStepsEndWithTheBreak) {
  FedRun fed;
  fed.FeedEvents(3, 2);
  fed.TypeThenFeed("\x13\x03", Events(1));
  ASSERT_TRUE(fed.run.WaitForText(PROMPT_ROW));
  EXPECT_EQ(fed.run.Row(BANNER_ROW_COUNT + 1), "..*Unterbrochen*");
  EXPECT_EQ(fed.AnswerPrompt(), 130);
}

TEST(Keys, CtrlPWithoutAPrinterEndsTheRunWith68) {
  if (access("/dev/lp0", F_OK) == 0) GTEST_SKIP() << "this machine has a printer";
  FedRun fed;
  fed.FeedEvents(3, 2);
  fed.TypeThenFeed("\x10", Events(2));
  ASSERT_TRUE(fed.run.WaitForText(PROMPT_ROW));
  // The dot that the echo could not print is on the screen; the report
  // stands on the next row, wrapped by the terminal onto a second one.
  std::vector<std::string> rows = fed.run.Rows(BANNER_ROW_COUNT + 1);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "...");
  EXPECT_EQ(MaskAddresses(rows[1] + rows[2]), "Gerät nicht verfügbar" + Location());
  EXPECT_EQ(rows[3], "");
  EXPECT_EQ(rows[4], PROMPT_ROW);
  EXPECT_EQ(fed.AnswerPrompt(), 2);
  ExpectEventsKept(fed.Output(), 3);
  // Nothing was made where the printer belongs.
  EXPECT_NE(access("/dev/lp0", F_OK), 0);
  EXPECT_TRUE(fed.run.SettingsAsBefore());
}

TEST(Keys, SignalsEndTheRunThroughTheBreakPausedOrNot) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    for (bool paused : {false, true}) {
      FedRun fed;
      fed.FeedEvents(3, 2);
      if (paused) {
        // The pause takes hold at the step after the next read.
        fed.TypeThenFeed("\x13", Events(1));
        fed.run.Pump(milliseconds(200));
      }
      const size_t dots = fed.DotsShown();
      fed.run.Signal(signal_number);
      fed.run.Pump(milliseconds(100));
      if (!paused) fed.fifo.Write(Events(1));
      if (paused && signal_number == SIGINT) {
        // SIGINT is the break key: during a pause it only ends the pause.
        fed.fifo.Write("END:VCALENDAR\r\n");
        fed.fifo.Close();
        EXPECT_EQ(fed.run.Finish(), 0);
        ExpectEventsKept(fed.Output(), 4);
        continue;
      }
      ASSERT_TRUE(fed.run.WaitForText(PROMPT_ROW)) << strsignal(signal_number) << paused;
      EXPECT_EQ(fed.run.Row(BANNER_ROW_COUNT + 1), std::string(dots, '.') + "*Unterbrochen*")
          << strsignal(signal_number) << paused;
      EXPECT_EQ(fed.AnswerPrompt(), 130) << strsignal(signal_number) << paused;
      ExpectEventsKept(fed.Output(), dots);
      EXPECT_TRUE(fed.run.CursorVisible()) << strsignal(signal_number);
      EXPECT_TRUE(fed.run.SettingsAsBefore()) << strsignal(signal_number) << paused;
    }
  }
}

// A second signal after the break, here while the key prompt waits, ends
// the run at once, with the terminal's settings and its cursor put back
// and the output closed with what was written.
TEST(Keys, ASecondSignalAfterTheBreakEndsAtOnceWithTheTerminalBack) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    FedRun fed;
    fed.FeedEvents(3, 2);
    fed.run.Signal(signal_number);
    ASSERT_TRUE(fed.run.WaitForText(PROMPT_ROW)) << strsignal(signal_number);
    fed.run.Signal(signal_number);
    EXPECT_EQ(fed.run.Finish(milliseconds(1000)), 130) << strsignal(signal_number);
    ExpectEventsKept(fed.Output(), 2);
    EXPECT_TRUE(fed.run.CursorVisible()) << strsignal(signal_number);
    EXPECT_TRUE(fed.run.SettingsAsBefore()) << strsignal(signal_number);
  }
}

// Two signals a moment apart: whether the second comes while the break
// still waits to be taken, while it is being taken or just after, it ends
// the run without a key. Which of these it is depends on timing, so the gap
// between the two varies.
TEST(Keys, TwoSignalsAMomentApartEndTheRunWithoutAKey) {
  for (int gap_us : {0, 100, 200, 400, 700, 1000, 1500, 2500}) {
    FedRun fed;
    fed.FeedEvents(3, 2);
    fed.run.Signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::microseconds(gap_us));
    fed.run.Signal(SIGINT);
    EXPECT_EQ(fed.run.Finish(milliseconds(2000)), 130) << gap_us << " us apart";
    EXPECT_TRUE(fed.run.SettingsAsBefore()) << gap_us << " us apart";
  }
}

// The other signals that end a process still end it, as their default
// says, but not with the terminal left in the keyboard mode.
TEST(Keys, OtherDeadlySignalsEndTheProcessWithTheTerminalBack) {
  for (int signal_number : {SIGQUIT, SIGUSR1, SIGALRM}) {
    TempDir dir;
    PtySession run(dir.path(), {"cal.ics"});
    ASSERT_TRUE(run.WaitForText(PROMPT_ROW)) << strsignal(signal_number);
    run.Signal(signal_number);
    EXPECT_EQ(run.Finish(milliseconds(2000)), 128 + signal_number) << strsignal(signal_number);
    EXPECT_TRUE(run.SettingsAsBefore()) << strsignal(signal_number);
    EXPECT_TRUE(run.CursorVisible()) << strsignal(signal_number);
  }
}

// The cursor question switches the terminal's mode for its wait; a signal
// that ends the process meanwhile puts that back too.
TEST(Keys, ASignalDuringTheCursorQuestionLeavesTheTerminalAsItWas) {
  for (int signal_number : {SIGQUIT, SIGUSR1}) {
    TempDir dir;
    PtyOptions options;
    options.answers_cursor_question = false;
    PtySession run(dir.path(), {"cal.ics"}, options);
    ASSERT_TRUE(AwaitCursorQuestion(run)) << strsignal(signal_number);
    run.Signal(signal_number);
    EXPECT_EQ(run.Finish(milliseconds(2000)), 128 + signal_number) << strsignal(signal_number);
    EXPECT_TRUE(run.SettingsAsBefore()) << strsignal(signal_number);
  }
}

// A terminal that answers the cursor question only after the program has
// given up waiting: the answer is no key, and the prompt still waits.
TEST(Keys, ALateAnswerToTheCursorQuestionDoesNotAnswerThePrompt) {
  TempDir dir;
  PtyOptions options;
  options.answers_cursor_question = false;
  PtySession run(dir.path(), {"cal.ics"}, options);
  ASSERT_TRUE(run.WaitForText(PROMPT_ROW));
  run.Pump(milliseconds(300));  // the prompt waits for a key by now
  const std::vector<std::string> shown = run.Rows();
  run.Type("\x1b[5;1R");
  run.Pump(milliseconds(400));
  EXPECT_TRUE(run.Running());
  ExpectThePromptEndsAtTheNextKey(run, shown);
}

// An answer that comes after the run has ended its work is still read
// (for up to a second after the question) and dropped: it never reaches
// the next reader of the terminal, the shell, as if typed. A terminal that
// never answers holds the end of a short run no longer than that.
TEST(Keys, ALateAnswerAfterTheEndIsReadAndNotLeftForTheShell) {
  for (bool answers : {true, false}) {
    TempDir dir;
    PtyOptions options;
    options.answers_cursor_question = false;
    PtySession run(dir.path(), {}, options);  // the usage text: over at once
    ASSERT_TRUE(AwaitCursorQuestion(run));
    const auto asked = std::chrono::steady_clock::now();
    run.Pump(milliseconds(300));
    if (answers) run.Type("\x1b[1;1R");
    EXPECT_EQ(run.Finish(milliseconds(3000)), 0) << answers;
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(took, milliseconds(1500)) << answers;
    EXPECT_EQ(run.PendingInput(), "") << answers;
    EXPECT_EQ(run.transcript().find("\x1b[1;1R"), std::string::npos) << answers;
    EXPECT_TRUE(run.SettingsAsBefore()) << answers;
  }
}

// A key typed while the program waits for the cursor answer still counts:
// the break key ends the run, here before the input is even opened.
TEST(Keys, TheBreakKeyTypedDuringTheCursorQuestionBreaksTheRun) {
  TempDir dir;
  FifoFeed fifo(dir / "in.ics");
  PtyOptions options;
  options.answers_cursor_question = false;
  PtySession run(dir.path(), {"in.ics", "out.vcs"}, options);
  ASSERT_TRUE(AwaitCursorQuestion(run));
  run.Type("\x03");
  // The break may come at any step of the banner.
  ASSERT_TRUE(run.WaitForText("*Unterbrochen*"));
  ASSERT_TRUE(run.WaitForText(PROMPT_ROW));
  run.Pump(milliseconds(200));
  run.Type("k");
  EXPECT_EQ(run.Finish(), 130);
  EXPECT_TRUE(run.SettingsAsBefore());
}

TEST(Keys, KeysTypedBeforeThePromptDoNotAnswerIt) {
  TempDir dir;
  PtySession run(dir.path(), {"cal.ics"});
  ASSERT_TRUE(run.WaitForText("CALSHIFT"));
  run.Type("ab");  // typed ahead, once the program has the terminal
  ASSERT_TRUE(run.WaitForText(PROMPT_ROW));
  run.Type("c");  // during the prompt's pause
  run.Pump(milliseconds(400));
  EXPECT_TRUE(run.Running());
  ExpectThePromptEndsAtTheNextKey(run, run.Rows());
}

TEST(Keys, NoPromptWhenStandardInputOrOutputIsRedirected) {
  {
    TempDir dir;
    PtyOptions options;
    options.stdin_from_null = true;
    PtySession run(dir.path(), {"cal.ics"}, options);
    EXPECT_EQ(run.Finish(milliseconds(2000)), 1);
    const std::vector<std::string> rows = run.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(MaskAddresses(rows.back()), "STOP" + Location());
    EXPECT_TRUE(run.CursorVisible());
    EXPECT_TRUE(run.SettingsAsBefore());
  }
  {
    TempDir dir;
    PtyOptions options;
    options.stdout_file = "log";
    PtySession run(dir.path(), {"cal.ics"}, options);
    EXPECT_EQ(run.Finish(milliseconds(2000)), 1);
    // The stream target: the same bytes as on any redirection.
    EXPECT_EQ(MaskAddresses(ReadFile(dir / "log")), Banner() + InputMissing("CAL.ICS"));
    EXPECT_EQ(run.transcript(), "");
    EXPECT_TRUE(run.SettingsAsBefore());
  }
}

// The input is the terminal the keys are watched on: every byte typed that
// the watch does not consume reaches the input, and the break key and a
// signal still end the wait for the next key.
TEST(Keys, ACalendarTypedOnTheWatchedTerminalArrivesWholeAndTheBreakEndsIt) {
  for (bool by_signal : {false, true}) {
    TempDir dir;
    PtySession run(dir.path(), {"/dev/stdin", "out.vcs"});
    ASSERT_TRUE(run.WaitForText("CALSHIFT"));
    // Typed as a user types, one key at a time, Enter giving CR. The last
    // line stays unread: after its CR the line rules wait for the next
    // byte, which may be an LF, so the third event never ends.
    std::string typed;
    for (char byte : Calendar(3)) {
      if (byte != '\n') typed += byte;
    }
    for (char key : typed) {
      run.Type(std::string(1, key));
      run.Pump(milliseconds(1));
    }
    ASSERT_TRUE(run.PumpUntil([&] { return run.Row(BANNER_ROW_COUNT + 1) == ".."; }))
        << run.Row(BANNER_ROW_COUNT + 1);
    run.Pump(milliseconds(100));
    if (by_signal) {
      run.Signal(SIGTERM);
    } else {
      run.Type("\x03");
    }
    ASSERT_TRUE(run.WaitForText(PROMPT_ROW)) << by_signal;
    EXPECT_EQ(run.Rows(BANNER_ROW_COUNT + 1),
              (std::vector<std::string>{"..*Unterbrochen*", PROMPT_ROW}));
    run.Pump(milliseconds(200));
    run.Type("k");
    EXPECT_EQ(run.Finish(), 130);
    const std::string output = ReadFile(dir / "out.vcs");
    ExpectEventsKept(output, 2);
    EXPECT_EQ(Count(output, "SUMMARY:x\r\n"), 3u) << output;
    EXPECT_TRUE(run.SettingsAsBefore());
  }
}

TEST(Keys, WithOutputRedirectedTheKeysStillComeFromTheTerminal) {
  PtyOptions options;
  options.stdout_file = "log";
  FedRun fed(options);
  fed.fifo.Write("BEGIN:VCALENDAR\r\n" + Events(3));
  fed.run.Pump(milliseconds(300));
  fed.TypeThenFeed("\x03", Events(1));
  EXPECT_EQ(fed.run.Finish(), 130);
  EXPECT_EQ(ReadFile(fed.dir / "log"), Banner() + "..*Unterbrochen*");
  ExpectEventsKept(fed.Output(), 2);
  EXPECT_TRUE(fed.run.SettingsAsBefore());
}

}  // namespace
}  // namespace e2e
