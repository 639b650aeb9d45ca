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
// Delivery: with a DeliveryGate attached, the bytes of several operations
// may be gathered while the gate allows it, for at most HOLD_LIMIT; they
// are delivered at the first clock reading after that, taken every
// OPERATIONS_PER_CLOCK_READING operations and between input blocks
// (DeliverIfDue), and always by Deliver, which the reports, the pause and
// the end call.
// Without a gate every operation has delivered its bytes when it returns.
//
// The run-end reports do not pass through the writer; RunState hands them
// to WriteReport (as a ReportSink), which delivers what is held first and
// shows them by the same glyph rule, and tells about each line end of
// theirs with MarkLineEnd so that this writer's row stays true.
//
// Printer echo: while PrinterEcho is on, on the screen target only, every
// byte the screen writer takes also goes to the first printer, a line end
// as CR LF; the breaks of a full row do not. No printer, or one that
// refuses a byte, ends the run through the attached RunState.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "textio/console/delivery_gate.h"
#include "textio/run/run_state.h"
#include "textio/text/counter.h"
#include "textio/text/text_value.h"

namespace calshift {

class ConsoleHost;

enum class ConsoleTarget : uint8_t { Screen, Stream };

inline constexpr int WINDOW_LAST_ROW = 24;
inline constexpr int TAB_STOP = 8;
inline constexpr std::chrono::milliseconds HOLD_LIMIT{40};
inline constexpr unsigned OPERATIONS_PER_CLOCK_READING = 64;

class Console final : public ReportSink, public ConsoleCheckpoints {
 public:
  explicit Console(ConsoleHost& host) : host_(host) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Chooses the target and the width, and on the screen target asks the
  // terminal for its cursor; called once, before any output.
  void ConsoleInit();
  // The run that a failing printer echo ends; the gate that allows holding
  // bytes back. Either may stay unset.
  void AttachRun(RunState* run) { run_ = run; }
  void AttachGate(DeliveryGate* gate) { gate_ = gate; }

  // Each places the text as one item; an intermediate result is released
  // once it has been written. The operand goes by reference, like every
  // operand of an operation that is not inline.
  void ConsoleWrite(TextArg&& text);
  void ConsoleWriteLine(TextArg&& text);
  void ConsoleWriteNumber(Counter value);

  // ReportSink.
  void WriteReport(std::string_view bytes) override;
  // A report wrote a line end of its own to standard output.
  void MarkLineEnd() override;
  void DeliverHeld() override { Deliver(); }
  void DeliverHeldIfDue() override { DeliverIfDue(); }

  // Delivers every byte held back.
  void Deliver();
  // Delivers them once the oldest has waited HOLD_LIMIT.
  void DeliverIfDue() {
    if (holding_ && Clock::now() - held_since_ >= HOLD_LIMIT) Deliver();
  }
  // The end of the run: delivers, shows a cursor the writer hid, lets the
  // printer go.
  void Close();

  ConsoleTarget target() const { return Target; }
  int width() const { return Width; }
  bool stdin_is_console() const { return StdinIsConsole; }
  bool stdout_is_console() const { return StdoutIsConsole; }
  // ConsoleCheckpoints.
  ConsoleMark MarkConsole() override { return {out_.size(), Row, Column, StreamColumn}; }
  void RollBackConsole(const ConsoleMark& mark) override {
    if (mark.held < out_.size()) out_.resize(mark.held);
    Row = mark.row;
    Column = mark.column;
    StreamColumn = mark.stream_column;
  }

  bool shows_glyphs() const { return shows_glyphs_; }
  void TogglePrinterEcho() { PrinterEcho = !PrinterEcho; }

  // The fields of the writer, named as the design names them.
  ConsoleTarget Target = ConsoleTarget::Stream;
  int Width = 80;
  int Row = WINDOW_LAST_ROW;
  int Column = 1;
  uint32_t StreamColumn = 1;
  bool PrinterEcho = false;
  // Never set on a terminal, whose own scrolling stands in for the
  // window's: a cursor below the window starts on its last row.
  bool ScrollPending = false;

 private:
  using Clock = std::chrono::steady_clock;

  void PlaceItem(std::string_view bytes);
  void WriteLineEnd();
  void StreamLineEnd();
  void StreamByte(char byte);
  // The screen target (console_screen.cc).
  void ScreenItem(std::string_view bytes);
  void ScreenLineEnd();
  void ScreenByte(uint8_t byte);
  void ScreenPrintable(uint8_t byte);
  // `column` 0 leaves the column as it is.
  void ScreenMoveCursor(int row, int column);
  // The cursor to row 1, column 1, on the terminal and in the writer.
  void ScreenHome();
  void AppendShown(std::string& out, uint8_t byte) const;
  void Echo(std::string_view bytes) {
    if (PrinterEcho) echo_ += bytes;
  }
  // The end of every write operation: the echo goes out, and the bytes are
  // delivered or held by the delivery rule.
  void FinishOperation();
  void SendEcho();

  bool StdinIsConsole = false;
  bool StdoutIsConsole = false;
  ConsoleHost& host_;
  RunState* run_ = nullptr;
  DeliveryGate* gate_ = nullptr;
  bool shows_glyphs_ = false;   // the terminal's locale is UTF-8
  bool cursor_hidden_ = false;
  bool printer_open_ = false;
  std::string out_;             // bytes not yet delivered
  std::string echo_;            // the operation's bytes for the printer
  bool holding_ = false;        // out_ holds bytes of an earlier operation
  Clock::time_point held_since_{};
  unsigned operations_held_ = 0;  // since the bytes were first held
};

}  // namespace calshift
