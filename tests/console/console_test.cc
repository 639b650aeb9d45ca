// The console writer on the stream target (standard output redirected):
// where items start, how line ends and control bytes go out, the width.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_printers.h"
#include "tests/support/fake_host.h"
#include "console/console_internal.h"
#include "runtime/runtime.h"

namespace calshift {
namespace {

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// One write operation.
struct Item {
  enum Kind { Write, WriteLine, Number } kind;
  std::string text;
  float number = 0;
};

Item W(std::string text) { return {Item::Write, std::move(text)}; }
Item L(std::string text) { return {Item::WriteLine, std::move(text)}; }
Item N(float value) { return {Item::Number, "", value}; }

void Place(Console& console, const Item& item) {
  switch (item.kind) {
    case Item::Write:
      console.ConsoleWrite(std::string_view(item.text));
      break;
    case Item::WriteLine:
      console.ConsoleWriteLine(std::string_view(item.text));
      break;
    case Item::Number:
      console.ConsoleWriteNumber(Counter{item.number});
      break;
  }
}

std::vector<Item> Dots(int count) { return std::vector<Item>(static_cast<size_t>(count), W(".")); }

std::vector<Item> Then(std::vector<Item> items, const std::vector<Item>& more) {
  items.insert(items.end(), more.begin(), more.end());
  return items;
}

TEST(ConsoleTest, StreamTargetPlacesItemsByTheFitRule) {
  const struct {
    const char* what;
    std::vector<Item> items;
    std::string out;
    uint32_t column;  // StreamColumn afterwards
  } cases[] = {
      {"an item that fits exactly leaves the row full", {W(Repeat('x', 80))}, Repeat('x', 80), 81},
      {"the next item then starts a new row", {W(Repeat('x', 80)), W("y")},
       Repeat('x', 80) + "\r\ny", 2},
      {"an item that does not fit the rest of the row", {W(Repeat('a', 74)), W(Repeat('b', 7))},
       Repeat('a', 74) + "\r\n" + Repeat('b', 7), 8},
      {"an item that fits the rest exactly", {W(Repeat('a', 74)), W(Repeat('b', 6))},
       Repeat('a', 74) + Repeat('b', 6), 81},
      {"one byte too many for the row", {W(Repeat('x', 79)), W("ab")},
       Repeat('x', 79) + "\r\nab", 3},
      {"an item at column 1 gets no line end however long", {W(Repeat('x', 100))},
       Repeat('x', 100), 101},
      {"nor after a line end", {L("a"), W(Repeat('x', 200))}, "a\r\n" + Repeat('x', 200), 201},
      {"a line of 90 bytes at column 1", {L(Repeat('x', 90))}, Repeat('x', 90) + "\r\n", 1},
      {"an empty line at column 1", {L("")}, "\r\n", 1},
      {"an empty item at column 1", {W("")}, "", 1},
      {"an empty item inside a row", {W("abc"), W("")}, "abc", 4},
      {"an empty item on a full row", {W(Repeat('x', 80)), W("")}, Repeat('x', 80), 81},
      {"80 dots and the empty line make one row", Then(Dots(80), {L("")}),
       Repeat('.', 80) + "\r\n", 1},
      {"the 81st dot starts a new row", Then(Dots(81), {L("")}),
       Repeat('.', 80) + "\r\n.\r\n", 1},
      {"no dots leave a real empty row", {L(""), L("x")}, "\r\nx\r\n", 1},
      {"a NUL counts in the item's length", {W(Repeat('x', 77)), W(std::string("ab\0\0", 4))},
       Repeat('x', 77) + "\r\nab", 3},
      {"a tab counts as one byte of the item", {W(Repeat('x', 75)), W("\tab"), W("c")},
       Repeat('x', 75) + "\tab\r\nc", 2},
      {"ten tabs fill the row", {W(Repeat('\t', 10)), W("x")}, Repeat('\t', 10) + "\r\nx", 2},
      {"a vertical tab starts the column again", {W(Repeat('x', 60) + "\v"), W(Repeat('y', 70))},
       Repeat('x', 60) + "\v" + Repeat('y', 70), 71},
      {"a form feed starts the column again", {W(Repeat('x', 60) + "\f"), W(Repeat('y', 70))},
       Repeat('x', 60) + "\f" + Repeat('y', 70), 71},
      {"a carriage return inside an item ends the line",
       {W(Repeat('x', 60) + "\r"), W(Repeat('y', 70))},
       Repeat('x', 60) + "\r\n" + Repeat('y', 70), 71},
  };
  for (const auto& c : cases) {
    FakeHost host;
    Runtime rt(host);
    Console& console = rt.console;
    console.ConsoleInit();
    ASSERT_EQ(console.target(), ConsoleTarget::Stream) << c.what;
    for (const Item& item : c.items) Place(console, item);
    EXPECT_EQ(Escaped(host.standard_output()), Escaped(c.out)) << c.what;
    EXPECT_EQ(ConsoleInternal::Cursor(console).stream_column, c.column) << c.what;
  }
}

TEST(ConsoleTest, StreamTargetTranslatesLineEndsAndDropsNul) {
  const struct {
    std::string text;
    std::string out;
    uint32_t column;
  } cases[] = {
      {"a\rb", "a\r\nb", 2},
      {"a\nb", "a\r\nb", 2},
      {"a\r\nb", "a\r\n\r\nb", 2},
      {"abc\r", "abc\r\n", 1},
      {std::string("a\0b", 3), "ab", 3},
      {std::string("\0", 1), "", 1},
      {"\t", "\t", 9},
      {"a\tb", "a\tb", 10},
      {"123456\t", "123456\t", 9},
      {"1234567\t", "1234567\t", 17},
      {"12345678\t", "12345678\t", 17},
      {"123456789012345\t", "123456789012345\t", 25},
      {"\t\t", "\t\t", 17},
      {"abc\v", "abc\v", 1},
      {"abc\fd", "abc\fd", 2},
      {"\x07\x08\x1b\x1c\x1f\x7f\x84\xef\xff", "\x07\x08\x1b\x1c\x1f\x7f\x84\xef\xff", 10},
  };
  for (const auto& c : cases) {
    FakeHost host;
    Runtime rt(host);
    Console& console = rt.console;
    console.ConsoleInit();
    console.ConsoleWrite(std::string_view(c.text));
    EXPECT_EQ(Escaped(host.standard_output()), Escaped(c.out)) << Escaped(c.text);
    EXPECT_EQ(ConsoleInternal::Cursor(console).stream_column, c.column) << Escaped(c.text);
  }
}

TEST(ConsoleTest, WidthIsFortyOnlyOnAFortyColumnTerminal) {
  const std::string one_row = " 3 entries with 57 lines ( 12  converted)\r\n";
  const std::string two_rows = " 3 entries with 57 lines ( 12 \r\n converted)\r\n";
  const struct {
    int columns;
    int width;
    std::string out;
  } cases[] = {
      {40, 40, two_rows}, {0, 80, one_row},  {39, 80, one_row},
      {41, 80, one_row},  {80, 80, one_row}, {132, 80, one_row},
  };
  for (const auto& c : cases) {
    FakeHost host;
    host.set_terminal_columns(c.columns);
    Runtime rt(host);
    Console& console = rt.console;
    console.ConsoleInit();
    EXPECT_EQ(console.width(), c.width) << c.columns << " columns";
    for (const Item& item :
         {N(3), W("entries with"), N(57), W("lines ("), N(12), L(" converted)")}) {
      Place(console, item);
    }
    EXPECT_EQ(Escaped(host.standard_output()), Escaped(c.out)) << c.columns << " columns";
  }
  // At width 40 a row holds 40 bytes exactly.
  FakeHost host;
  host.set_terminal_columns(40);
  Runtime rt(host);
  Console& console = rt.console;
  console.ConsoleInit();
  for (const Item& item : Then(Dots(41), {L("")})) Place(console, item);
  EXPECT_EQ(host.standard_output(), Repeat('.', 40) + "\r\n.\r\n");
}

TEST(ConsoleTest, ANumberIsPlacedAsOneItem) {
  const struct {
    size_t before;  // bytes on the row already
    float value;
    std::string out;
  } cases[] = {
      {0, 12, " 12 "},
      {76, 12, Repeat('x', 76) + " 12 "},
      {77, 12, Repeat('x', 77) + "\r\n 12 "},
      {78, -1, Repeat('x', 78) + "\r\n-1 "},
      {77, -1, Repeat('x', 77) + "-1 "},
      {74, 10000000, Repeat('x', 74) + "\r\n 1E+07 "},
      {73, 10000000, Repeat('x', 73) + " 1E+07 "},
  };
  for (const auto& c : cases) {
    FakeHost host;
    Runtime rt(host);
    Console& console = rt.console;
    console.ConsoleInit();
    if (c.before > 0) console.ConsoleWrite(std::string_view(Repeat('x', c.before)));
    console.ConsoleWriteNumber(Counter{c.value});
    EXPECT_EQ(host.standard_output(), c.out) << c.value << " after " << c.before;
  }
}

TEST(ConsoleTest, MarkLineEndMovesTheCursorOnly) {
  const struct {
    int row;
    int column;
    int row_after;
  } cases[] = {
      {1, 1, 2}, {10, 30, 11}, {23, 81, 24}, {24, 5, 24}, {24, 1, 24},
  };
  for (const auto& c : cases) {
    FakeHost host;
    Runtime rt(host);
    Console& console = rt.console;
    console.ConsoleInit();
    console.ConsoleWrite("abc");
    ConsoleCursor at = ConsoleInternal::Cursor(console);
    at.row = c.row;
    at.column = c.column;
    ConsoleInternal::SetCursor(console, at);
    rt.delivery.MarkLineEnd();
    EXPECT_EQ(ConsoleInternal::Cursor(console).row, c.row_after) << "row " << c.row;
    EXPECT_EQ(ConsoleInternal::Cursor(console).column, 1) << "row " << c.row;
    EXPECT_EQ(ConsoleInternal::Cursor(console).stream_column, 4u) << "row " << c.row;
    EXPECT_EQ(host.standard_output(), "abc") << "row " << c.row;
  }
}

}  // namespace
}  // namespace calshift
