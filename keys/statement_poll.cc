#include "keys/statement_poll.h"

#include <atomic>
#include <thread>

#include "console/console.h"
#include "run/run_state.h"

namespace calshift {

bool StatementPoll::NoteKey(WatchedKey key) {
  const bool paused = paused_.load(std::memory_order_relaxed);
  switch (key) {
    case WatchedKey::Break:
      end_requests_.fetch_add(1, std::memory_order_relaxed);
      if (paused) {
        Note(pause_mark_);
      } else {
        NoteBreakMark();
      }
      return true;
    case WatchedKey::Pause:
      if (!paused) Note(pause_mark_);
      return true;
    case WatchedKey::Echo:
      Note(echo_mark_);
      if (!paused) return false;
      Note(pause_mark_);
      return true;
    case WatchedKey::Other:
      if (!paused) return false;
      Note(pause_mark_);
      return true;
  }
  return false;
}

void StatementPoll::TakeMarks() {
  // The poll read the flag relaxed; reading it again as an acquire pairs
  // with the release that set it.
  (void)any_mark_.load(std::memory_order_acquire);
  for (;;) {
    any_mark_.store(false, std::memory_order_relaxed);
    if (echo_mark_.exchange(false, std::memory_order_acq_rel)) console_.TogglePrinterEcho();
    if (pause_mark_.exchange(false, std::memory_order_acq_rel)) {
      paused_.store(!paused_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    if (break_mark_.exchange(false, std::memory_order_acq_rel)) {
      break_pending_ = true;
      paused_.store(false, std::memory_order_relaxed);
    }
    if (!paused_.load(std::memory_order_relaxed)) break;
    // While paused the program stands before its next step, with all it
    // wrote on the screen and the output written so far in its file.
    run_.Check(delivery_.BeforeWaiting());
    while (!any_mark_.load(std::memory_order_acquire)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (break_pending_) {
    break_pending_ = false;
    run_.BreakRun();
  }
}

}  // namespace calshift
