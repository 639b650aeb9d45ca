// End-to-end over a corpus of real calendars written by other programs:
// every file converts (or ends the way its shape says it must), and every
// line of every output is one the program is allowed to write.
//
// The corpus folder is CALSHIFT_CORPUS_DIR, a build setting (none by
// default). Without it the test is skipped, unless the build says the
// corpus is required.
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

const std::string CORPUS_DIR = CALSHIFT_CORPUS_DIR;
constexpr bool CORPUS_REQUIRED = CALSHIFT_CORPUS_REQUIRED;

// Only CR ends a line (with one LF after it consumed); an LF run and a CR
// right after it stay in the line; NUL is dropped; 0x1A ends the data.
std::vector<std::string> PhysicalLines(std::string bytes) {
  size_t mark = bytes.find('\x1A');
  if (mark != std::string::npos) bytes.resize(mark);
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  const size_t n = bytes.size();
  if (n == 0) return {""};
  while (i < n) {
    char c = bytes[i++];
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
      if (i < n && bytes[i] == '\n') ++i;
      if (i == n) return lines;
    } else if (c == '\n') {
      line += c;
      while (i < n && (bytes[i] == '\n' || bytes[i] == '\0')) {
        if (bytes[i] == '\n') line += '\n';
        ++i;
      }
      if (i < n && bytes[i] == '\r') line += bytes[i++];
    } else if (c != '\0') {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return text;
}

enum class Rule { None, BeginCalendar, BeginEvent, EndCalendar, EndEvent, Summary, Start, End };

// The rule that writes `line`, when it is one a rule writes: name, colon,
// value without blanks around it.
Rule RuleOf(const std::string& line, std::string* value) {
  size_t colon = line.find(':');
  if (colon == std::string::npos) return Rule::None;
  std::string name = Lower(line.substr(0, colon));
  *value = line.substr(colon + 1);
  if (!value->empty() && (value->front() == ' ' || value->back() == ' ')) return Rule::None;
  std::string lower_value = Lower(*value);
  if (name == "begin" && lower_value == "vcalendar") return Rule::BeginCalendar;
  if (name == "begin" && lower_value == "vevent") return Rule::BeginEvent;
  if (name == "end" && lower_value == "vcalendar") return Rule::EndCalendar;
  if (name == "end" && lower_value == "vevent") return Rule::EndEvent;
  if (name == "summary") return Rule::Summary;
  if (name == "dtstart") return Rule::Start;
  if (name == "dtend") return Rule::End;
  return Rule::None;
}

// The lines before the final raw line. A value may hold CR LF itself
// (after a run of LFs): a piece that is no rule's line is joined to the
// next one.
std::vector<std::string> OutputLines(const std::string& body) {
  std::vector<std::string> pieces;
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find("\r\n", at);
    if (end == std::string::npos) end = body.size();
    pieces.push_back(body.substr(at, end - at));
    at = end + 2;
  }
  std::vector<std::string> lines;
  std::string pending;
  bool joining = false;
  for (const std::string& piece : pieces) {
    std::string line = joining ? pending + "\r\n" + piece : piece;
    std::string value;
    if (RuleOf(line, &value) == Rule::None) {
      pending = line;
      joining = true;
      continue;
    }
    lines.push_back(line);
    joining = false;
  }
  if (joining) lines.push_back(pending);  // reported as no rule's line
  return lines;
}

// A number as the program prints it: a blank or minus sign, the digits
// (perhaps with a point or an exponent), one trailing blank.
bool TakeNumber(const std::string& line, size_t* at, double* value) {
  if (*at >= line.size() || (line[*at] != ' ' && line[*at] != '-')) return false;
  size_t end = line.find(' ', *at + 1);
  if (end == std::string::npos || end == *at + 1) return false;
  std::string text = line.substr(*at, end - *at);
  if (text.find_first_not_of(" -0123456789.E+") != std::string::npos) return false;
  *value = std::stod(text);
  *at = end + 1;
  return true;
}

