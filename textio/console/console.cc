#include "textio/console/console.h"

#include "textio/host/host.h"
#include "textio/text/number_text.h"

namespace calshift {
namespace {
constexpr int NARROW_WIDTH = 40;
constexpr int NORMAL_WIDTH = 80;
}  // namespace

void Console::ConsoleInit() {
  StdoutIsConsole = host_.StandardOutputIsTerminal();
  StdinIsConsole = host_.StandardInputIsTerminal();
  Target = StdoutIsConsole ? ConsoleTarget::Screen : ConsoleTarget::Stream;
  Width = host_.TerminalColumns() == NARROW_WIDTH ? NARROW_WIDTH : NORMAL_WIDTH;
  Row = WINDOW_LAST_ROW;
  Column = 1;
  StreamColumn = 1;
  PrinterEcho = false;
}

void Console::ConsoleWrite(TextArg text) {
  PlaceItem(text.Bytes());
  text.Consume();
  Flush();
}

void Console::ConsoleWriteLine(TextArg text) {
  PlaceItem(text.Bytes());
  text.Consume();
  StreamLineEnd();
  Flush();
}

void Console::ConsoleWriteNumber(Counter value) {
  NumberTextBytes number = NumberText(value);
  PlaceItem(number.view());
  Flush();
}

void Console::MarkLineEnd() {
  Column = 1;
  if (Row < WINDOW_LAST_ROW) ++Row;
}

// The screen writer draws on a terminal of its own rules; until it takes
// over, the screen target writes exactly as the stream does.
void Console::PlaceItem(std::string_view bytes) {
  uint32_t length = static_cast<uint32_t>(bytes.size());
  uint32_t width = static_cast<uint32_t>(Width);
  if (StreamColumn > 1 && (StreamColumn - 1) + length > width) StreamLineEnd();
  for (char byte : bytes) StreamByte(byte);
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

void Console::Flush() {
  if (out_.empty()) return;
  host_.WriteStandardOutput(out_);
  out_.clear();
}

}  // namespace calshift
