// The console writer: the only way the program shows anything to the user.
//
// One Console exists per run. ConsoleInit chooses the target once:
//   - Screen, when standard output is a terminal;
//   - Stream, when it is a file, a pipe or another device. Bytes go to
//     standard output as they come, with CR LF as the line end.
// Both targets place items by the same fit rule against the line width W
// (80, or 40 on a terminal exactly 40 columns wide at start): an item that
// does not fit the rest of the row starts on a new one, unless it starts
// at column 1. Every operation has delivered its bytes when it returns.
// Writes to standard output are not checked: a failed write loses bytes
// and the run goes on.
//
// The run-end reports do not pass through here; after each line end of
// theirs RunState calls MarkLineEnd (as a LineEndSink) so that this
// writer's row stays true.
#pragma once

#include <cstdint>
#include <string>

#include "textio/run/run_state.h"
#include "textio/text/counter.h"
#include "textio/text/text_value.h"

namespace calshift {

class ConsoleHost;

enum class ConsoleTarget : uint8_t { Screen, Stream };

inline constexpr int WINDOW_LAST_ROW = 24;
inline constexpr int TAB_STOP = 8;

class Console final : public LineEndSink {
 public:
  explicit Console(ConsoleHost& host) : host_(host) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Chooses the target and the width; called once, before any output.
  void ConsoleInit();

  // Each places the text as one item; an intermediate result is released
  // once it has been written.
  void ConsoleWrite(TextArg text);
  void ConsoleWriteLine(TextArg text);
  void ConsoleWriteNumber(Counter value);
  // A report wrote a line end of its own to standard output.
  void MarkLineEnd() override;

  ConsoleTarget target() const { return Target; }
  int width() const { return Width; }
  bool stdin_is_console() const { return StdinIsConsole; }
  bool stdout_is_console() const { return StdoutIsConsole; }
  void TogglePrinterEcho() { PrinterEcho = !PrinterEcho; }

  // The fields of the writer, named as the design names them.
  ConsoleTarget Target = ConsoleTarget::Stream;
  int Width = 80;
  int Row = WINDOW_LAST_ROW;
  int Column = 1;
  uint32_t StreamColumn = 1;
  bool PrinterEcho = false;
  // Waits for the screen writer: a terminal whose cursor starts below the
  // window owes one scroll before the first character.
  bool ScrollPending = false;

 private:
  void PlaceItem(std::string_view bytes);
  void StreamLineEnd();
  void StreamByte(char byte);
  void Flush();

  bool StdinIsConsole = false;
  bool StdoutIsConsole = false;
  ConsoleHost& host_;
  std::string out_;  // the bytes of the operation in progress
};

}  // namespace calshift
