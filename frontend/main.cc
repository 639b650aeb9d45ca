// calshift: converts an iCalendar file into a reduced vCalendar file.
#include <string>

#include "frontend/driver.h"
#include "textio/host/host_posix.h"

int main(int argc, char** argv) {
  // The command tail: the arguments joined by single blanks.
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  calshift::PosixHost host;
  return calshift::RunProgram(host, tail);
}
