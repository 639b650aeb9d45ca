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

// The keyboard mode a run gives the terminal it watches: no line editing,
// no echo, no signal keys, no flow control, Enter as CR, one key at a time.
inline termios KeyboardModeOf(termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

}  // namespace e2e
