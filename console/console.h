// The console writer: the only way the program shows anything to the user.
//
// One Console exists per run. ConsoleInit chooses the target once:
//   - Screen, when standard output is a terminal. The writer keeps its own
//     cursor (rows 1 to WINDOW_LAST_ROW, columns 1 to W, W + 1 for a full
//     row whose line end is still owed), writes its own line break at W so
//     that a wider terminal never wraps differently, and acts on the
//     control bytes with the PC screen's edge rules. Bytes are shown as
//     their code page 850 glyphs on a terminal whose locale is UTF-8, and
//     as they are on any other. The cursor is hidden from the first write
//     on and shown again by Close.
//   - Stream, when it is a file, a pipe or another device. Bytes go to
//     standard output as they come, with CR LF as the line end.
// Both targets place items by the same fit rule against the line width W
// (80, or 40 on a terminal exactly 40 columns wide at start): an item that
// does not fit the rest of the row starts on a new one, unless it starts
// at column 1. Writes to standard output are not checked: a failed write
// loses bytes and the run goes on.
//
// Each operation's bytes and the cursor after them go to the run's
// Delivery (run/delivery.h), which delivers them or holds them back
// for a moment, and keeps the cursor with them: the writer's cursor is the
// one Delivery holds, so a report's line ends and a rollback move it too.
// Where an item goes is console_layout.h's pure function.
//
// The run-end reports do not pass through the writer; they go out through
// Delivery by the same glyph rule.
//
// Printer echo: while PrinterEcho is on, on the screen target only, every
// byte the screen writer takes also goes to the first printer, a line end
// as CR LF; the breaks of a full row do not. No printer, or one that
// refuses a byte, ends the run through RunState.
#pragma once

#include <cstdint>
#include <string>

#include "console/console_layout.h"
#include "run/delivery.h"
#include "run/run_state.h"
#include "text/counter.h"
#include "text/text_value.h"

namespace calshift {

class ConsoleHost;

class Console {
 public:
  // `host`, `delivery` and `run` must outlive this Console.
  Console(ConsoleHost& host, Delivery& delivery, RunState& run)
      : host_(host), delivery_(delivery), run_(run) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Chooses the target and the width, and on the screen target asks the
  // terminal for its cursor; called once, before any output.
  void ConsoleInit();

  // Each places the text as one item; an intermediate result is released
  // once it has been written. The operand goes by reference, like every
  // operand of an operation that is not inline.
  void ConsoleWrite(TextArg&& text);
  void ConsoleWriteLine(TextArg&& text);
  void ConsoleWriteNumber(Counter value);

  // The end of the run: delivers, shows a cursor the writer hid, lets the
  // printer go.
  void Close();

  ConsoleTarget target() const { return Target; }
  int width() const { return Width; }
  bool stdin_is_console() const { return StdinIsConsole; }
  bool stdout_is_console() const { return StdoutIsConsole; }
  void TogglePrinterEcho() {
    PrinterEcho = !PrinterEcho;
    rules_.echo = PrinterEcho && Target == ConsoleTarget::Screen;
  }

 private:
  friend struct ConsoleInternal;

  // One operation: the item, a line end after it when asked.
  void Place(std::string_view item, bool line_end);
  // The end of every write operation: the echo goes out, and the bytes are
  // delivered or held by the hold policy.
  void FinishOperation();
  void SendEcho();

  ConsoleHost& host_;
  Delivery& delivery_;
  RunState& run_;
  // The fields of the writer, named as the design names them. Its row and
  // columns are Delivery's (console_cursor()).
  ConsoleTarget Target = ConsoleTarget::Stream;
  int Width = 80;
  bool PrinterEcho = false;
  // Never set on a terminal, whose own scrolling stands in for the
  // window's: a cursor below the window starts on its last row.
  bool ScrollPending = false;
  bool StdinIsConsole = false;
  bool StdoutIsConsole = false;
  bool shows_glyphs_ = false;   // the terminal's locale is UTF-8
  bool cursor_hidden_ = false;
  bool printer_open_ = false;
  LayoutRules rules_;           // the layout by the fields above
  std::string echo_;            // the operation's bytes for the printer
};

}  // namespace calshift
