// The settings of every terminal the program has changed, kept so that
// they can be put back at any end: the normal one, and the immediate exit
// of a second run signal, from inside a signal handler; and put back for a
// while when the process is stopped, then taken again once it continues
// in the foreground.
//
// Whoever changes a terminal's settings saves the old ones here first,
// with the ones it sets (the raw transfer of a channel, the cursor
// question), and forgets them once it has put them back itself.
#pragma once

struct termios;

namespace calshift::posix_terminals {

// Saves `before` as the settings to put back on `descriptor` and `changed`
// as those the program sets on it, `applied` telling whether it sets them
// now or leaves them for the moment it is in the foreground job. A
// descriptor that has settings saved keeps its first ones. False when no
// slot is free.
bool Save(int descriptor, const termios& before, const termios& changed, bool applied = true);
// The settings saved for `descriptor`, copied to *settings; false if none.
bool Saved(int descriptor, termios* settings);
// Puts back the saved settings of `descriptor` and forgets them. A
// terminal that was left alone since a stop is left alone: it holds its
// settings already, or those someone else gave it meanwhile.
void PutBack(int descriptor);
// Puts back every saved setting and forgets them all. Async-signal-safe.
void PutBackAll();
// Before the process stops: puts back the saved settings of its
// controlling terminal and keeps them. Async-signal-safe.
void PutBackAllForStop();
// The process continues: the changed settings again on its controlling
// terminal, when the process is in the foreground job there; in the
// background the terminal is left alone. Async-signal-safe.
void TakeAllAgain();
// Whether the process may set the terminal's settings now: it is not
// the process's controlling terminal, or the process is in its foreground
// job. Async-signal-safe.
bool MayTouch(int descriptor);

// Sets a terminal's settings with SIGTTOU held off, so that the process is
// never stopped for it when it is not in the foreground job (the caller
// judges whether it should touch the terminal at all). Every setting above
// goes through it. Async-signal-safe; 0 or -1 as tcsetattr.
int SetSettings(int descriptor, const termios& settings);

}  // namespace calshift::posix_terminals
