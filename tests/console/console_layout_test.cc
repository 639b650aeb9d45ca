// The console's layout as the pure function it is: cursor, width and bytes
// in, cursor and terminal (and printer) bytes out, at the edges of the fit
// rule, the wrap, the tab stops and the rows.
#include "console/console_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_printers.h"

namespace calshift {
namespace {

constexpr ConsoleTarget SCREEN = ConsoleTarget::Screen;
constexpr ConsoleTarget STREAM = ConsoleTarget::Stream;

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(ConsoleLayout, PlacesAnItemAtTheEdgesOfTheRules) {
  const struct {
    const char* what;
    LayoutRules rules;
    ConsoleCursor at;  // row, column, stream column
    std::string item;
    bool line_end;
    ConsoleCursor after;
    std::string out;
    std::string echo;
  } cases[] = {
      // The fit rule: (P - 1) + L > W starts a new row, unless P is 1.
      {"stream: fits to the last column",
       {STREAM, 80},
       {24, 1, 71},
       Repeat('x', 10),
       false,
       {24, 1, 81},
       Repeat('x', 10),
       ""},
      {"stream: one byte more starts a row",
       {STREAM, 80},
       {24, 1, 71},
       Repeat('x', 11),
       false,
       {24, 1, 12},
       "\r\n" + Repeat('x', 11),
       ""},
      {"stream: at column 1 never",
       {STREAM, 80},
       {24, 1, 1},
       Repeat('x', 90),
       false,
       {24, 1, 91},
       Repeat('x', 90),
       ""},
      {"stream: an empty item at a full row",
       {STREAM, 80},
       {24, 1, 81},
       "",
       false,
       {24, 1, 81},
       "",
       ""},
      {"stream: 40 columns",
       {STREAM, 40},
       {24, 1, 31},
       Repeat('x', 11),
       false,
       {24, 1, 12},
       "\r\n" + Repeat('x', 11),
       ""},
      {"screen: fits to the last column",
       {SCREEN, 80},
       {5, 71, 1},
       Repeat('x', 10),
       false,
       {5, 81, 1},
       Repeat('x', 10),
       ""},
      {"screen: one byte more starts a row",
       {SCREEN, 80},
       {5, 71, 1},
       Repeat('x', 11),
       false,
       {6, 12, 1},
       "\r\n" + Repeat('x', 11),
       ""},
      // The wrap: only the screen, deferred to the next printable byte.
      {"screen: a long item wraps at W",
       {SCREEN, 80},
       {5, 1, 1},
       Repeat('x', 90),
       false,
       {6, 11, 1},
       Repeat('x', 80) + "\r\n" + Repeat('x', 10),
       ""},
      {"screen: a line end at a full row adds no row",
       {SCREEN, 80},
       {5, 1, 1},
       Repeat('x', 80),
       true,
       {6, 1, 1},
       Repeat('x', 80) + "\r\n",
       ""},
      {"screen: the last row stays the last",
       {SCREEN, 80},
       {24, 80, 1},
       "ab",
       false,
       {24, 3, 1},
       "\r\nab",
       ""},
      // Tab stops every 8 columns.
      {"stream: tab from 1", {STREAM, 80}, {24, 1, 1}, "\t", false, {24, 1, 9}, "\t", ""},
      {"stream: tab from 9", {STREAM, 80}, {24, 1, 9}, "\t", false, {24, 1, 17}, "\t", ""},
      {"stream: tab from 16", {STREAM, 80}, {24, 1, 16}, "\t", false, {24, 1, 25}, "\t", ""},
      {"screen: tab from 8", {SCREEN, 80}, {3, 8, 1}, "\t", false, {3, 9, 1}, " ", ""},
      {"screen: tab from W ends at the full row",
       {SCREEN, 80},
       {3, 80, 1},
       "\t",
       false,
       {3, 81, 1},
       " ",
       ""},
      {"screen: tab at a full row starts the next",
       {SCREEN, 80},
       {3, 81, 1},
       "\t",
       false,
       {4, 9, 1},
       "\r\n" + Repeat(' ', 8),
       ""},
      // Row edges of the cursor controls.
      {"screen: right at W of row 24 stays",
       {SCREEN, 80},
       {24, 80, 1},
       "\x1c",
       false,
       {24, 80, 1},
       "",
       ""},
      {"screen: left at column 1 of row 1 stays",
       {SCREEN, 80},
       {1, 1, 1},
       "\x1d",
       false,
       {1, 1, 1},
       "",
       ""},
      {"screen: up on row 1 stays", {SCREEN, 40}, {1, 7, 1}, "\x1e", false, {1, 7, 1}, "", ""},
      {"screen: down on row 24 stays", {SCREEN, 40}, {24, 7, 1}, "\x1f", false, {24, 7, 1}, "", ""},
      {"screen: left from column 1 goes to W above",
       {SCREEN, 40},
       {9, 1, 1},
       "\x1d",
       false,
       {8, 40, 1},
       "\x1b[A\x1b[40G",
       ""},
      // Bytes: the stream's line ends and NUL, the screen's glyphs.
      {"stream: CR and LF each end a line",
       {STREAM, 80},
       {24, 1, 5},
       "a\rb\nc",
       false,
       {24, 1, 2},
       "a\r\nb\r\nc",
       ""},
      {"stream: NUL is dropped",
       {STREAM, 80},
       {24, 1, 5},
       std::string("a\0b", 3),
       false,
       {24, 1, 7},
       "ab",
       ""},
      {"screen: glyphs where UTF-8 shows",
       {SCREEN, 80, true},
       {3, 1, 1},
       "\x01\x84",
       false,
       {3, 3, 1},
       "\xe2\x98\xba\xc3\xa4",
       ""},
      {"screen: bytes as they are elsewhere",
       {SCREEN, 80, false},
       {3, 1, 1},
       "\x01\x84",
       false,
       {3, 3, 1},
       "\x01\x84",
       ""},
      // The printer echo: every byte taken and the writer's line ends, not
      // the breaks of a full row; nothing on the stream.
      {"screen: echo of the fit rule's and the item's line ends",
       {SCREEN, 80, false, true},
       {3, 80, 1},
       "ab",
       true,
       {5, 1, 1},
       "\r\nab\r\n",
       "\r\nab\r\n"},
      {"screen: no echo of a full row's break",
       {SCREEN, 80, false, true},
       {3, 1, 1},
       Repeat('x', 81),
       false,
       {4, 2, 1},
       Repeat('x', 80) + "\r\nx",
       Repeat('x', 81)},
      {"stream: no echo",
       {STREAM, 80, false, true},
       {24, 1, 1},
       "ab",
       true,
       {24, 1, 1},
       "ab\r\n",
       ""},
  };
  for (const auto& c : cases) {
    std::string out;
    std::string echo;
    const ConsoleCursor after = LayOutItem(c.at, c.rules, c.item, c.line_end, &out, &echo);
    EXPECT_EQ(Escaped(out), Escaped(c.out)) << c.what;
    EXPECT_EQ(Escaped(echo), Escaped(c.echo)) << c.what;
    EXPECT_EQ(after.row, c.after.row) << c.what;
    EXPECT_EQ(after.column, c.after.column) << c.what;
    EXPECT_EQ(after.stream_column, c.after.stream_column) << c.what;
  }
}

// The items placed inline must be placed as the general layout places
// them: one byte of every value, and two, at every row and column, on both
// targets, with and without the echo and the glyphs, with and without a
// line end after it.
TEST(ConsoleLayout, InlineItemsArePlacedAsAnyItem) {
  for (const ConsoleTarget target : {SCREEN, STREAM}) {
    for (const bool glyphs : {false, true}) {
      for (const bool echo_on : {false, true}) {
        const LayoutRules rules{target, 80, glyphs, echo_on};
        for (int value = 0; value < 256; ++value) {
          for (const std::string& item : {std::string(1, static_cast<char>(value)),
                                          std::string(2, static_cast<char>(value))}) {
            for (int row = 1; row <= WINDOW_LAST_ROW; ++row) {
              for (int column = 1; column <= 81; ++column) {
                for (const bool line_end : {false, true}) {
                  const ConsoleCursor at{row, column, static_cast<uint32_t>(column)};
                  std::string out, echo, any_out, any_echo;
                  const ConsoleCursor inline_after =
                      LayOutItem(at, rules, item, line_end, &out, &echo);
                  const ConsoleCursor any_after =
                      LayOutAnyItem(at, rules, item, line_end, &any_out, &any_echo);
                  ASSERT_EQ(out, any_out) << value << " at " << row << ":" << column;
                  ASSERT_EQ(echo, any_echo) << value << " at " << row << ":" << column;
                  ASSERT_EQ(inline_after.row, any_after.row) << value;
                  ASSERT_EQ(inline_after.column, any_after.column) << value;
                  ASSERT_EQ(inline_after.stream_column, any_after.stream_column) << value;
                }
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace calshift
