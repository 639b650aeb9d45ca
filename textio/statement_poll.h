// The statement poll: the one place where keys and signals act on a run.
//
// The keyboard watch and the signal handlers only set marks (atomic
// flags). StatementPoll runs before every step of the program; it records
// the step (the location part of a report names it) and, when a mark is
// set, takes the marks in the order echo, pause, break. With no mark set it
// costs one store and one flag test.
#pragma once

#include <atomic>

#include "textio/host/host.h"
#include "textio/run/run_state.h"

namespace calshift {

class Console;

class StatementPoll final : public SignalSink {
 public:
  StatementPoll(RunState& run, Console& console) : run_(run), console_(console) {}
  StatementPoll(const StatementPoll&) = delete;
  StatementPoll& operator=(const StatementPoll&) = delete;

  // The defaults name the caller's own file and line.
  void operator()(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    run_.MarkStep(file, line);
    if (any_mark_.load(std::memory_order_acquire)) [[unlikely]] {
      TakeMarks();
    }
  }

  // Set asynchronously; safe from a signal handler or another thread.
  void NoteEcho() { Note(echo_mark_); }
  void NotePause() { Note(pause_mark_); }
  // The break key: while paused it only ends the pause.
  void NoteBreak() {
    Note(paused_.load(std::memory_order_relaxed) ? pause_mark_ : break_mark_);
  }
  // An interrupt is the break key; a terminate request breaks the run at
  // the next step even while it is paused.
  void NoteSignal(RunSignal signal) override {
    if (signal == RunSignal::Interrupt) {
      NoteBreak();
    } else {
      Note(break_mark_);
    }
  }

  bool paused() const { return paused_.load(std::memory_order_relaxed); }

 private:
  void Note(std::atomic<bool>& mark) {
    mark.store(true, std::memory_order_relaxed);
    any_mark_.store(true, std::memory_order_release);
  }
  void TakeMarks();

  RunState& run_;
  Console& console_;
  std::atomic<bool> any_mark_{false};
  std::atomic<bool> echo_mark_{false};
  std::atomic<bool> pause_mark_{false};
  std::atomic<bool> break_mark_{false};
  std::atomic<bool> paused_{false};
  bool break_pending_ = false;
};

}  // namespace calshift
