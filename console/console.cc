#include "console/console.h"

#include <algorithm>
#include <optional>

#include "run/channel_failures.h"
#include "host/host.h"
#include "text/ascii.h"
#include "text/number_text.h"

namespace calshift {
namespace {

constexpr int NARROW_WIDTH = 40;
constexpr int NORMAL_WIDTH = 80;

// The locale's character set, as the C library would choose it: the first
// of LC_ALL, LC_CTYPE and LANG that is set and not empty.
bool LocaleIsUtf8(ConsoleHost& host) {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::optional<std::string> value = host.Environment(variable);
    if (!value || value->empty()) continue;
    const size_t dot = value->find('.');
    if (dot == std::string::npos) return false;
    std::string codeset = value->substr(dot + 1, value->find('@', dot) - dot - 1);
    codeset.erase(std::remove(codeset.begin(), codeset.end(), '-'), codeset.end());
    return EqualIgnoringAsciiCase(codeset, "utf8");
  }
  return false;
}

}  // namespace

void Console::ConsoleInit() {
  StdoutIsConsole = host_.StandardOutputIsTerminal();
  StdinIsConsole = host_.StandardInputIsTerminal();
  Target = StdoutIsConsole ? ConsoleTarget::Screen : ConsoleTarget::Stream;
  Width = host_.TerminalColumns() == NARROW_WIDTH ? NARROW_WIDTH : NORMAL_WIDTH;
  ConsoleCursor cursor;
  PrinterEcho = false;
  ScrollPending = false;
  shows_glyphs_ = false;
  if (Target == ConsoleTarget::Screen) {
    shows_glyphs_ = LocaleIsUtf8(host_);
    if (std::optional<CursorPosition> at = host_.AskCursorPosition()) {
      cursor.row = std::clamp(at->row, 1, WINDOW_LAST_ROW);
      cursor.column = std::clamp(at->column, 1, Width + 1);
    }
  }
  rules_ = {Target, Width, shows_glyphs_, false};
  delivery_.ConsoleStarted(cursor, shows_glyphs_);
}

void Console::ConsoleWrite(TextArg&& text) {
  Place(text.Bytes(), false);
  text.Consume();
  FinishOperation();
}

void Console::ConsoleWriteLine(TextArg&& text) {
  Place(text.Bytes(), true);
  text.Consume();
  FinishOperation();
}

void Console::ConsoleWriteNumber(Counter value) {
  NumberTextBytes number = NumberText(value);
  Place(number.view(), false);
  FinishOperation();
}

void Console::Place(std::string_view item, bool line_end) {
  if (Target == ConsoleTarget::Screen && !cursor_hidden_) {
    host_.SetCursorVisible(false);
    cursor_hidden_ = true;
  }
  delivery_.TakeConsoleLaidOut([&](std::string* held, ConsoleCursor cursor) {
    return LayOutItem(cursor, rules_, item, line_end, held, &echo_);
  });
}

void Console::FinishOperation() {
  if (!echo_.empty()) SendEcho();
  run_.Check(delivery_.EndConsoleOperation());
}

void Console::Close() {
  // Every channel is closed by now: no output is due that could fail.
  (void)delivery_.BeforeWaiting();
  if (cursor_hidden_) {
    host_.SetCursorVisible(true);
    cursor_hidden_ = false;
  }
  if (printer_open_) {
    host_.ClosePrinter();
    printer_open_ = false;
  }
}

void Console::SendEcho() {
  std::string bytes;
  bytes.swap(echo_);
  HostAnswer answer = HostAnswer::Ok;
  if (!printer_open_) {
    answer = host_.OpenPrinter();
    printer_open_ = answer == HostAnswer::Ok;
  }
  if (answer == HostAnswer::Ok) answer = host_.WritePrinter(bytes);
  if (answer != HostAnswer::Ok) run_.RaiseRunError(EchoFailureNumber(answer));
}

}  // namespace calshift