bool TakeText(const std::string& line, size_t* at, const std::string& text) {
  if (line.compare(*at, text.size(), text) != 0) return false;
  *at += text.size();
  return true;
}

struct Summary {
  double entries = 0;
  double lines = 0;
  double converted = 0;
  bool warning = false;
  std::vector<size_t> dot_rows;
};

// Reads what the program printed after its banner: rows of dots, a line
// end, the summary line and perhaps the level warning.
bool ParseReport(const std::string& report, Summary* summary, std::string* problem) {
  size_t words = report.find(" entries with ");
  if (words == std::string::npos) {
    *problem = "no summary line";
    return false;
  }
  size_t line_start = report.rfind("\r\n", words);
  if (line_start == std::string::npos) {
    *problem = "no line end before the summary";
    return false;
  }
  std::string dots = report.substr(0, line_start);
  size_t from = 0;
  while (!dots.empty() && from <= dots.size()) {
    size_t row_end = dots.find("\r\n", from);
    if (row_end == std::string::npos) row_end = dots.size();
    std::string row = dots.substr(from, row_end - from);
    if (row.empty() || row.find_first_not_of('.') != std::string::npos) {
      *problem = "not a row of dots: " + row;
      return false;
    }
    summary->dot_rows.push_back(row.size());
    from = row_end + 2;
  }
  std::string rest = report.substr(line_start + 2);
  size_t end = rest.find("\r\n");
  if (end == std::string::npos) {
    *problem = "the summary line has no line end";
    return false;
  }
  std::string first = rest.substr(0, end);
  size_t at = 0;
  if (!TakeNumber(first, &at, &summary->entries) || !TakeText(first, &at, "entries with") ||
      !TakeNumber(first, &at, &summary->lines) || !TakeText(first, &at, "lines (") ||
      !TakeNumber(first, &at, &summary->converted) || !TakeText(first, &at, " converted)") ||
      at != first.size()) {
    *problem = "malformed summary line: " + first;
    return false;
  }
  std::string after = rest.substr(end + 2);
  if (after == LEVEL_WARNING) {
    summary->warning = true;
  } else if (!after.empty()) {
    *problem = "unexpected text after the summary: " + after;
    return false;
  }
  return true;
}

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(CORPUS_DIR)) {
    if (entry.is_regular_file() && entry.path().extension() == ".ics") {
      files.push_back(fs::relative(entry.path(), CORPUS_DIR));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The checks on one converted file; `input` is the file's bytes.
void CheckConversion(const std::string& input, const std::string& output, const RunResult& run) {
  ASSERT_EQ(run.out.substr(0, Banner().size()), Banner());
  Summary summary;
  std::string problem;
  ASSERT_TRUE(ParseReport(run.out.substr(Banner().size()), &summary, &problem)) << problem;

  // The last physical line closes the output, unchanged.
  const std::string final_line = PhysicalLines(input).back() + "\r\n";
  ASSERT_GE(output.size(), final_line.size());
  ASSERT_EQ(output.substr(output.size() - final_line.size()), final_line)
      << "the output does not end with the input's last line";
  std::vector<std::string> lines = OutputLines(output.substr(0, output.size() - final_line.size()));

  // Walk the lines as the rules would have written them. An event closed
  // while no end date was written since its opening must be preceded by
  // "DTEND:" and the last date written; that line can also be a real end
  // date with the same value, so it is counted as either.
  bool end_date_missing = true;
  std::string last_date;
  double rule_lines = 0;
  double either = 0;
  double openings = 0;
  double closings = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string value;
    Rule rule = RuleOf(lines[i], &value);
    ASSERT_NE(rule, Rule::None) << "output line " << i + 1 << " is no rule's line: " << lines[i];
    std::string next_value;
    bool closes_next = i + 1 < lines.size() && RuleOf(lines[i + 1], &next_value) == Rule::EndEvent;
    if (closes_next && end_date_missing && lines[i] == "DTEND:" + last_date) {
      ++either;
      end_date_missing = false;
      continue;
    }
    ++rule_lines;
    switch (rule) {
      case Rule::BeginEvent:
        ++openings;
        end_date_missing = true;
        break;
      case Rule::EndEvent:
        ++closings;
        EXPECT_FALSE(end_date_missing)
            << "output line " << i + 1 << " closes an event without an end date before it";
        end_date_missing = false;
        break;
      case Rule::Start:
        last_date = value;
        break;
      case Rule::End:
        last_date = value;
        end_date_missing = false;
        break;
      default:
        break;
    }
  }

  size_t dots = 0;
  for (size_t i = 0; i < summary.dot_rows.size(); ++i) {
    dots += summary.dot_rows[i];
    if (i + 1 < summary.dot_rows.size()) {
      EXPECT_EQ(summary.dot_rows[i], 80u) << "dot row " << i + 1 << " is not full";
    } else {
      EXPECT_LE(summary.dot_rows[i], 80u) << "the last dot row is too long";
    }
  }
  EXPECT_EQ(static_cast<double>(dots), closings) << "one dot per END:VEVENT line";
  EXPECT_EQ(summary.entries, openings) << "entries against BEGIN:VEVENT lines";
  EXPECT_GE(summary.converted, rule_lines) << "converted count";
  EXPECT_LE(summary.converted, rule_lines + either) << "converted count";
  EXPECT_GE(summary.lines, summary.converted) << "line count";
  EXPECT_EQ(summary.warning, openings != closings) << "level warning";
  // Status 3 tells a script that nothing was converted: the output holds
  // no calendar, only the input's last line.
  EXPECT_EQ(run.status, summary.converted == 0 ? 3 : 0) << "exit status against the converted count";
}

TEST(Corpus, EveryFileConvertsOrEndsAsItsShapeSays) {
  if (!fs::is_directory(CORPUS_DIR)) {
    const std::string what =
        CORPUS_DIR.empty() ? "no corpus folder set" : "corpus folder missing: " + CORPUS_DIR;
    if (CORPUS_REQUIRED) FAIL() << what;
    GTEST_SKIP() << what
                 << " (configure with -DCALSHIFT_CORPUS_DIR=<folder of .ics files> to run this test)";
  }
  std::vector<fs::path> files = CorpusFiles();
  ASSERT_FALSE(files.empty()) << "no .ics files in " << CORPUS_DIR;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string input = ReadFile((fs::path(CORPUS_DIR) / file).string());
    TempDir dir;
    // Only eight-and-three names are accepted; the content is what counts.
    WriteFile(dir / "in.ics", input);
    RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"});
    ASSERT_LT(run.status, 128) << "calshift crashed";

    std::vector<std::string> physical = PhysicalLines(input);
    // A single physical line is held twice while it is read and kept: its
    // length runs into the pool at about 29500 bytes, the exact figure
    // depending on the length of the directory's name.
    bool one_long_line = physical.size() == 1 && physical[0].size() > 29000;
    bool surely_too_long = physical.size() == 1 && physical[0].size() > 30000;

    if (input.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(MaskAddresses(run.out), Banner() + InputMissing("IN.ICS"));
      EXPECT_FALSE(Exists(dir / "in.ics")) << "the empty input is deleted";
      EXPECT_FALSE(Exists(dir / "out.vcs"));
      continue;
    }
    if (run.status == 2 || surely_too_long) {
      EXPECT_TRUE(one_long_line) << "failed, but the file is not one line too long for the pool";
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(MaskAddresses(run.out), Banner() + RunError(OUT_OF_STRING_SPACE));
      EXPECT_EQ(ReadFile(dir / "out.vcs"), "");
      continue;
    }
    ASSERT_TRUE(run.status == 0 || run.status == 3) << run.out;
    CheckConversion(input, ReadFile(dir / "out.vcs"), run);
  }
}

}  // namespace
}  // namespace e2e
