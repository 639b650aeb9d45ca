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
#include "tests/support/conversion_model.h"
#include "tests/support/fake_host.h"

namespace calshift {
namespace {

using model::Model;
using model::ModelResult;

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

using model::BANNER;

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
    ASSERT_EQ(status, expected.converted > 0 ? ExitStatus::Converted : ExitStatus::NothingConverted) << shown;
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
  EXPECT_EQ(RunProgram(host, "in.ics out.vcs"), ExitStatus::Converted);
  ModelResult expected = Model(input);
  EXPECT_EQ(host.FileContent("out.vcs"), expected.output);
  EXPECT_EQ(host.standard_output(), BANNER + expected.console);
}

}  // namespace
}  // namespace calshift
