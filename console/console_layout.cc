#include "console/console_layout.h"

#include <algorithm>

#include "run/cp850_glyphs.h"

namespace calshift {
namespace {

constexpr char BELL = 0x07;
constexpr char CR_LF[] = "\r\n";
constexpr char CURSOR_HOME[] = "\x1b[H";
constexpr char CURSOR_UP[] = "\x1b[A";
constexpr char CURSOR_DOWN[] = "\x1b[B";
constexpr char CLEAR_ROW[] = "\x1b[2K";

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

// One item's layout, on the cursor it moves.
class Layout {
 public:
  Layout(ConsoleCursor cursor, const LayoutRules& rules, std::string* out, std::string* echo)
      : c_(cursor), rules_(rules), out_(*out), echo_(*echo) {}

  ConsoleCursor cursor() const { return c_; }

  void Item(std::string_view bytes) {
    if (rules_.target == ConsoleTarget::Screen) {
      const int length = static_cast<int>(bytes.size());
      if (c_.column > 1 && (c_.column - 1) + length > rules_.width) ScreenLineEnd();
      for (char byte : bytes) ScreenByte(static_cast<uint8_t>(byte));
      return;
    }
    const auto length = static_cast<uint32_t>(bytes.size());
    const auto width = static_cast<uint32_t>(rules_.width);
    if (c_.stream_column > 1 && (c_.stream_column - 1) + length > width) StreamLineEnd();
    for (char byte : bytes) StreamByte(byte);
  }

  void LineEnd() {
    if (rules_.target == ConsoleTarget::Screen) {
      ScreenLineEnd();
    } else {
      StreamLineEnd();
    }
  }

 private:
  void StreamLineEnd() {
    out_ += CR_LF;
    c_.stream_column = 1;
  }

  void StreamByte(char byte) {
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
        c_.stream_column = 1;
        return;
      case '\t':
        out_ += byte;
        c_.stream_column = TAB_STOP * ((c_.stream_column + TAB_STOP) / TAB_STOP) + 1;
        return;
      default:
        out_ += byte;
        ++c_.stream_column;
        return;
    }
  }

  void Echo(std::string_view bytes) {
    if (rules_.echo) echo_ += bytes;
  }

  // A line end of the writer; the terminal scrolls by itself at its bottom.
  void ScreenLineEnd() {
    out_ += CR_LF;
    c_.column = 1;
    if (c_.row < WINDOW_LAST_ROW) ++c_.row;
    Echo(CR_LF);
  }

  void ScreenPrintable(uint8_t byte) {
    if (c_.column == rules_.width + 1) {
      // The deferred wrap: the printer never sees this break.
      out_ += CR_LF;
      c_.column = 1;
      if (c_.row < WINDOW_LAST_ROW) ++c_.row;
    }
    if (rules_.glyphs && (byte < 0x20 || byte >= 0x7F)) {
      AppendGlyphUtf8(out_, byte);
    } else {
      out_ += static_cast<char>(byte);
    }
    ++c_.column;
    const char raw = static_cast<char>(byte);
    Echo(std::string_view(&raw, 1));
  }

  // Moves the terminal's cursor from the row to `row` (the column stays)
  // and, when `column` is given, to that column.
  void ScreenMoveCursor(int row, int column) {
    for (; c_.row > row; --c_.row) out_ += CURSOR_UP;
    for (; c_.row < row; ++c_.row) out_ += CURSOR_DOWN;
    if (column == 0) return;
    c_.column = column;
    out_ += "\x1b[";
    AppendNumber(out_, c_.column);
    out_ += 'G';
  }

  void ScreenHome() {
    out_ += CURSOR_HOME;
    c_.row = 1;
    c_.column = 1;
  }

  void ScreenByte(uint8_t byte) {
    const int width = rules_.width;
    switch (byte) {
      case 0x07:
        out_ += BELL;
        break;
      case 0x09:
        do {
          ScreenPrintable(' ');
        } while ((c_.column - 1) % TAB_STOP != 0);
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
        if (c_.column < width) {
          ScreenMoveCursor(c_.row, c_.column + 1);
        } else if (c_.row < WINDOW_LAST_ROW) {
          ScreenMoveCursor(c_.row + 1, 1);
        }
        break;
      case 0x1D:
        if (c_.column > 1) {
          ScreenMoveCursor(c_.row, std::min(c_.column - 1, width));
        } else if (c_.row > 1) {
          ScreenMoveCursor(c_.row - 1, width);
        }
        break;
      case 0x1E:
        if (c_.row > 1) ScreenMoveCursor(c_.row - 1, 0);
        break;
      case 0x1F:
        if (c_.row < WINDOW_LAST_ROW) ScreenMoveCursor(c_.row + 1, 0);
        break;
      default:
        ScreenPrintable(byte);
        return;
    }
    // The bell and the cursor controls reach the printer as they are.
    const char raw = static_cast<char>(byte);
    Echo(std::string_view(&raw, 1));
  }

  ConsoleCursor c_;
  const LayoutRules& rules_;
  std::string& out_;
  std::string& echo_;
};

}  // namespace

ConsoleCursor LayOutAnyItem(ConsoleCursor cursor, const LayoutRules& rules,
                            std::string_view item, bool line_end, std::string* out,
                            std::string* echo) {
  Layout layout(cursor, rules, out, echo);
  layout.Item(item);
  if (line_end) layout.LineEnd();
  return layout.cursor();
}

}  // namespace calshift
