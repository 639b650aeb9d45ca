#include "textio/statement_poll.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace calshift
