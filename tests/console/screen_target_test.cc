// The console writer on the screen target (standard output a terminal):
// its own cursor and the control bytes' edge rules, the glyphs, the cursor
// question and visibility, the printer echo.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/fake_host.h"
#include "tests/support/bench.h"
#include "tests/support/case_printers.h"
#include "console/console_internal.h"
#include "runtime/runtime.h"

namespace calshift {
namespace {

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// A console on a terminal whose cursor answers (row, column).
struct Screen {
  explicit Screen(int row = 1, int column = 1, int columns = 80)
      : Screen(CursorPosition{row, column}, columns) {}
  // No answer: the terminal does not answer the cursor question.
  Screen(std::optional<CursorPosition> answer, int columns) {
    host.set_standard_output_is_terminal(true);
    host.set_terminal_columns(columns);
    host.set_cursor_answer(answer);
    console.ConsoleInit();
  }
  FakeHost host;
  Runtime rt{host};
  Console& console = rt.console;
};

TEST(ScreenTarget, ControlBytesMoveTheWritersCursorByTheEdgeRules) {
  const struct {
    const char* what;
    int row, column;  // where the writer starts
    std::string text;
    int row_after, column_after;
    std::string out;  // what the terminal is sent
  } cases[] = {
      {"right", 5, 10, "\x1c", 5, 11, "\x1b[11G"},
      {"right from the last column", 5, 80, "\x1c", 6, 1, "\x1b[B\x1b[1G"},
      {"right from the last column of row 24", 24, 80, "\x1c", 24, 80, ""},
      {"left", 5, 10, "\x1d", 5, 9, "\x1b[9G"},
      {"left from column 1", 5, 1, "\x1d", 4, 80, "\x1b[A\x1b[80G"},
      {"left from column 1 of row 1", 1, 1, "\x1d", 1, 1, ""},
      {"up", 5, 10, "\x1e", 4, 10, "\x1b[A"},
      {"up on row 1", 1, 10, "\x1e", 1, 10, ""},
      {"down", 5, 10, "\x1f", 6, 10, "\x1b[B"},
      {"down on row 24", 24, 10, "\x1f", 24, 10, ""},
      {"home", 7, 33, "\x0b", 1, 1, "\x1b[H"},
      {"bell", 7, 33, "\x07", 7, 33, "\x07"},
      {"tab from column 1", 3, 1, "\t", 3, 9, Repeat(' ', 8)},
      {"tab from column 8", 3, 8, "\t", 3, 9, " "},
      {"tab from column 9", 3, 9, "\t", 3, 17, Repeat(' ', 8)},
      {"carriage return", 3, 9, "\r", 4, 1, "\r\n"},
      {"line feed on row 24", 24, 9, "\n", 24, 1, "\r\n"},
      {"printable", 3, 9, "ab", 3, 11, "ab"},
      {"a full row leaves the line end owed", 3, 1, Repeat('x', 80), 3, 81, Repeat('x', 80)},
      {"the next printable ends the row first", 3, 1, Repeat('x', 81), 4, 2,
       Repeat('x', 80) + "\r\nx"},
      {"a line end after a full row adds no row", 3, 1, Repeat('x', 80) + "\r", 4, 1,
       Repeat('x', 80) + "\r\n"},
      {"left from an owed line end", 3, 1, Repeat('x', 80) + "\x1d", 3, 80,
       Repeat('x', 80) + "\x1b[80G"},
  };
  for (const auto& c : cases) {
    Screen screen(c.row, c.column);
    screen.console.ConsoleWrite(std::string_view(c.text));
    EXPECT_EQ(Escaped(screen.host.standard_output()), Escaped(c.out)) << c.what;
    EXPECT_EQ(ConsoleInternal::Cursor(screen.console).row, c.row_after) << c.what;
    EXPECT_EQ(ConsoleInternal::Cursor(screen.console).column, c.column_after) << c.what;
  }
}

TEST(ScreenTarget, FormFeedClearsTheWindowRowByRow) {
  Screen screen(9, 9);
  screen.console.ConsoleWrite("\x0c");
  std::string expected;
  for (int row = 1; row <= 24; ++row) expected += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
  EXPECT_EQ(screen.host.standard_output(), expected + "\x1b[H");
  EXPECT_EQ(ConsoleInternal::Cursor(screen.console).row, 1);
  EXPECT_EQ(ConsoleInternal::Cursor(screen.console).column, 1);
}

TEST(ScreenTarget, ItemsArePlacedByTheFitRuleAtTheScreensWidth) {
  const struct {
    int columns;
    std::string first, second;
    std::string out;
  } cases[] = {
      {80, Repeat('a', 74), Repeat('b', 7), Repeat('a', 74) + "\r\n" + Repeat('b', 7)},
      {80, Repeat('a', 74), Repeat('b', 6), Repeat('a', 74) + Repeat('b', 6)},
      {40, Repeat('a', 34), Repeat('b', 7), Repeat('a', 34) + "\r\n" + Repeat('b', 7)},
      {132, Repeat('a', 74), Repeat('b', 7), Repeat('a', 74) + "\r\n" + Repeat('b', 7)},
      // A text longer than the row wraps on the screen, as one line.
      {80, "", Repeat('c', 90), Repeat('c', 80) + "\r\n" + Repeat('c', 10)},
  };
  for (const auto& c : cases) {
    Screen screen(1, 1, c.columns);
    screen.console.ConsoleWrite(std::string_view(c.first));
    screen.console.ConsoleWrite(std::string_view(c.second));
    EXPECT_EQ(screen.host.standard_output(), c.out) << c.columns << " columns";
  }
}

TEST(ScreenTarget, CodePage850GlyphsOnlyWhereTheLocaleIsUtf8) {
  const std::string bytes("\x84\x81\xef\x01\x1a\x7f\x00\x1b!", 9);
  const std::string glyphs =
      "ä"
      "ü"
      "´"
      "☺"
      "→"
      "⌂"
      " "
      "←"
      "!";
  const struct {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool glyphs;
  } cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {nullptr, "de_DE.UTF-8", "C", true},
      {"", "de_DE.UTF-8", "C", true},
      {"C", nullptr, "C.UTF-8", false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "de_DE.ISO-8859-1", false},
      {nullptr, nullptr, "UTF-8", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    FakeHost host;
    host.set_standard_output_is_terminal(true);
    if (c.lc_all) host.SetEnvironment("LC_ALL", c.lc_all);
    if (c.lc_ctype) host.SetEnvironment("LC_CTYPE", c.lc_ctype);
    if (c.lang) host.SetEnvironment("LANG", c.lang);
    Runtime rt(host);
    Console& console = rt.console;
    console.ConsoleInit();
    console.ConsoleWrite(std::string_view(bytes));
    const std::string what = std::string(c.lc_all ? c.lc_all : "-") + " " +
                             (c.lc_ctype ? c.lc_ctype : "-") + " " + (c.lang ? c.lang : "-");
    EXPECT_EQ(Escaped(host.standard_output()), Escaped(c.glyphs ? glyphs : bytes)) << what;
    EXPECT_EQ(ConsoleInternal::Cursor(console).column, 1 + 9) << what;
    // The reports go by the same rule; their line ends act.
    host.ClearStandardOutput();
    ASSERT_FALSE(rt.delivery.WriteReport("\r\nGer\x84t\r\n"));
    EXPECT_EQ(Escaped(host.standard_output()),
              Escaped(c.glyphs ? "\r\nGerät\r\n" : "\r\nGer\x84t\r\n"))
        << what;
  }
}

TEST(ScreenTarget, TheWriterStartsWhereTheTerminalsCursorIs) {
  const struct {
    std::optional<CursorPosition> answer;
    int columns;
    int row, column;
  } cases[] = {
      {CursorPosition{5, 1}, 80, 5, 1},   {CursorPosition{1, 17}, 80, 1, 17},
      {CursorPosition{25, 1}, 80, 24, 1}, {CursorPosition{50, 100}, 132, 24, 81},
      {CursorPosition{3, 41}, 40, 3, 41}, {std::nullopt, 80, 24, 1},
  };
  for (const auto& c : cases) {
    Screen screen(c.answer, c.columns);
    EXPECT_EQ(ConsoleInternal::Cursor(screen.console).row, c.row) << c.row << "," << c.column;
    EXPECT_EQ(ConsoleInternal::Cursor(screen.console).column, c.column) << c.row << "," << c.column;
    EXPECT_FALSE(ConsoleInternal::ScrollPending(screen.console));
  }
}

TEST(ScreenTarget, TheCursorIsHiddenFromTheFirstWriteAndShownAtTheEnd) {
  Screen screen;
  EXPECT_TRUE(screen.host.console_calls().empty());
  screen.console.ConsoleWriteLine("a");
  screen.console.ConsoleWriteLine("b");
  EXPECT_EQ(screen.host.console_calls(), std::vector<std::string>{"hide-cursor"});
  screen.console.Close();
  EXPECT_EQ(screen.host.console_calls(), (std::vector<std::string>{"hide-cursor", "show-cursor"}));
  // On the stream target the cursor is never touched.
  FakeHost host;
  Runtime rt(host);
  Console& console = rt.console;
  console.ConsoleInit();
  console.ConsoleWriteLine("a");
  console.Close();
  EXPECT_TRUE(host.console_calls().empty());
}

// The printer echo through a whole run state, so that its failures end the
// run with their numbers.
struct EchoRun {
  explicit EchoRun(bool terminal = true) {
    host.set_standard_output_is_terminal(terminal);
    host.set_cursor_answer(CursorPosition{1, 1});
  }
  FakeHost host;
  std::optional<Runtime> rt;
  Runtime& Start() {
    rt.emplace(host);
    rt->Start();
    rt->console.TogglePrinterEcho();
    return *rt;
  }
};

TEST(ScreenTarget, PrinterEchoGetsTheBytesAndTheWritersLineEnds) {
  EchoRun run;
  run.host.AddPrinter();
  Runtime& rt = run.Start();
  rt.console.ConsoleWrite(std::string_view(Repeat('x', 81)));  // the row's own break: not printed
  rt.console.ConsoleWriteLine("\tb");
  rt.console.ConsoleWrite("\x84");
  EXPECT_EQ(Escaped(run.host.printer_output()), Escaped(Repeat('x', 81) + "       b\r\n\x84"));
  // Switched off, nothing more reaches the printer.
  rt.console.TogglePrinterEcho();
  rt.console.ConsoleWriteLine("c");
  EXPECT_EQ(Escaped(run.host.printer_output()), Escaped(Repeat('x', 81) + "       b\r\n\x84"));
  rt.Finish();
  EXPECT_EQ(run.host.console_calls().back(), "close-printer");
}

TEST(ScreenTarget, PrinterEchoOnTheStreamTargetPrintsNothing) {
  EchoRun run(/*terminal=*/false);
  Runtime& rt = run.Start();
  rt.console.ConsoleWriteLine("abc");
  EXPECT_EQ(run.host.standard_output(), "abc\r\n");
  EXPECT_TRUE(run.host.console_calls().empty());
}

TEST(ScreenTarget, PrinterEchoFailuresEndTheRun) {
  const struct {
    const char* what;
    bool present;
    HostAnswer refusal;
    int error;
  } cases[] = {
      {"no printer", false, HostAnswer::Ok, 68},
      {"a refused byte", true, HostAnswer::OtherRefusal, 68},
      {"out of paper", true, HostAnswer::OutOfPaper, 27},
      {"off line", true, HostAnswer::DeviceNotReady, 24},
      {"write fault", true, HostAnswer::WriteFault, 25},
      {"any other hardware failure", true, HostAnswer::HardwareOther, 57},
  };
  for (const auto& c : cases) {
    EchoRun run;
    if (c.present) run.host.AddPrinter(2, c.refusal);
    Runtime& rt = run.Start();
    EXPECT_EQ(RunErrorOf(rt, [&] { rt.console.ConsoleWrite("abc"); }), c.error) << c.what;
    // The bytes the screen got are shown before the report.
    EXPECT_EQ(run.host.standard_output().substr(0, 5), "abc\r\n") << c.what;
  }
}

}  // namespace
}  // namespace calshift
