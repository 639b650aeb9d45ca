// Where the console writer puts an item: a function from the cursor, the
// width and the item's bytes to the cursor after it and the bytes the
// terminal (and the printer of the echo) is sent. It reaches no host.
//
// Both targets place an item by the fit rule: an item of L bytes that
// starts at column P > 1 with (P - 1) + L > W is preceded by a line end.
//   - Stream: the bytes go as they are, CR and LF each as CR LF, NUL
//     dropped; the column follows them (a tab to the next of 9, 17, ...;
//     0x0B, 0x0C, CR and LF to 1). Nothing wraps.
//   - Screen: the writer's own row and column decide every effect. A
//     printable byte at column W + 1 first ends the row (the deferred
//     wrap); the control bytes act by the PC screen's edge rules (bell, tab
//     stops every TAB_STOP columns, line ends, home, clear, the four cursor
//     moves) and the terminal is told where the cursor goes with ANSI/VT100
//     sequences. The bytes 0x00 to 0x1F and 0x7F to 0xFF show as their code
//     page 850 glyphs when the terminal shows UTF-8. With the echo on, the
//     printer gets every byte taken and each line end of the writer as CR
//     LF, but not the breaks of a full row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run/delivery.h"

namespace calshift {

enum class ConsoleTarget : uint8_t { Screen, Stream };

inline constexpr int TAB_STOP = 8;

struct LayoutRules {
  ConsoleTarget target = ConsoleTarget::Stream;
  int width = 80;
  bool glyphs = false;  // the terminal shows UTF-8 (screen only)
  bool echo = false;    // the printer echo is on (screen only)
};

// Any item, out of line.
ConsoleCursor LayOutAnyItem(ConsoleCursor cursor, const LayoutRules& rules, std::string_view item,
                            bool line_end, std::string* out, std::string* echo);

// Places `item`, then with `line_end` a line end of the writer. Appends the
// terminal's bytes to *out and the printer's to *echo; returns the cursor
// after them. The common items, inline: on the stream target, with no line
// end after it and no byte that the stream treats specially, each byte a
// column; on the screen, one printable ASCII byte without the echo (a
// progress dot either way).
[[gnu::always_inline]] inline ConsoleCursor LayOutItem(ConsoleCursor cursor,
                                                       const LayoutRules& rules,
                                                       std::string_view item, bool line_end,
                                                       std::string* out, std::string* echo) {
  if (rules.target != ConsoleTarget::Stream || line_end) {
    // A printable ASCII byte on the screen without the echo (a progress
    // dot): the fit rule's line end at the row's end, then the byte.
    if (rules.target == ConsoleTarget::Screen && !line_end && !rules.echo && item.size() == 1 &&
        item[0] >= 0x20 && item[0] <= 0x7E) {
      if (cursor.column > 1 && cursor.column > rules.width) {
        *out += "\r\n";
        cursor.column = 1;
        if (cursor.row < WINDOW_LAST_ROW) ++cursor.row;
      }
      out->push_back(item[0]);
      ++cursor.column;
      return cursor;
    }
    return LayOutAnyItem(cursor, rules, item, line_end, out, echo);
  }
  for (char byte : item) {
    if (byte == '\r' || byte == '\n' || byte == '\0' || byte == '\v' || byte == '\f' ||
        byte == '\t') {
      return LayOutAnyItem(cursor, rules, item, line_end, out, echo);
    }
  }
  const auto length = static_cast<uint32_t>(item.size());
  if (cursor.stream_column > 1 &&
      (cursor.stream_column - 1) + length > static_cast<uint32_t>(rules.width)) {
    *out += "\r\n";
    cursor.stream_column = 1;
  }
  if (length == 1) {
    out->push_back(item[0]);
  } else {
    out->append(item.data(), item.size());
  }
  cursor.stream_column += length;
  return cursor;
}

}  // namespace calshift
