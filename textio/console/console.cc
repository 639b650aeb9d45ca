/*
 * Places text on the line, gathers the resulting bytes in out_ and passes them to the host. A
 * write operation runs through PlaceItem, which branches on Target, and ends in FinishOperation,
 * which sends the printer echo and then delivers or holds the rest. ConsoleInit has to run before
 * the first write because it sets the target, width and cursor the others rely on. Reports skip
 * the placing but empty out_ first, so the order of the output is kept.
 */
#include "textio/console/console.h"

#include <algorithm>
#include <optional>

#include "textio/files/channel_failures.h"
#include "textio/host/host.h"
#include "textio/text/ascii.h"
#include "textio/text/number_text.h"

namespace calshift {
namespace {

constexpr int NARROW_WIDTH = 40;
constexpr int NORMAL_WIDTH = 80;

// The locale's character set, as the C library would choose it: the first
// of LC_ALL, LC_CTYPE and LANG that is set and not empty.
bool LocaleIsUtf8(ConsoleHost& host) {
  // The first variable with a value decides alone: if it names no character set the answer is no,
  // even when a later one says UTF-8.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::optional<std::string> value = host.Environment(variable);
    if (!value || value->empty()) continue;
    const size_t dot = value->find('.');
    if (dot == std::string::npos) return false;
    // In "de_DE.UTF-8@euro" the dot is at 5 and the @ at 11, so five bytes are taken, and without
    // the hyphen they read "UTF8". With no @ the length becomes huge and substr stops at the end.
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
  // The position assumed if the terminal does not answer the cursor request below.
  Row = WINDOW_LAST_ROW;
  Column = 1;
  StreamColumn = 1;
  PrinterEcho = false;
  ScrollPending = false;
  shows_glyphs_ = false;
  if (Target != ConsoleTarget::Screen) return;
  shows_glyphs_ = LocaleIsUtf8(host_);
  if (std::optional<CursorPosition> at = host_.AskCursorPosition()) {
    Row = std::clamp(at->row, 1, WINDOW_LAST_ROW);
    // Width + 1 is allowed, as it stands for a full row.
    Column = std::clamp(at->column, 1, Width + 1);
  }
}

void Console::ConsoleWrite(TextArg&& text) {
  PlaceItem(text.Bytes());
  // Only now, since the bytes just placed belong to the operand.
  text.Consume();
  FinishOperation();
}

void Console::ConsoleWriteLine(TextArg&& text) {
  PlaceItem(text.Bytes());
  text.Consume();
  WriteLineEnd();
  FinishOperation();
}

void Console::ConsoleWriteNumber(Counter value) {
  NumberTextBytes number = NumberText(value);
  PlaceItem(number.view());
  FinishOperation();
}

void Console::MarkLineEnd() {
  Column = 1;
  if (Row < WINDOW_LAST_ROW) ++Row;
}

void Console::WriteReport(std::string_view bytes) {
  Deliver();
  if (!shows_glyphs_) {
    host_.WriteStandardOutput(bytes);
    return;
  }
  // The reports' own control bytes (their line ends) act as they are.
  std::string shown;
  for (char byte : bytes) {
    const uint8_t code = static_cast<uint8_t>(byte);
    if (code < 0x20) {
      shown += byte;
    } else {
      AppendShown(shown, code);
    }
  }
  host_.WriteStandardOutput(shown);
}

void Console::Deliver() {
  // Cleared even when nothing is waiting, so the next held bytes start their own time limit.
  holding_ = false;
  if (out_.empty()) return;
  if (gate_ != nullptr) gate_->CommitOutput();
  host_.WriteStandardOutput(out_);
  out_.clear();
}

void Console::Close() {
  Deliver();
  // The flags make a second Close do nothing more.
  if (cursor_hidden_) {
    host_.SetCursorVisible(true);
    cursor_hidden_ = false;
  }
  if (printer_open_) {
    host_.ClosePrinter();
    printer_open_ = false;
  }
}

void Console::PlaceItem(std::string_view bytes) {
  if (Target == ConsoleTarget::Screen) {
    ScreenItem(bytes);
    return;
  }
  uint32_t length = static_cast<uint32_t>(bytes.size());
  uint32_t width = static_cast<uint32_t>(Width);
  // At width 80 and column 75, 74 columns are taken: an item of 6 bytes fits, one of 7 starts a
  // new line.
  if (StreamColumn > 1 && (StreamColumn - 1) + length > width) StreamLineEnd();
  for (char byte : bytes) StreamByte(byte);
}

void Console::WriteLineEnd() {
  if (Target == ConsoleTarget::Screen) {
    ScreenLineEnd();
  } else {
    StreamLineEnd();
  }
}

void Console::StreamLineEnd() {
  out_ += "\r\n";
  StreamColumn = 1;
}

void Console::StreamByte(char byte) {
  switch (byte) {
    case '\r':
    case '\n':
      StreamLineEnd();
      return;
    case '\0':
      return;
    case '\v':
    case '\f':
      out_ += byte;
      StreamColumn = 1;
      return;
    case '\t':
      out_ += byte;
      StreamColumn = TAB_STOP * ((StreamColumn + TAB_STOP) / TAB_STOP) + 1;
      return;
    default:
      out_ += byte;
      ++StreamColumn;
      return;
  }
}

void Console::FinishOperation() {
  if (!echo_.empty()) SendEcho();
  if (out_.empty()) return;
  if (gate_ == nullptr) {
    Deliver();
    return;
  }
  if (!holding_) {
    if (!gate_->MayHoldBack()) {
      Deliver();
      return;
    }
    holding_ = true;
    // The limit runs from the first operation held, not from the latest.
    held_since_ = Clock::now();
    operations_held_ = 0;
    return;
  }
  // The clock is read every few operations only (a progress dot costs less
  // than a reading); the reads between input blocks check it as well.
  if (++operations_held_ % OPERATIONS_PER_CLOCK_READING != 0) return;
  if (Clock::now() - held_since_ >= HOLD_LIMIT) Deliver();
}

void Console::SendEcho() {
  std::string bytes;
  // Empties echo_ before the host is called, so a failure cannot leave these bytes to be sent
  // again.
  bytes.swap(echo_);
  HostAnswer answer = HostAnswer::Ok;
  if (!printer_open_) {
    answer = host_.OpenPrinter();
    printer_open_ = answer == HostAnswer::Ok;
  }
  if (answer == HostAnswer::Ok) answer = host_.WritePrinter(bytes);
  if (answer != HostAnswer::Ok && run_ != nullptr) {
    run_->RaiseRunError(EchoFailureNumber(answer));
  }
}

}  // namespace calshift
