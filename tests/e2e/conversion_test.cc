// End-to-end: what the converter writes for a given input, byte for byte.
#include <gtest/gtest.h>

#include "tests/e2e/expected_output.h"
#include "tests/e2e/file_tree.h"
#include "tests/e2e/run_binary.h"

namespace e2e {
namespace {

struct ConversionCase {
  const char* name;
  std::string input;
  std::string output;  // the whole output file
  std::string report;  // standard output after the banner
  // 0, or 3 where no line was converted: the output holds no calendar.
  int status = 0;
};

const std::vector<ConversionCase>& Cases() {
  static const std::vector<ConversionCase> cases = {
      {"typical calendar",
       CrLf({"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT", "UID:1",
             "DTSTART:20080217T100000Z", "DTEND:20080217T110000Z", "SUMMARY:Termin", "END:VEVENT",
             "END:VCALENDAR"}),
       CrLf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "DTSTART:20080217T100000Z",
             "DTEND:20080217T110000Z", "SUMMARY:Termin", "END:VEVENT", "END:VCALENDAR"}),
       ".\r\n" + Summary(1, 8, 6)},
      {"event without end date gets the last start date",
       CrLf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "DTSTART:20080217T100000Z", "SUMMARY:Termin",
             "END:VEVENT", "END:VCALENDAR"}),
       CrLf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "DTSTART:20080217T100000Z", "SUMMARY:Termin",
             "DTEND:20080217T100000Z", "END:VEVENT", "END:VCALENDAR"}),
       ".\r\n" + Summary(1, 5, 5)},
      {"no date seen yet gives an empty end date",
       CrLf({"BEGIN:VEVENT", "SUMMARY:x", "END:VEVENT", "END:VCALENDAR"}),
       CrLf({"BEGIN:VEVENT", "SUMMARY:x", "DTEND:", "END:VEVENT", "END:VCALENDAR"}),
       ".\r\n" + Summary(1, 3, 3)},
      {"end date carries over from an earlier event",
       CrLf({"BEGIN:VEVENT", "DTSTART:1", "DTEND:2", "END:VEVENT", "BEGIN:VEVENT", "END:VEVENT",
             "X"}),
       CrLf({"BEGIN:VEVENT", "DTSTART:1", "DTEND:2", "END:VEVENT", "BEGIN:VEVENT", "DTEND:2",
             "END:VEVENT", "X"}),
       "..\r\n" + Summary(2, 6, 6)},
      {"parameters make a name match no rule, but the line counts",
       CrLf({"BEGIN:VEVENT", "DTSTART;TZID=Europe/Berlin:20080217T100000",
             "SUMMARY;LANGUAGE=de:Termin", "END:VEVENT", "END:VCALENDAR"}),
       CrLf({"BEGIN:VEVENT", "DTEND:", "END:VEVENT", "END:VCALENDAR"}),
       ".\r\n" + Summary(1, 4, 2)},
      {"time zones and alarms are judged by the same rules",
       CrLf({"BEGIN:VCALENDAR", "BEGIN:VTIMEZONE", "BEGIN:STANDARD", "DTSTART:19701025T030000",
             "END:STANDARD", "END:VTIMEZONE", "BEGIN:VEVENT", "SUMMARY:a", "BEGIN:VALARM",
             "SUMMARY:alarm", "END:VALARM", "END:VEVENT", "END:VCALENDAR"}),
       CrLf({"BEGIN:VCALENDAR", "DTSTART:19701025T030000", "BEGIN:VEVENT", "SUMMARY:a",
             "SUMMARY:alarm", "DTEND:19701025T030000", "END:VEVENT", "END:VCALENDAR"}),
       ".\r\n" + Summary(1, 12, 6)},
      {"a folded line keeps the blank of its continuation",
       CrLf({"BEGIN:VEVENT", "SUMMARY:Sitzung mit", " dem Vorstand", "END:VEVENT", "X"}),
       CrLf({"BEGIN:VEVENT", "SUMMARY:Sitzung mit dem Vorstand", "DTEND:", "END:VEVENT", "X"}),
       ".\r\n" + Summary(1, 3, 3)},
      {"a line beginning with a tab is no continuation",
       CrLf({"SUMMARY:a", "\tb", "\tDTEND:c", "X"}), CrLf({"SUMMARY:a", "X"}),
       "\r\n" + Summary(0, 2, 1)},
      {"case of keywords and trimmed values",
       CrLf({"Begin:VEvent   ", "summary:   Termin  ", "DTSTART :x", "eNd:vEVENT", "X"}),
       CrLf({"Begin:VEvent", "summary:Termin", "DTEND:", "eNd:vEVENT", "X"}),
       ".\r\n" + Summary(1, 4, 3)},
      {"an empty line ends a logical line; a continuation after it starts one",
       CrLf({"SUMMARY:a", "", " SUMMARY:b", "X"}), CrLf({"SUMMARY:a", "X"}),
       "\r\n" + Summary(0, 2, 1)},
      {"a first line beginning with a blank", CrLf({" SUMMARY:a", "SUMMARY:b", "X"}),
       CrLf({"SUMMARY:b", "X"}), "\r\n" + Summary(0, 2, 1)},
      {"a final continuation line is written alone",
       CrLf({"SUMMARY:a", "SUMMARY:b", " tail"}), CrLf({"SUMMARY:a", " tail"}),
       "\r\n" + Summary(0, 1, 1)},
      {"an input ending with an empty line processes its last real line",
       CrLf({"BEGIN:VCALENDAR", "END:VCALENDAR", ""}), CrLf({"BEGIN:VCALENDAR", "END:VCALENDAR", ""}),
       "\r\n" + Summary(0, 2, 2)},
      {"a closing before any opening writes an end date",
       CrLf({"END:VEVENT", "X"}), CrLf({"DTEND:", "END:VEVENT", "X"}),
       ".\r\n" + Summary(0, 1, 1) + LEVEL_WARNING},
      {"more openings than closings", CrLf({"BEGIN:VEVENT", "BEGIN:VEVENT", "X"}),
       CrLf({"BEGIN:VEVENT", "BEGIN:VEVENT", "X"}), "\r\n" + Summary(2, 2, 2) + LEVEL_WARNING},
      {"a file that is only the end-of-file mark", "\x1A", CrLf({""}), "\r\n" + Summary(0, 0, 0),
       3},
      {"lines ending in LF alone are one physical line",
       "BEGIN:VCALENDAR\nSUMMARY:a\nEND:VCALENDAR\n",
       "BEGIN:VCALENDAR\nSUMMARY:a\nEND:VCALENDAR\n\r\n", "\r\n" + Summary(0, 0, 0), 3},
      {"lines that no rule keeps: the last one is copied, nothing converted",
       CrLf({"PRODID:x", "X-WR-CALNAME:a", "BEGIN:VCALENDAR"}), CrLf({"BEGIN:VCALENDAR"}),
       "\r\n" + Summary(0, 2, 0), 3},
      {"a byte order mark hides the first bracket, not the rest",
       "\xEF\xBB\xBF" + CrLf({"BEGIN:VCALENDAR", "SUMMARY:a", "X"}), CrLf({"SUMMARY:a", "X"}),
       "\r\n" + Summary(0, 2, 1)},
      {"lines ending in CR alone", "SUMMARY:a\rSUMMARY:b\rX\r", CrLf({"SUMMARY:a", "SUMMARY:b", "X"}),
       "\r\n" + Summary(0, 2, 2)},
      {"NUL bytes are dropped", std::string("SUMM\0ARY:a\r\nX\0\r\n", 16), CrLf({"SUMMARY:a", "X"}),
       "\r\n" + Summary(0, 1, 1)},
      {"the end-of-file mark ends the data", "SUMMARY:a\r\nX\x1A" "DTEND:b\r\n",
       CrLf({"SUMMARY:a", "X"}), "\r\n" + Summary(0, 1, 1)},
      {"LF then CR inside a line", "SUMMARY:a\n\rb\r\nX", "SUMMARY:a\n\rb\r\nX\r\n",
       "\r\n" + Summary(0, 1, 1)},
      {"CR CR LF gives an empty line", "SUMMARY:a\r\r\nSUMMARY:b\r\nX", CrLf({"SUMMARY:a", "SUMMARY:b", "X"}),
       "\r\n" + Summary(0, 2, 2)},
      {"no final line end", "SUMMARY:a\r\nX", CrLf({"SUMMARY:a", "X"}), "\r\n" + Summary(0, 1, 1)},
      {"bytes from 0x80 up pass to the output",
       "SUMMARY:\x84\xE9\xFF\r\nX\r\n", CrLf({"SUMMARY:\x84\xE9\xFF", "X"}),
       "\r\n" + Summary(0, 1, 1)},
      {"a line starting with the colon has an empty name",
       CrLf({":x", "dtstart:", "X"}), CrLf({"dtstart:", "X"}), "\r\n" + Summary(0, 2, 1)},
      {"the value is cut at the first colon only",
       CrLf({"SUMMARY:a:b:c", "X"}), CrLf({"SUMMARY:a:b:c", "X"}), "\r\n" + Summary(0, 1, 1)},
  };
  return cases;
}

