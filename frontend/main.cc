// calshift: converts an iCalendar file into a reduced vCalendar file.
#include <new>
#include <string>

#include "frontend/driver.h"
#include "frontend/memory_reserve.h"
#include "host/host_posix.h"

int main(int argc, char** argv) {
  // The host first: it fills closed standard streams before anything can
  // open a file in their place, and catches the run signals from here on.
  calshift::PosixHost host;
  calshift::MemoryReserve reserve;
  if (!reserve.held()) return static_cast<int>(calshift::ReportStartUpMemoryShortage(host));
  try {
    // The command tail: the arguments joined by single blanks.
    std::string tail;
    for (int i = 1; i < argc; ++i) {
      if (i > 1) tail += ' ';
      tail += argv[i];
    }
    return static_cast<int>(calshift::RunProgram(host, tail));
  } catch (const std::bad_alloc&) {
    return static_cast<int>(calshift::ReportStartUpMemoryShortage(host));
  }
}
