#include "runtime/runtime.h"

#include <new>
#include <thread>

namespace calshift {
namespace {
constexpr int KEY_WAIT_SLICE_MS = 50;
}  // namespace

ExitStatus Runtime::Finish() {
  run.BeginClosing();
  // A channel whose close fails counts as closed, so this loop ends. The
  // console is shown before the first close (CloseAllChannels).
  for (;;) {
    try {
      channels.CloseAllChannels();
      break;
    } catch (const RunEnded&) {
    } catch (const std::bad_alloc&) {
      // Reported like any failure while closing; the channel that was
      // closing is gone from the table, so the loop still ends.
      try {
        run.RaiseRunError(RunError::OutOfMemory);
      } catch (const RunEnded&) {
      }
    }
  }
  if (run.report_kind() != ReportKind::None && console.stdin_is_console() &&
      console.stdout_is_console()) {
    KeyPrompt();
  }
  keys.Stop();
  console.Close();
  signals.Stop();
  return run.exit_status();
}

// Keys typed before the prompt, or during its pause, do not answer it. A
// break key during the wait ends it as a key would: the user asked for the
// end. So does a signal since the run began to end: one that came while
// the report was written or the channels closed was the user asking again.
void Runtime::KeyPrompt() {
  run.WriteKeyPrompt();
  std::this_thread::sleep_for(KEY_PROMPT_PAUSE);
  host.FlushKeyboard();
  const uint32_t end_requests = poll.end_requests();
  while (!host.ReadKey(KEY_WAIT_SLICE_MS) && poll.end_requests() == end_requests &&
         !run.SignalSinceEnding()) {
  }
  run.WriteKeyPromptEnd();
}

}  // namespace calshift
