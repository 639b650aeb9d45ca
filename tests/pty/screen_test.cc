// The console on a terminal, as a user sees it: where the writer's rows
// begin and break, the glyphs, the cursor, the key prompt after a stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/expected_output.h"
#include "tests/e2e/file_tree.h"
#include "tests/pty/calendar_feed.h"
#include "tests/pty/pty_session.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

const std::vector<std::string> BANNER_ROWS = {
    "CALSHIFT - convert ICS to VCS (only basic data).",
    "Made by the calshift developers, version 1.0 vom 17. Februar 2008.",
    "Siehe auch https://calshift.example.org/"};
const std::string PROMPT_ROW = "Beliebige Taste zum Fortsetzen drücken";
const std::string STOP_ROW = "STOP" + Location();

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> Masked(std::vector<std::string> rows) {
  for (std::string& row : rows) row = MaskAddresses(row);
  return rows;
}

TEST(Screen, BannerStartsWhereTheShellLeftTheCursor) {
  TempDir dir;
  WriteFile(dir / "cal.ics", Calendar(2));
  PtyOptions options;
  options.shown_before = "$ calshift cal.ics out.vcs\r\n";
  PtySession run(dir.path(), {"cal.ics", "out.vcs"}, options);
  EXPECT_EQ(run.Finish(), 0);
  // A normal end: no key prompt, the cursor shown again, the settings back.
  EXPECT_EQ(run.Rows(), Join(Join({"$ calshift cal.ics out.vcs"}, BANNER_ROWS),
                             {"..", " 2 entries with 9 lines ( 9  converted)"}));
  EXPECT_EQ(run.CursorRow(), 7);
  EXPECT_EQ(run.CursorColumn(), 1);
  EXPECT_TRUE(run.CursorVisible());
  EXPECT_TRUE(run.SettingsAsBefore());
}

TEST(Screen, ATerminalThatDoesNotAnswerTheCursorQuestionIsWrittenToAllTheSame) {
  TempDir dir;
  WriteFile(dir / "cal.ics", Calendar(1));
  PtyOptions options;
  options.shown_before = "$ calshift cal.ics out.vcs\r\n";
  options.answers_cursor_question = false;
  PtySession run(dir.path(), {"cal.ics", "out.vcs"}, options);
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(run.Rows(), Join(Join({"$ calshift cal.ics out.vcs"}, BANNER_ROWS),
                             {".", " 1 entries with 5 lines ( 5  converted)"}));
  EXPECT_TRUE(run.SettingsAsBefore());
}

TEST(Screen, TheUsageTextEndsWithoutThePrompt) {
  TempDir dir;
  PtySession run(dir.path(), {});
  EXPECT_EQ(run.Finish(milliseconds(2000)), 0);
  EXPECT_EQ(run.Rows(), Join(BANNER_ROWS,
                             {
                                 "CALSHIFT inputfile [outputfile]",
                                 "If no outputfile is given, output file name is CALSHIFT.VCS",
                                 "If outputfile exist, program is stopping (also if CALSHIFT.VCS).",
                                 "Example: CALSHIFFT fileinput.ics fileoutput.vcs",
                             }));
  EXPECT_TRUE(run.CursorVisible());
  EXPECT_TRUE(run.SettingsAsBefore());
}

TEST(Screen, AFullRowOfDotsEndsWithoutAnEmptyRow) {
  const struct {
    int events;
    int columns;  // the terminal's; a wider one changes nothing
    std::vector<std::string> dot_rows;
  } cases[] = {
      {79, 80, {std::string(79, '.')}},
      {80, 80, {std::string(80, '.')}},
      {81, 80, {std::string(80, '.'), "."}},
      {80, 100, {std::string(80, '.')}},
      {81, 100, {std::string(80, '.'), "."}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "cal.ics", Calendar(c.events));
    PtyOptions options;
    options.columns = c.columns;
    PtySession run(dir.path(), {"cal.ics", "out.vcs"}, options);
    EXPECT_EQ(run.Finish(), 0) << c.events;
    std::vector<std::string> rows = run.Rows();
    ASSERT_EQ(rows.size(), 3 + c.dot_rows.size() + 1) << c.events;
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 3, rows.end() - 1), c.dot_rows) << c.events;
    EXPECT_EQ(rows.back().rfind(" " + std::to_string(c.events) + " entries with", 0), 0u)
        << c.events;
  }
}

