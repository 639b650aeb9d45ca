// The whole program against a plain model of its conversion, on many
// random inputs made of the bytes that matter (line ends, NUL, the end
// mark, blanks, colons, keywords). The model is written the obvious way,
// with none of the program's machinery, so the two agree only when the
// program's line rules, rules and counts are right.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/driver.h"
#include "tests/support/fake_host.h"

namespace calshift {
namespace {

std::vector<std::string> PhysicalLines(const std::string& bytes) {
  std::string data = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < data.size()) {
    std::string line;
    while (i < data.size()) {
      char c = data[i++];
      if (c == '\r') {
        if (i < data.size() && data[i] == '\n') ++i;
        break;
      }
      if (c == '\n') {
        line += c;
        while (i < data.size() && data[i] == '\n') line += data[i++];
        if (i < data.size() && data[i] == '\r') line += data[i++];
        continue;
      }
      if (c != '\0') line += c;
    }
    lines.push_back(line);
  }
  return lines;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

std::string Trim(const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

struct ModelResult {
  std::string output;
  std::string console;
};

ModelResult Model(const std::string& input) {
  std::vector<std::string> lines = PhysicalLines(input);
  ModelResult result;
  int line_count = 0, entries = 0, converted = 0, level = 0, dots = 0;
  bool end_date_missing = true;
  std::string last_date, pending;
  auto write = [&](const std::string& line) { result.output += line + "\r\n"; };
  auto process = [&](const std::string& logical) {
    size_t colon = logical.find(':');
    if (colon == std::string::npos) return;
    ++line_count;
    std::string name = logical.substr(0, colon);
    std::string value = Trim(logical.substr(colon + 1));
    std::string lname = Lower(name), lvalue = Lower(value);
    std::string line = name + ":" + value;
    if (lname == "begin" && lvalue == "vcalendar") write(line), ++converted;
    if (lname == "begin" && lvalue == "vevent") {
      end_date_missing = true;
      ++entries, ++converted, ++level;
      write(line);
    }
    if (lname == "end" && lvalue == "vcalendar") ++converted, write(line);
    if (lname == "end" && lvalue == "vevent") {
      if (end_date_missing) write("DTEND:" + last_date);
      end_date_missing = false;
      --level, ++converted;
      write(line);
      ++dots;
    }
    if (lname == "summary") ++converted, write(line);
    if (lname == "dtstart") ++converted, write(line), last_date = value;
    if (lname == "dtend") ++converted, end_date_missing = false, write(line), last_date = value;
  };
  std::string last;
  for (const std::string& line : lines) {
    last = line;
    if (!line.empty() && line[0] == ' ') {
      pending += line;
    } else {
      if (!pending.empty()) process(pending);
      pending = line;
    }
  }
  write(last);
  for (int i = 0; i < dots; ++i) {
    if (i > 0 && i % 80 == 0) result.console += "\r\n";
    result.console += '.';
  }
  result.console += "\r\n " + std::to_string(entries) + " entries with " +
                    std::to_string(line_count) + " lines ( " + std::to_string(converted) +
                    "  converted)\r\n";
  if (level != 0) result.console += "Level error: Entries are not OK!\r\n";
  return result;
}

// A small deterministic generator (xorshift), so failures reproduce.
struct Random {
  uint64_t state;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
};

std::string RandomInput(Random& random) {
  static const std::vector<std::string> pieces = {
      "\r\n", "\r\n", "\r\n", "\r", "\n", "\0", " ", "  ", ":", "\t", "BEGIN", "begin", "END",
      "VEVENT", "vEvent", "VCALENDAR", "SUMMARY", "DTSTART", "DtEnd", "DTEND", ";TZID=x",
      "2008", "x", "\x84", "\x1A"};
  std::string input;
  size_t count = 1 + random.Below(60);
  for (size_t i = 0; i < count; ++i) {
    const std::string& piece = pieces[random.Below(pieces.size())];
    // Rarely the end mark, so that most inputs run to their end.
    if (piece == "\x1A" && random.Below(8) != 0) continue;
    input += piece == std::string("\0") ? std::string(1, '\0') : piece;
  }
  // Well-formed lines now and then, so the rules fire often.
  static const std::vector<std::string> lines = {
      "BEGIN:VEVENT\r\n", "END:VEVENT\r\n", "DTSTART:1\r\n", "SUMMARY: a \r\n", " b\r\n",
      "DTEND:2\r\n"};
  for (size_t i = random.Below(6); i > 0; --i) {
    input.insert(random.Below(input.size() + 1), lines[random.Below(lines.size())]);
  }
  return input;
}

const std::string BANNER =
    "CALSHIFT - convert ICS to VCS (only basic data).\r\n"
    "Made by the calshift developers, version 1.0 vom 17. Februar 2008.\r\n"
    "Siehe auch https://calshift.example.org/\r\n";

TEST(ConversionModel, RandomInputsConvertAsTheModelSays) {
  Random random{0x9E3779B97F4A7C15ull};
  for (int round = 0; round < 3000; ++round) {
    std::string input = RandomInput(random);
    if (input.empty()) continue;
    FakeHost host;
    host.AddFile("in.ics", input);
    ExitStatus status = RunProgram(host, "in.ics out.vcs");
    ModelResult expected = Model(input);
    std::string shown;
    for (unsigned char c : input) shown += c < 0x20 ? "<" + std::to_string(c) + ">" : std::string(1, static_cast<char>(c));
    ASSERT_EQ(status, ExitConverted) << shown;
    ASSERT_EQ(host.FileContent("out.vcs").value_or("<none>"), expected.output) << shown;
    ASSERT_EQ(host.standard_output(), BANNER + expected.console) << shown;
  }
}

TEST(ConversionModel, ManyEventsWrapTheirDots) {
  std::string input;
  for (int i = 0; i < 250; ++i) input += "BEGIN:VEVENT\r\nSUMMARY:s\r\nEND:VEVENT\r\n";
  input += "END:VCALENDAR\r\n";
  FakeHost host;
  host.AddFile("in.ics", input);
  EXPECT_EQ(RunProgram(host, "in.ics out.vcs"), ExitConverted);
  ModelResult expected = Model(input);
  EXPECT_EQ(host.FileContent("out.vcs"), expected.output);
  EXPECT_EQ(host.standard_output(), BANNER + expected.console);
}

}  // namespace
}  // namespace calshift
