// The settings of every terminal the program has changed, kept so that
// they can be put back at any end: the normal one, and the immediate exit
// of a second run signal, from inside a signal handler.
//
// Whoever changes a terminal's settings saves the old ones here first
// (the raw transfer of a channel, the keyboard watch) and forgets them once
// it has put them back itself.
#pragma once

struct termios;

namespace calshift::posix_terminals {

// Saves `settings` as those to put back on `descriptor`; a descriptor that
// has settings saved keeps its first ones. False when no slot is free.
bool Save(int descriptor, const termios& settings);
// The settings saved for `descriptor`, copied to *settings; false if none.
bool Saved(int descriptor, termios* settings);
// Puts back the saved settings of `descriptor` and forgets them.
void PutBack(int descriptor);
// Puts back every saved setting and forgets them all. Async-signal-safe.
void PutBackAll();

}  // namespace calshift::posix_terminals
