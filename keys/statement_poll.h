// The statement poll: the one place where keys and signals act on a run.
//
// The keyboard watch and the signal handlers only set marks (atomic
// flags). StatementPoll runs before every step of the program; it records
// the step (the location part of a report names it) and, when a mark is
// set, takes the marks in the order echo, pause, break. With no mark set it
// costs one store and one flag test.
//
// Before a step that only works on the program's own values (no request
// of the text pool that can fail, no memory asked for, nothing written,
// shown or asked of the host) the poll may be skipped (Local::Skip): such
// a step can neither end the run nor show anything, and the next step that
// can has a poll of its own right before it. So, as with a poll before
// every step, no step that a run can show begins once a mark is noted; a
// mark noted among in-memory steps is taken a few of them later, as it
// would be had it come a moment later, which no run can tell. Nothing
// reads the step such a poll would record before the next poll records
// its own. The conversion pass skips on its ordinary lines, where most
// steps are such steps and the polls would cost a tenth of its time.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/host.h"
#include "run/run_state.h"

namespace calshift {

class Console;

// The keys that act on a run, as the keyboard watch tells them apart.
enum class WatchedKey : uint8_t { Break, Pause, Echo, Other };

class StatementPoll final : public SignalSink {
 public:
  // `host` is told as soon as a break is noted, so that no request waits
  // for the poll that would take it.
  // Every argument must outlive the poll.
  StatementPoll(RunState& run, Delivery& delivery, Console& console, ConsoleHost& host)
      : run_(run), delivery_(delivery), console_(console), host_(host) {}
  StatementPoll(const StatementPoll&) = delete;
  StatementPoll& operator=(const StatementPoll&) = delete;

  // The default names the caller's own step. Inlined everywhere: it runs
  // before every step.
  [[gnu::always_inline]] void operator()(ProgramStep step = ProgramStep::Here()) {
    Local local(*this);
    local(step);
  }

  // The same poll for a function that polls before each of many steps: a
  // local copy of the two addresses that a poll touches, which the
  // compiler keeps in registers.
  //
  // The flag is read relaxed: it only says that a mark is set, and the
  // marks are atomics of their own. TakeMarks orders itself after the
  // noting by reading the flag again as an acquire, so the common poll,
  // which finds no mark, need be no barrier to the compiler.
  class Local {
   public:
    explicit Local(StatementPoll& poll) : poll_(poll), run_(&poll.run_), mark_(&poll.any_mark_) {}
    [[gnu::always_inline]] void operator()(ProgramStep step = ProgramStep::Here()) {
      run_->MarkStep(step);
      if (mark_->load(std::memory_order_relaxed)) [[unlikely]] {
        poll_.TakeMarks();
      }
    }

    // Whether a mark is set, which the next poll would take: for a caller
    // that works on its own values only as long as none is. A copy of its
    // own, so that a loop asking it each time reads the flag alone.
    class MarkWatch {
     public:
      explicit MarkWatch(const std::atomic<bool>* mark) : mark_(mark) {}
      [[gnu::always_inline]] bool Noted() const { return mark_->load(std::memory_order_relaxed); }

     private:
      const std::atomic<bool>* mark_;
    };
    MarkWatch Marks() const { return MarkWatch(mark_); }

    // The poll before a step that only works on the program's own values
    // and needs no memory: nothing to do (see the top of this file).
    [[gnu::always_inline]] void Skip() {}
    // Skip when `in_memory` says the step is such a step, else poll.
    [[gnu::always_inline]] void SkipIf(bool in_memory, ProgramStep step = ProgramStep::Here()) {
      if (!in_memory) (*this)(step);
    }

   private:
    StatementPoll& poll_;
    RunState* run_;
    const std::atomic<bool>* mark_;
  };

  // The keyboard watch's rules, where paused is as the poll last left it:
  //   break key: a break mark; while paused a pause mark, which ends the
  //     pause without a break;
  //   pause key: a pause mark; nothing while paused;
  //   echo key: an echo mark; while paused also a pause mark;
  //   any other key: nothing; while paused a pause mark.
  // Returns true when the key is consumed: every key but the echo key and
  // the other keys while not paused. Safe from another thread.
  bool NoteKey(WatchedKey key);
  // How many break keys and signals have been noted so far; the key prompt
  // ends its wait when one more comes.
  uint32_t end_requests() const { return end_requests_.load(std::memory_order_relaxed); }
  void NotePause() { NoteKey(WatchedKey::Pause); }
  void NoteBreak() { NoteKey(WatchedKey::Break); }
  // An interrupt is the break key; a terminate request breaks the run at
  // the next step even while it is paused. Safe from a signal handler.
  void NoteSignal(RunSignal signal) override {
    run_.CountSignal();
    if (signal == RunSignal::Interrupt) {
      NoteBreak();
    } else {
      end_requests_.fetch_add(1, std::memory_order_relaxed);
      NoteBreakMark();
    }
  }

  bool paused() const { return paused_.load(std::memory_order_relaxed); }

 private:
  void Note(std::atomic<bool>& mark) {
    mark.store(true, std::memory_order_relaxed);
    any_mark_.store(true, std::memory_order_release);
  }
  void NoteBreakMark() {
    Note(break_mark_);
    host_.NoteBreakPending();
  }
  void TakeMarks();

  RunState& run_;
  Delivery& delivery_;
  Console& console_;
  ConsoleHost& host_;
  std::atomic<bool> any_mark_{false};
  std::atomic<bool> echo_mark_{false};
  std::atomic<bool> pause_mark_{false};
  std::atomic<bool> break_mark_{false};
  std::atomic<bool> paused_{false};
  std::atomic<uint32_t> end_requests_{0};
  bool break_pending_ = false;
};

}  // namespace calshift
