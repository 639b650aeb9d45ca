// The closing sequence that every end of a run goes through: all channels
// are closed (so the output holds everything written), what the run
// changed is put back, and the exit status is decided.
#pragma once

#include "textio/run/exit_status.h"
#include "textio/runtime.h"

namespace calshift {

// REQUIRES: the run has ended (RunEnded was caught). A failure while a
// channel is closed is reported once and the remaining channels are still
// closed.
ExitStatus FinishRun(Runtime& rt);

}  // namespace calshift
