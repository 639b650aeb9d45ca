// End-to-end: how a run ends: the two stops, run-time errors, their
// reports, the exit statuses, and what the output file holds afterwards.
#include <gtest/gtest.h>

#include "tests/e2e/expected_output.h"
#include "tests/e2e/file_tree.h"
#include "tests/e2e/run_binary.h"

namespace e2e {
namespace {

TEST(Stops, MissingInputStopsAndLeavesNoFile) {
  TempDir dir;
  RunResult run = RunCalshift(dir.path(), {"cal.ics", "out.vcs"});
  EXPECT_EQ(MaskAddresses(run.out), Banner() + InputMissing("CAL.ICS"));
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(Exists(dir / "cal.ics"));
  EXPECT_FALSE(Exists(dir / "out.vcs"));
}

TEST(Stops, EmptyInputIsDeleted) {
  TempDir dir;
  WriteFile(dir / "cal.ics", "");
  RunResult run = RunCalshift(dir.path(), {"cal.ics"});
  EXPECT_EQ(MaskAddresses(run.out), Banner() + InputMissing("CAL.ICS"));
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(Exists(dir / "cal.ics"));
  EXPECT_FALSE(Exists(dir / "calshift.DUM"));
}

TEST(Stops, OutputWithContentIsLeftAlone) {
  for (const std::string& content : {std::string("x"), std::string("\x1A"), std::string("old\r\n")}) {
    TempDir dir;
    WriteFile(dir / "cal.ics", "SUMMARY:a\r\nX\r\n");
    WriteFile(dir / "out.vcs", content);
    RunResult run = RunCalshift(dir.path(), {"cal.ics", "out.vcs"});
    EXPECT_EQ(MaskAddresses(run.out), Banner() + OutputExists("OUT.VCS"))
        << content;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadFile(dir / "out.vcs"), content);
    EXPECT_EQ(ReadFile(dir / "cal.ics"), "SUMMARY:a\r\nX\r\n");
  }
}

TEST(Stops, TheDefaultOutputStopsASecondRun) {
  TempDir dir;
  WriteFile(dir / "cal.ics", "SUMMARY:a\r\nX\r\n");
  RunResult first = RunCalshift(dir.path(), {"cal.ics"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(ReadFile(dir / "calshift.DUM"), "SUMMARY:a\r\nX\r\n");
  RunResult second = RunCalshift(dir.path(), {"cal.ics"});
  EXPECT_EQ(MaskAddresses(second.out), Banner() + OutputExists("calshift.DUM"));
  EXPECT_EQ(second.status, 1);
}

TEST(Stops, TheTwoStopsNameDifferentSteps) {
  TempDir dir;
  RunResult missing = RunCalshift(dir.path(), {"cal.ics"});
  WriteFile(dir / "cal.ics", "x");
  WriteFile(dir / "out.vcs", "x");
  RunResult exists = RunCalshift(dir.path(), {"cal.ics", "out.vcs"});
  auto address = [](const std::string& out) { return out.substr(out.rfind("Adresse ") + 8, 9); };
  EXPECT_EQ(address(missing.out).substr(0, 5), address(exists.out).substr(0, 5));
  EXPECT_NE(address(missing.out), address(exists.out));
}

TEST(Stops, EmptyOutputIsWrittenOver) {
  TempDir dir;
  WriteFile(dir / "cal.ics", "SUMMARY:a\r\nX\r\n");
  WriteFile(dir / "out.vcs", "");
  RunResult run = RunCalshift(dir.path(), {"cal.ics", "out.vcs"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir / "out.vcs"), "SUMMARY:a\r\nX\r\n");
}

// A calendar whose second line is a logical line of exactly `length`
// bytes, folded onto physical lines of 75 bytes.
std::string FoldedLine(const std::string& start, size_t length) {
  size_t first = std::min<size_t>(75, length);
  std::string input = "BEGIN:VCALENDAR\r\n" + start + std::string(first - start.size(), 'x') + "\r\n";
  // The blank that opens a continuation stays in the logical line.
  for (size_t made = first; made < length; made += 75) {
    input += " " + std::string(std::min<size_t>(75, length - made) - 1, 'x') + "\r\n";
  }
  return input + "END:VCALENDAR\r\n";
}

TEST(TextSpace, LongLinesRunOutWhereTheBudgetSays) {
  // Lines are processed when the next one arrives: a failure while the
  // long line is read comes before the BEGIN line is written.
  const std::string begun = "BEGIN:VCALENDAR\r\n";
  struct {
    const char* what;
    std::string input;
    bool converts;
    std::string written_before_failure;
  } cases[] = {
      {"folded summary of 19000 bytes", FoldedLine("SUMMARY:", 19000), true, ""},
      {"folded summary of 21000 bytes", FoldedLine("SUMMARY:", 21000), false, begun},
      {"colon-free logical line of 28000 bytes", FoldedLine("", 28000), true, ""},
      {"colon-free logical line of 31000 bytes", FoldedLine("", 31000), false, begun},
      {"physical line of 10000 bytes",
       begun + "DESCRIPTION:" + std::string(10000 - 12, 'z') + "\r\nX\r\n", true, ""},
      {"physical line of 40000 bytes",
       begun + "DESCRIPTION:" + std::string(40000 - 12, 'z') + "\r\nX\r\n", false, ""},
      {"LF-only file of 40000 bytes", std::string(40000, '\n'), false, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "in.ics", c.input);
    RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"});
    if (c.converts) {
      EXPECT_EQ(run.status, 0) << c.what;
      EXPECT_NE(run.out.find(" converted)\r\n"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(run.status, 2) << c.what;
      EXPECT_EQ(MaskAddresses(run.out), Banner() + RunError(OUT_OF_STRING_SPACE)) << c.what;
      // Whatever was written before the failure reached the file.
      EXPECT_EQ(ReadFile(dir / "out.vcs"), c.written_before_failure) << c.what;
    }
  }
}

TEST(TextSpace, AFoldedSummaryConvertsWhole) {
  TempDir dir;
  std::string input = FoldedLine("SUMMARY:", 19000);
  WriteFile(dir / "in.ics", input);
  RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"});
  std::string output = ReadFile(dir / "out.vcs");
  ASSERT_EQ(run.status, 0);
  // BEGIN line, the joined summary of 19000 bytes with its CR LF, final line.
  EXPECT_EQ(output.size(), 17u + 19000u + 2u + 15u);
}

}  // namespace
}  // namespace e2e
