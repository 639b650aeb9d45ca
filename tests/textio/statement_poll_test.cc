#include "textio/statement_poll.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/fake_host.h"
#include "textio/runtime.h"

namespace calshift {
namespace {

TEST(StatementPoll, WithoutMarksItOnlyRecordsTheStep) {
  FakeHost host;
  Runtime rt(host);
  std::string before = rt.run.LocationAddress();
  rt.poll();
  std::string after = rt.run.LocationAddress();
  EXPECT_NE(before, after);
  EXPECT_EQ(before.substr(0, 5), after.substr(0, 5));
  EXPECT_EQ(host.standard_output(), "");
}

TEST(StatementPoll, SignalsBreakTheRunAtTheNextStep) {
  struct {
    const char* what;
    void (*note)(StatementPoll&);
  } cases[] = {
      {"interrupt", [](StatementPoll& poll) { poll.NoteSignal(RunSignal::Interrupt); }},
      {"terminate", [](StatementPoll& poll) { poll.NoteSignal(RunSignal::Terminate); }},
      {"break key", [](StatementPoll& poll) { poll.NoteBreak(); }},
      {"pause and break before one poll",
       [](StatementPoll& poll) {
         poll.NotePause();
         poll.NoteBreak();
       }},
  };
  for (const auto& c : cases) {
    FakeHost host;
    Runtime rt(host);
    c.note(rt.poll);
    EXPECT_THROW(rt.poll(), RunEnded) << c.what;
    EXPECT_EQ(rt.run.report_kind(), ReportKind::Break) << c.what;
    EXPECT_EQ(rt.run.exit_status(), ExitInterrupted) << c.what;
    EXPECT_EQ(host.standard_output(), "*Unterbrochen*") << c.what;
  }
}

TEST(StatementPoll, ABreakClosesTheOutputWithEverythingWritten) {
  FakeHost host;
  Runtime rt(host);
  rt.channels.OpenChannel(ChannelMode::Output, 2, {"OUT.VCS", "out.vcs"});
  rt.channels.WriteLine(2, "BEGIN:VCALENDAR");
  ASSERT_TRUE(host.SendSignal(RunSignal::Terminate));
  EXPECT_THROW(rt.poll(), RunEnded);
  EXPECT_EQ(rt.Finish(), ExitInterrupted);
  EXPECT_EQ(host.FileContent("out.vcs"), "BEGIN:VCALENDAR\r\n");
  EXPECT_TRUE(host.open_handles().empty());
  EXPECT_FALSE(host.watching_signals());
}

// What the keyboard watch does with each key, not paused and paused.
TEST(StatementPoll, KeysFollowTheWatchRules) {
  const struct {
    WatchedKey key;
    bool consumed;         // not paused
    bool consumed_paused;  // paused
    bool ends_pause;
  } cases[] = {
      {WatchedKey::Break, true, true, true},
      {WatchedKey::Pause, true, true, false},
      {WatchedKey::Echo, false, true, true},
      {WatchedKey::Other, false, true, true},
  };
  for (const auto& c : cases) {
    const int key = static_cast<int>(c.key);
    FakeHost host;
    Runtime rt(host);
    EXPECT_EQ(rt.poll.NoteKey(c.key), c.consumed) << key;
    // Not paused: only the break key ends the run, the echo key switches.
    if (c.key == WatchedKey::Break) {
      EXPECT_THROW(rt.poll(), RunEnded) << key;
      continue;
    }
    if (c.key == WatchedKey::Pause) {
      // Pauses; another key from the watch's thread goes on.
      std::thread resume([&] {
        while (!rt.poll.paused()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(rt.poll.NoteKey(WatchedKey::Pause));  // nothing while paused
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_TRUE(rt.poll.paused());
        EXPECT_TRUE(rt.poll.NoteKey(WatchedKey::Other));
      });
      EXPECT_NO_THROW(rt.poll()) << key;
      resume.join();
      EXPECT_FALSE(rt.poll.paused());
      continue;
    }
    EXPECT_NO_THROW(rt.poll()) << key;
    EXPECT_EQ(rt.console.PrinterEcho, c.key == WatchedKey::Echo) << key;
    // Paused, the key is consumed and ends the pause (the echo key also
    // switches the echo).
    rt.poll.NotePause();
    std::thread press([&] {
      while (!rt.poll.paused()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(rt.poll.NoteKey(c.key), c.consumed_paused) << key;
    });
    EXPECT_NO_THROW(rt.poll()) << key;
    press.join();
    EXPECT_FALSE(rt.poll.paused()) << key;
    EXPECT_FALSE(rt.console.PrinterEcho) << key;
  }
}

TEST(StatementPoll, TheBreakKeyDuringAPauseEndsItWithoutABreak) {
  FakeHost host;
  Runtime rt(host);
  rt.poll.NotePause();
  std::thread press([&] {
    while (!rt.poll.paused()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rt.poll.NoteBreak();
  });
  EXPECT_NO_THROW(rt.poll());
  press.join();
  EXPECT_EQ(host.standard_output(), "");
  // A terminate request during a pause breaks the run.
  rt.poll.NotePause();
  std::thread terminate([&] {
    while (!rt.poll.paused()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host.SendSignal(RunSignal::Terminate);
  });
  EXPECT_THROW(rt.poll(), RunEnded);
  terminate.join();
  EXPECT_EQ(rt.run.report_kind(), ReportKind::Break);
}

TEST(StatementPoll, APauseDeliversWhatTheConsoleHeldBack) {
  FakeHost host;
  Runtime rt(host);
  rt.FileChecksDone();
  rt.console.ConsoleWrite(".");
  ASSERT_EQ(host.standard_output(), "");
  rt.poll.NotePause();
  std::thread resume([&] {
    while (!rt.poll.paused()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(host.standard_output(), ".");
    rt.poll.NoteKey(WatchedKey::Other);
  });
  rt.poll();
  resume.join();
}

}  // namespace
}  // namespace calshift