TEST(Screen, ALongStopMessageWrapsAtEightyColumnsAndThePromptWaits) {
  TempDir dir;
  MakeTree(dir.path(), {{"SUBDIRAB/SUBDIRCD/SUBDIREF/SUBDIRG/", ""}});
  const std::string name = "SUBDIRAB/SUBDIRCD/SUBDIREF/SUBDIRG/CAL.ICS";
  const std::string message = "The input file " + name + " doesn´t exist or is empty. STOP.";
  ASSERT_EQ(message.size(), 91u);  // 90 columns: the accent is two bytes of UTF-8
  PtySession run(dir.path(), {name});
  ASSERT_TRUE(run.WaitForText(PROMPT_ROW));
  const std::vector<std::string> expected = Join(
      BANNER_ROWS, {message.substr(0, 81), message.substr(81), "", "", STOP_ROW, "", PROMPT_ROW});
  EXPECT_EQ(Masked(run.Rows()), expected);
  // The prompt waits for a key, with the cursor hidden and the terminal in
  // keyboard mode.
  run.Pump(milliseconds(300));
  EXPECT_TRUE(run.Running());
  EXPECT_FALSE(run.CursorVisible());
  EXPECT_FALSE(run.SettingsAsBefore());
  run.Type("x");
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_EQ(Masked(run.Rows()), expected);
  EXPECT_EQ(run.CursorRow(), static_cast<int>(expected.size()) + 1);
  EXPECT_EQ(run.CursorColumn(), 1);
  EXPECT_TRUE(run.CursorVisible());
  EXPECT_TRUE(run.SettingsAsBefore());
}

TEST(Screen, FortyColumnsWideRowsHoldForty) {
  TempDir dir;
  WriteFile(dir / "cal.ics", Calendar(41));
  PtyOptions options;
  options.columns = 40;
  PtySession run(dir.path(), {"cal.ics", "out.vcs"}, options);
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(run.Rows(), (std::vector<std::string>{
                            "CALSHIFT - convert ICS to VCS (only basi",
                            "c data).",
                            "Made by the calshift developers, version",
                            " 1.0 vom 17. Februar 2008.",
                            "Siehe auch https://calshift.example.org/",
                            std::string(40, '.'),
                            ".",
                            " 41 entries with 165 lines ( 165",
                            " converted)",
                        }));
}

TEST(Screen, GlyphsOnAUtf8TerminalRawBytesOnAnyOther) {
  const struct {
    const char* lang;
    std::string accent;  // how "doesn´t" and "drücken" reach the terminal
    std::string umlaut;
  } cases[] = {
      {"C.UTF-8", "\xC2\xB4", "\xC3\xBC"},
      {"de_DE.utf8", "\xC2\xB4", "\xC3\xBC"},
      {"en_US.UTF-8@euro", "\xC2\xB4", "\xC3\xBC"},
      {"C", "\xEF", "\x81"},
      {"POSIX", "\xEF", "\x81"},
      {"de_DE.ISO-8859-1", "\xEF", "\x81"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    PtyOptions options;
    options.lang = c.lang;
    PtySession run(dir.path(), {"cal.ics"}, options);
    ASSERT_TRUE(run.PumpUntil([&] { return Count(run.transcript(), "Fortsetzen") > 0; })) << c.lang;
    run.Pump(milliseconds(100));
    run.Type("x");
    EXPECT_EQ(run.Finish(), 1) << c.lang;
    EXPECT_EQ(Count(run.transcript(), "doesn" + c.accent + "t exist"), 1u) << c.lang;
    EXPECT_EQ(Count(run.transcript(), "dr" + c.umlaut + "cken"), 1u) << c.lang;
  }
}

}  // namespace
}  // namespace e2e
