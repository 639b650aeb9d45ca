// The command line: how the tail becomes the two names, and the usage text
// for an empty one.
#include "frontend/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/case_printers.h"
#include "tests/support/fake_host.h"
#include "runtime/runtime.h"

namespace calshift {
namespace {

// Shifts just the bytes a to z down by 0x20, whatever the locale, so a tab or \x84 passes through
// unchanged: "\x84.ics" gives "\x84.ICS".
std::string Capitals(std::string_view typed) {
  std::string out(typed);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return out;
}

TEST(CommandLineTest, TheTailGivesTheTwoNames) {
  const struct {
    std::string_view tail;
    std::string_view input;
    std::string_view output;
    std::string_view typed_input;
    std::string_view typed_output;
  } cases[] = {
      {"  a.ics   b.vcs ", "A.ICS", "B.VCS", "a.ics", "b.vcs"},
      {"cal.ics", "CAL.ICS", "calshift.DUM", "cal.ics", "calshift.DUM"},
      {"x y z", "X", "Y Z", "x", "y z"},
      {"x  y   z ", "X", "Y Z", "x", "y z"},
      {"a.ics\tb.vcs", "A.ICS\tB.VCS", "calshift.DUM", "a.ics\tb.vcs", "calshift.DUM"},
      {"\ta.ics", "\tA.ICS", "calshift.DUM", "\ta.ics", "calshift.DUM"},
      {" \ta.ics b.vcs", "\tA.ICS", "B.VCS", "\ta.ics", "b.vcs"},
      {"a.ics \t", "A.ICS", "\t", "a.ics", "\t"},
      {"a.ics b.vcs\rc.ics", "A.ICS", "B.VCS", "a.ics", "b.vcs"},
      {std::string_view("a.ics\0 b.vcs", 12), "A.ICS", "calshift.DUM", "a.ics", "calshift.DUM"},
      {"a.ics \r", "A.ICS", "calshift.DUM", "a.ics", "calshift.DUM"},
      {"Cal.Ics OUT.vcs", "CAL.ICS", "OUT.VCS", "Cal.Ics", "OUT.vcs"},
      {"\x84.ics", "\x84.ICS", "calshift.DUM", "\x84.ics", "calshift.DUM"},
  };
  for (const auto& c : cases) {
    FakeHost host;
    Runtime rt(host);
    rt.console.ConsoleInit();
    CommandNames names(rt.pool);
    ASSERT_TRUE(ParseCommandLine({rt.poll, rt.console, rt.text}, c.tail, names)) << Escaped(c.tail);
    EXPECT_EQ(Escaped(names.InputName.view()), Escaped(c.input)) << Escaped(c.tail);
    EXPECT_EQ(Escaped(names.OutputName.view()), Escaped(c.output)) << Escaped(c.tail);
    EXPECT_EQ(host.standard_output(), "") << Escaped(c.tail);

    EXPECT_EQ(Escaped(names.typed_input), Escaped(c.typed_input)) << Escaped(c.tail);
    EXPECT_EQ(Escaped(names.typed_output), Escaped(c.typed_output)) << Escaped(c.tail);
    // The same names but for the case of a to z.
    EXPECT_EQ(Capitals(names.typed_input), names.InputName.view()) << Escaped(c.tail);
    if (c.output != DEFAULT_OUTPUT_NAME) {
      EXPECT_EQ(Capitals(names.typed_output), names.OutputName.view()) << Escaped(c.tail);
    }
  }
}

TEST(CommandLineTest, AnEmptyTailPrintsTheUsage) {
  const std::string usage =
      "CALSHIFT inputfile [outputfile]\r\n"
      "If no outputfile is given, output file name is CALSHIFT.VCS\r\n"
      "If outputfile exist, program is stopping (also if CALSHIFT.VCS).\r\n"
      "Example: CALSHIFFT fileinput.ics fileoutput.vcs\r\n";
  const std::string_view cases[] = {
      "", " ", "   ", "\r", "  \r a.ics", std::string_view("\0a.ics", 6),
  };
  for (std::string_view tail : cases) {
    FakeHost host;
    Runtime rt(host);
    rt.console.ConsoleInit();
    CommandNames names(rt.pool);
    EXPECT_FALSE(ParseCommandLine({rt.poll, rt.console, rt.text}, tail, names)) << Escaped(tail);
    EXPECT_EQ(host.standard_output(), usage) << Escaped(tail);
    EXPECT_TRUE(names.InputName.empty()) << Escaped(tail);
    EXPECT_TRUE(names.OutputName.empty()) << Escaped(tail);
    EXPECT_EQ(rt.pool.temporaries(), 0) << Escaped(tail);
  }
}

}  // namespace
}  // namespace calshift
