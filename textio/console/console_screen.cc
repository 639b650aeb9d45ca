// The screen target of the console writer, drawn on a terminal with
// ANSI/VT100 sequences. The writer's own row and column decide every
// effect; the terminal is only told where the cursor goes.
#include <algorithm>
#include <string>

#include "textio/console/console.h"
#include "textio/console/cp850_glyphs.h"
#include "textio/host/host.h"

namespace calshift {
namespace {

constexpr char BELL = 0x07;
constexpr char CR_LF[] = "\r\n";
constexpr char CURSOR_HOME[] = "\x1b[H";
constexpr char CURSOR_UP[] = "\x1b[A";
constexpr char CURSOR_DOWN[] = "\x1b[B";
constexpr char CLEAR_ROW[] = "\x1b[2K";

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

}  // namespace

void Console::ScreenItem(std::string_view bytes) {
  if (!cursor_hidden_) {
    host_.SetCursorVisible(false);
    cursor_hidden_ = true;
  }
  const int length = static_cast<int>(bytes.size());
  if (Column > 1 && (Column - 1) + length > Width) ScreenLineEnd();
  for (char byte : bytes) ScreenByte(static_cast<uint8_t>(byte));
}

// A line end of the writer; the terminal scrolls by itself at its bottom.
void Console::ScreenLineEnd() {
  out_ += CR_LF;
  Column = 1;
  if (Row < WINDOW_LAST_ROW) ++Row;
  Echo(CR_LF);
}

void Console::ScreenPrintable(uint8_t byte) {
  if (Column == Width + 1) {
    // The deferred wrap: the printer never sees this break.
    out_ += CR_LF;
    Column = 1;
    if (Row < WINDOW_LAST_ROW) ++Row;
  }
  AppendShown(out_, byte);
  ++Column;
  const char raw = static_cast<char>(byte);
  Echo(std::string_view(&raw, 1));
}

void Console::AppendShown(std::string& out, uint8_t byte) const {
  if (shows_glyphs_ && (byte < 0x20 || byte >= 0x7F)) {
    AppendGlyphUtf8(out, byte);
  } else {
    out += static_cast<char>(byte);
  }
}

// Moves the terminal's cursor from Row to `row` (the column stays) and,
// when `column` is given, to that column; both become the writer's.
void Console::ScreenMoveCursor(int row, int column) {
  for (; Row > row; --Row) out_ += CURSOR_UP;
  for (; Row < row; ++Row) out_ += CURSOR_DOWN;
  if (column == 0) return;
  Column = column;
  out_ += "\x1b[";
  AppendNumber(out_, Column);
  out_ += 'G';
}

void Console::ScreenByte(uint8_t byte) {
  switch (byte) {
    case 0x07:
      out_ += BELL;
      break;
    case 0x09:
      do {
        ScreenPrintable(' ');
      } while ((Column - 1) % TAB_STOP != 0);
      return;
    case 0x0A:
    case 0x0D:
      ScreenLineEnd();
      return;
    case 0x0B:
      ScreenHome();
      break;
    case 0x0C:
      for (int row = 1; row <= WINDOW_LAST_ROW; ++row) {
        out_ += "\x1b[";
        AppendNumber(out_, row);
        out_ += ";1H";
        out_ += CLEAR_ROW;
      }
      ScreenHome();
      break;
    case 0x1C:
      if (Column < Width) {
        ScreenMoveCursor(Row, Column + 1);
      } else if (Row < WINDOW_LAST_ROW) {
        ScreenMoveCursor(Row + 1, 1);
      }
      break;
    case 0x1D:
      if (Column > 1) {
        ScreenMoveCursor(Row, std::min(Column - 1, Width));
      } else if (Row > 1) {
        ScreenMoveCursor(Row - 1, Width);
      }
      break;
    case 0x1E:
      if (Row > 1) ScreenMoveCursor(Row - 1, 0);
      break;
    case 0x1F:
      if (Row < WINDOW_LAST_ROW) ScreenMoveCursor(Row + 1, 0);
      break;
    default:
      ScreenPrintable(byte);
      return;
  }
  // The bell and the cursor controls reach the printer as they are.
  const char raw = static_cast<char>(byte);
  Echo(std::string_view(&raw, 1));
}

void Console::ScreenHome() {
  out_ += CURSOR_HOME;
  Row = 1;
  Column = 1;
}

}  // namespace calshift