TEST(Conversion, TableOfInputs) {
  for (const ConversionCase& c : Cases()) {
    TempDir dir;
    WriteFile(dir / "in.ics", c.input);
    RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"});
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.out, Banner() + c.report) << c.name;
    EXPECT_EQ(ReadFile(dir / "out.vcs"), c.output) << c.name;
  }
}

// Builds `count` events of three lines, each with its own DTEND so that no end date is inserted.
// The closing X takes the place of the raw last line; without it the last END:VEVENT would be
// copied unjudged and its dot would be lost. Events(3) has ten physical lines, of which nine are
// counted.
std::string Events(int count) {
  std::string input;
  for (int i = 0; i < count; ++i) input += CrLf({"BEGIN:VEVENT", "DTEND:1", "END:VEVENT"});
  return input + "X\r\n";
}

// The line end belongs to the dot that no longer fits, not to the one that fills the row. With 80
// events there is one full row and the single closing line end, with no empty row after it; the
// 81st dot is what starts a second row.
TEST(Conversion, ProgressDotsWrapAtTheLineWidth) {
  struct {
    int events;
    std::string dots;
  } cases[] = {
      {0, "\r\n"},
      {3, "...\r\n"},
      {80, std::string(80, '.') + "\r\n"},
      {81, std::string(80, '.') + "\r\n.\r\n"},
      {161, std::string(80, '.') + "\r\n" + std::string(80, '.') + "\r\n.\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "in.ics", Events(c.events));
    RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"});
    // Every line except the final X is both counted and converted, so the two numbers are equal:
    // 81 events give 243 and 243.
    EXPECT_EQ(run.out, Banner() + c.dots + Summary(c.events, 3 * c.events, 3 * c.events))
        << c.events << " events";
  }
}

// Leading blanks of the value are dropped and inner ones are kept. A value that is empty or all
// blanks prints nothing, not even a line end.
TEST(Conversion, TheNo87VariableIsEchoedBeforeTheBanner) {
  struct {
    const char* value;
    std::string echoed;
  } cases[] = {{"  off", "off\r\n"}, {"", ""}, {"   ", ""}, {"x y", "x y\r\n"}};
  for (const auto& c : cases) {
    TempDir dir;
    RunOptions options;
    options.env["NO87"] = c.value;
    // No arguments are needed, as only the text ahead of the banner matters here.
    RunResult run = RunCalshift(dir.path(), {}, options);
    // Cuts the output at the start of the banner's first line. If the banner were absent, find
    // would return npos and substr would hand the whole output to the comparison.
    EXPECT_EQ(run.out.substr(0, run.out.find("CALSHIFT -")), c.echoed) << "'" << c.value << "'";
  }
}

// Runs the example calendar from the source tree and compares the result with the file stored
// beside it. A change in the conversion rules therefore needs meeting.expected.vcs and the counts
// below brought up to date together.
TEST(Conversion, TheBundledExampleConvertsToItsExpectedOutput) {
  TempDir dir;
  std::string source = std::string(CALSHIFT_SOURCE_DIR) + "/examples/";
  // The input is copied so that the output lands in the temporary directory and not in the source
  // tree.
  WriteFile(dir / "meeting.ics", ReadFile(source + "meeting.ics"));
  RunResult run = RunCalshift(dir.path(), {"meeting.ics", "meeting.vcs"});
  EXPECT_EQ(run.status, 0);
  // The summary is spelled out instead of built with Summary(), so this line also pins the spacing
  // that the helper produces. The four dots stand for four closed events.
  EXPECT_EQ(run.out, Banner() + "....\r\n 4 entries with 56 lines ( 17  converted)\r\n");
  EXPECT_EQ(ReadFile(dir / "meeting.vcs"), ReadFile(source + "meeting.expected.vcs"));
}

}  // namespace
}  // namespace e2e
