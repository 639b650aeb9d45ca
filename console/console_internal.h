// What tests of the console see of its insides, and callers must not.
#pragma once

#include "console/console.h"
#include "run/delivery_internal.h"

namespace calshift {

struct ConsoleInternal {
  static ConsoleCursor Cursor(const Console& console) {
    return console.delivery_.console_cursor();
  }
  static void SetCursor(Console& console, const ConsoleCursor& cursor) {
    DeliveryInternal::SetConsoleCursor(console.delivery_, cursor);
  }
  static bool PrinterEcho(const Console& console) { return console.PrinterEcho; }
  static bool ScrollPending(const Console& console) { return console.ScrollPending; }
};

}  // namespace calshift
