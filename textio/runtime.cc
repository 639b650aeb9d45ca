#include "textio/runtime.h"

namespace calshift {

ExitStatus Runtime::Finish() {
  run.BeginClosing();
  // A channel whose close fails counts as closed, so this loop ends.
  for (;;) {
    try {
      channels.CloseAllChannels();
      break;
    } catch (const RunEnded&) {
    }
  }
  signals.Stop();
  return run.exit_status();
}

}  // namespace calshift
