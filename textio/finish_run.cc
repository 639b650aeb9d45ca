#include "textio/finish_run.h"

namespace calshift {

ExitStatus FinishRun(Runtime& rt) {
  rt.run.BeginClosing();
  // A channel whose close fails counts as closed, so this loop ends.
  for (;;) {
    try {
      rt.channels.CloseAllChannels();
      break;
    } catch (const RunEnded&) {
    }
  }
  // Put back what the run changed outside itself.
  rt.host.StopWatchingSignals();
  return rt.run.exit_status();
}

}  // namespace calshift
