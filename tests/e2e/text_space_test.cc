// End-to-end: where long lines run out of text space, what the output file
// holds then, and that lines just inside the budget convert whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/expected_output.h"
#include "tests/e2e/file_tree.h"
#include "tests/e2e/run_binary.h"

namespace e2e {
namespace {

// A logical line of exactly `length` bytes that begins with `start`,
// folded onto physical lines of 75 bytes. The blank that opens a
// continuation stays in the logical line.
std::vector<std::string> Folded(const std::string& start, size_t length) {
  size_t first = std::min<size_t>(75, length);
  std::vector<std::string> lines = {start + std::string(first - start.size(), 'x')};
  for (size_t made = first; made < length; made += 75) {
    lines.push_back(" " + std::string(std::min<size_t>(75, length - made) - 1, 'x'));
  }
  return lines;
}

// The logical line of `folded`, as a rule writes it.
std::string Joined(const std::vector<std::string>& folded) {
  std::string line;
  for (const std::string& piece : folded) line += piece;
  return line;
}

// `folded` between a BEGIN:VCALENDAR and a final END:VCALENDAR line.
std::string Calendar(const std::vector<std::string>& folded) {
  std::vector<std::string> lines = {"BEGIN:VCALENDAR"};
  lines.insert(lines.end(), folded.begin(), folded.end());
  lines.push_back("END:VCALENDAR");
  return CrLf(lines);
}

TEST(TextSpace, LongLinesRunOutWhereTheBudgetSays) {
  // Lines are processed when the next one arrives: a failure while the
  // long line is read comes before the BEGIN line is written, and what was
  // written before the failure reaches the file.
  const std::string begun = CrLf({"BEGIN:VCALENDAR"});
  const std::string out_of_space = RunError(OUT_OF_STRING_SPACE);
  const std::vector<std::string> summary = Folded("SUMMARY:", 19000);
  const std::string description = "DESCRIPTION:" + std::string(10000 - 12, 'z');
  struct {
    const char* what;
    std::string input;
    std::string report;  // after the banner
    int status;
    std::string output;  // the whole output file afterwards
  } cases[] = {
      {"folded summary of 19000 bytes: written whole", Calendar(summary),
       "\r\n" + Summary(0, 2, 2), 0, CrLf({"BEGIN:VCALENDAR", Joined(summary), "END:VCALENDAR"})},
      {"folded summary of 21000 bytes", Calendar(Folded("SUMMARY:", 21000)), out_of_space, 2,
       begun},
      {"colon-free logical line of 28000 bytes", Calendar(Folded("", 28000)),
       "\r\n" + Summary(0, 1, 1), 0, CrLf({"BEGIN:VCALENDAR", "END:VCALENDAR"})},
      {"colon-free logical line of 31000 bytes", Calendar(Folded("", 31000)), out_of_space, 2,
       begun},
      {"physical line of 10000 bytes", begun + CrLf({description, "X"}),
       "\r\n" + Summary(0, 2, 1), 0, CrLf({"BEGIN:VCALENDAR", "X"})},
      {"physical line of 40000 bytes",
       begun + "DESCRIPTION:" + std::string(40000 - 12, 'z') + "\r\nX\r\n", out_of_space, 2, ""},
      {"LF-only file of 40000 bytes", std::string(40000, '\n'), out_of_space, 2, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "in.ics", c.input);
    RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"});
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(MaskAddresses(run.out), Banner() + c.report) << c.what;
    const std::string output = ReadFile(dir / "out.vcs");
    EXPECT_EQ(output.size(), c.output.size()) << c.what;
    EXPECT_TRUE(output == c.output) << c.what;
  }
}

}  // namespace
}  // namespace e2e
