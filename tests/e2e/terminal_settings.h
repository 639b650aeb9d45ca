// Whether a terminal's settings are back as they were: the runs that put
// a terminal into keyboard mode must leave it as they found it.
#pragma once

#include <termios.h>

#include <cstring>

namespace e2e {

// Compares two settings field by field (flags, control characters, speeds).
inline bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace e2e
