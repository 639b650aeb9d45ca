// End-to-end over the calendars in tests/data, written in the shapes that
// real exporters produce. For each NAME.ics the folder holds NAME.stdout,
// the console output with every address as XXXX:XXXX, and NAME.vcs, the
// output file, when the run leaves one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/expected_output.h"
#include "tests/e2e/file_tree.h"
#include "tests/e2e/run_binary.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string DATA_DIR = CALSHIFT_SOURCE_DIR "/tests/data";

enum class Left { InputAndOutput, Nothing };

struct BundledCase {
  const char* name;
  int status;
  Left left;
};

const std::vector<BundledCase>& Cases() {
  static const std::vector<BundledCase> cases = {
      {"all_day", 0, Left::InputAndOutput},           // dates with parameters are dropped
      {"blank_lines", 0, Left::InputAndOutput},       // empty lines, a line of blanks, empty last line
      {"cr_only", 0, Left::InputAndOutput},           // lines end in CR alone
      {"crlf_groupware", 0, Left::InputAndOutput},    // CR LF, folded attendees, a duration
      {"cut_off", 0, Left::InputAndOutput},           // ends inside an event, no last line end
      {"deep_folding", 0, Left::InputAndOutput},      // many folds, a folded name and date, a tab
      {"empty", 1, Left::Nothing},                    // an empty download is deleted
      {"lf_only", 3, Left::InputAndOutput},           // LF alone: one physical line, none converted
      {"lf_only_large", 2, Left::InputAndOutput},     // the same, beyond the text space
      {"long_description", 0, Left::InputAndOutput},  // logical lines of thousands of bytes
      {"lower_case", 0, Left::InputAndOutput},        // keywords in lower and mixed case
      {"time_zones", 0, Left::InputAndOutput},        // two time zones, local, UTC and floating times
      {"utf8_bom", 0, Left::InputAndOutput},          // a byte order mark before BEGIN:VCALENDAR
      {"utf8_text", 0, Left::InputAndOutput},         // UTF-8 folded through a two-byte letter
  };
  return cases;
}

std::vector<std::string> CalendarsInData() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(DATA_DIR)) {
    if (entry.path().extension() == ".ics") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BundledCalendars, TheTableCoversEveryCalendarInTheFolder) {
  std::vector<std::string> listed;
  for (const BundledCase& c : Cases()) listed.push_back(c.name);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, CalendarsInData());
}

TEST(BundledCalendars, EachConvertsToItsExpectedOutputAndConsole) {
  for (const BundledCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string base = DATA_DIR + "/" + c.name;
    ASSERT_TRUE(Exists(base + ".ics"));
    ASSERT_TRUE(Exists(base + ".stdout"));
    ASSERT_EQ(Exists(base + ".vcs"), c.left == Left::InputAndOutput);

    TempDir dir;
    WriteFile(dir / "in.ics", ReadFile(base + ".ics"));
    RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(MaskAddresses(run.out), ReadFile(base + ".stdout"));
    if (c.left == Left::Nothing) {
      EXPECT_EQ(ListTree(dir.path()), std::vector<std::string>{});
    } else {
      EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"in.ics", "out.vcs"}));
      EXPECT_EQ(ReadFile(dir / "in.ics"), ReadFile(base + ".ics")) << "the input is unchanged";
      EXPECT_EQ(ReadFile(dir / "out.vcs"), ReadFile(base + ".vcs"));
    }
  }
}

}  // namespace
}  // namespace e2e
