// The pending break as the POSIX host sees it, and the waits it ends.
//
// A break becomes pending once (a run signal, the break key); from then on
// it stays pending until the process ends. Marking it writes a byte to a
// pipe of the process's own, so that a wait that polls that pipe beside
// its descriptor ends whichever thread took the signal, and whether the
// mark came just before the wait began or during it.
#pragma once

namespace calshift::posix_wake {

// Makes the pipe; later calls do nothing. Called once the standard
// streams are in place, so the pipe never takes their numbers.
void Prepare();
// Async-signal-safe. A pending break stays pending for every wait to the
// end of the run; whether it still waits to be taken is told apart.
void MarkBreakPending();
bool BreakIsPending();
void MarkBreakTaken();
bool BreakWaitsToBeTaken();

// A pipe of the process's own, never on standard input, output or error:
// when those were closed and could not be filled, a pipe on one of their
// numbers would take the console's bytes (and, unread, hang the run once
// full). False when no pipe could be had; `flags` as for pipe2.
bool MakeInternalPipe(int ends[2], int flags);

enum class WaitOutcome { Ready, BreakPending, TimedOut };
// Waits until `descriptor` is ready for `events` (poll events), has an
// error or hang-up to report, or a break is pending. `timeout_ms` < 0
// waits without a limit.
WaitOutcome WaitUntilReady(int descriptor, short events, int timeout_ms);

}  // namespace calshift::posix_wake
