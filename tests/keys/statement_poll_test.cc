#include "keys/statement_poll.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/bench.h"
#include "tests/support/fake_host.h"
#include "console/console_internal.h"
#include "runtime/runtime.h"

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
    EXPECT_EQ(rt.run.exit_status(), ExitStatus::Interrupted) << c.what;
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
  EXPECT_EQ(rt.Finish(), ExitStatus::Interrupted);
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
        AwaitPause(rt.poll);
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
    EXPECT_EQ(ConsoleInternal::PrinterEcho(rt.console), c.key == WatchedKey::Echo) << key;
    // Paused, the key is consumed and ends the pause (the echo key also
    // switches the echo).
    rt.poll.NotePause();
    std::thread press([&] {
      AwaitPause(rt.poll);
      EXPECT_EQ(rt.poll.NoteKey(c.key), c.consumed_paused) << key;
    });
    EXPECT_NO_THROW(rt.poll()) << key;
    press.join();
    EXPECT_FALSE(rt.poll.paused()) << key;
    EXPECT_FALSE(ConsoleInternal::PrinterEcho(rt.console)) << key;
  }
}

TEST(StatementPoll, TheBreakKeyDuringAPauseEndsItWithoutABreak) {
  FakeHost host;
  Runtime rt(host);
  rt.poll.NotePause();
  std::thread press([&] {
    AwaitPause(rt.poll);
    rt.poll.NoteBreak();
  });
  EXPECT_NO_THROW(rt.poll());
  press.join();
  EXPECT_EQ(host.standard_output(), "");
  // A terminate request during a pause breaks the run.
  rt.poll.NotePause();
  std::thread terminate([&] {
    AwaitPause(rt.poll);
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
    AwaitPause(rt.poll);
    rt.poll.NoteKey(WatchedKey::Other);
  });
  rt.poll();
  resume.join();
  // Read here rather than in the other thread, which would race with the
  // delivery: nothing after the pause delivers the held bytes, so they are
  // out only if the pause delivered them.
  EXPECT_EQ(host.standard_output(), ".");
}

// While the run stands paused, its output file holds every block that has
// gone out by then, as a user looking at it would expect.
TEST(StatementPoll, APauseWaitsWithTheBlocksWrittenSoFarInTheFile) {
  FakeHost host;
  Runtime rt(host);
  rt.channels.OpenChannel(ChannelMode::Output, 2, {"OUT.VCS", "out.vcs"});
  const std::string line(600, 'p');
  rt.channels.WriteLine(2, std::string_view(line));
  rt.poll.NotePause();
  std::thread resume([&] {
    AwaitPause(rt.poll);
    rt.poll.NoteKey(WatchedKey::Other);
  });
  rt.poll();  // pauses here until the next key
  resume.join();
  EXPECT_EQ(host.FileContent("out.vcs"), line.substr(0, 512));
  EXPECT_EQ(rt.Finish(), ExitStatus::Converted);
  EXPECT_EQ(host.FileContent("out.vcs"), line + "\r\n");
}

// Console bytes held back for their time are delivered only after the
// output written before them: the file has its blocks by then.
TEST(StatementPoll, HeldConsoleBytesFollowTheOutputWrittenBeforeThem) {
  FakeHost host;
  Runtime rt(host);
  rt.channels.OpenChannel(ChannelMode::Output, 2, {"OUT.VCS", "out.vcs"});
  rt.FileChecksDone();
  const std::string line(600, 'p');
  rt.channels.WriteLine(2, std::string_view(line));
  rt.console.ConsoleWrite(".");
  ASSERT_EQ(host.standard_output(), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  rt.run.Check(rt.delivery.DeliverConsoleIfDue());  // the held dot is due now
  EXPECT_EQ(host.standard_output(), ".");
  EXPECT_EQ(host.FileContent("out.vcs"), line.substr(0, 512));
  EXPECT_EQ(rt.Finish(), ExitStatus::Converted);
}

// A report is written only after the output that went out before it: a
// block the host refuses ends the run first, at its own step.
TEST(StatementPoll, ABreakAfterARefusedBlockEndsTheRunAtThatBlock) {
  FakeHost host;
  Runtime rt(host);
  host.SetCapacity("out.vcs", 100);
  rt.channels.OpenChannel(ChannelMode::Output, 2, {"OUT.VCS", "out.vcs"});
  rt.poll();  // the step of the write
  const std::string write_step = rt.run.LocationAddress();
  const std::string block(600, 'b');
  rt.channels.WriteLine(2, std::string_view(block));
  rt.poll();
  ASSERT_NE(rt.run.LocationAddress(), write_step);
  rt.poll.NoteBreak();
  EXPECT_THROW(rt.poll(), RunEnded);
  EXPECT_EQ(rt.run.report_kind(), ReportKind::RunError);
  EXPECT_EQ(NumberOf(rt.run.error()), 61);
  EXPECT_NE(host.standard_output().find(write_step), std::string::npos) << host.standard_output();
  EXPECT_EQ(host.FileContent("out.vcs"), std::string(100, 'b'));
}

}  // namespace
}  // namespace calshift
