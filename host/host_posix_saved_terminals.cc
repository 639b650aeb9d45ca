#include "host/host_posix_saved_terminals.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>

namespace calshift::posix_terminals {
namespace {

// Fixed slots, no allocation and no lock, so that a signal handler can
// walk them: a slot is free, being filled, or holds settings.
enum class SlotState : int { Free, Filling, Held };
struct Slot {
  std::atomic<SlotState> state{SlotState::Free};
  int descriptor = -1;
  termios before{};
  termios changed{};
  // The changed settings are on the terminal now: not while the process
  // was stopped, nor since, in the background.
  bool applied = false;
};
constexpr int SLOTS = 16;
Slot slots[SLOTS];

Slot* Find(int descriptor) {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == SlotState::Held && slot.descriptor == descriptor) {
      return &slot;
    }
  }
  return nullptr;
}

// Puts `settings` (a field of Slot) on the terminal of every held slot
// whose `applied` is not `now_applied` yet, and notes it. Only the
// terminals that the process shares with its job control (its controlling
// terminal) are touched, and with `foreground_only` only while the process
// is in their foreground job. The slots stay held.
void SetEvery(termios Slot::*settings, bool now_applied, bool foreground_only) {
  const int saved_errno = errno;
  for (Slot& slot : slots) {
    SlotState expected = SlotState::Held;
    if (!slot.state.compare_exchange_strong(expected, SlotState::Filling, std::memory_order_acq_rel)) {
      continue;
    }
    const pid_t foreground = ::tcgetpgrp(slot.descriptor);
    if (slot.applied != now_applied && foreground != -1 &&
        (!foreground_only || foreground == ::getpgrp())) {
      SetSettings(slot.descriptor, slot.*settings);
      slot.applied = now_applied;
    }
    slot.state.store(SlotState::Held, std::memory_order_release);
  }
  errno = saved_errno;
}

}  // namespace

int SetSettings(int descriptor, const termios& settings) {
  sigset_t held;
  sigset_t previous;
  sigemptyset(&held);
  sigaddset(&held, SIGTTOU);
  // sigprocmask, not pthread_sigmask: the one a signal handler may call;
  // on this host both change the calling thread's mask alone.
  ::sigprocmask(SIG_BLOCK, &held, &previous);
  int result;
  do {
    result = ::tcsetattr(descriptor, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  const int saved_errno = errno;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = saved_errno;
  return result;
}

bool Save(int descriptor, const termios& before, const termios& changed, bool applied) {
  if (Find(descriptor) != nullptr) return true;
  for (Slot& slot : slots) {
    SlotState expected = SlotState::Free;
    if (slot.state.compare_exchange_strong(expected, SlotState::Filling, std::memory_order_acq_rel)) {
      slot.descriptor = descriptor;
      slot.before = before;
      slot.changed = changed;
      slot.applied = applied;
      slot.state.store(SlotState::Held, std::memory_order_release);
      return true;
    }
  }
  return false;
}

bool MayTouch(int descriptor) {
  const pid_t foreground = ::tcgetpgrp(descriptor);
  return foreground == -1 || foreground == ::getpgrp();
}

bool Saved(int descriptor, termios* settings) {
  Slot* slot = Find(descriptor);
  if (slot == nullptr) return false;
  *settings = slot->before;
  return true;
}

void PutBack(int descriptor) {
  Slot* slot = Find(descriptor);
  if (slot == nullptr) return;
  SlotState expected = SlotState::Held;
  if (slot->state.compare_exchange_strong(expected, SlotState::Filling, std::memory_order_acq_rel)) {
    if (slot->applied) SetSettings(slot->descriptor, slot->before);
    slot->state.store(SlotState::Free, std::memory_order_release);
  }
}

void PutBackAll() {
  const int saved_errno = errno;
  for (Slot& slot : slots) {
    SlotState expected = SlotState::Held;
    if (slot.state.compare_exchange_strong(expected, SlotState::Filling, std::memory_order_acq_rel)) {
      if (slot.applied) SetSettings(slot.descriptor, slot.before);
      slot.state.store(SlotState::Free, std::memory_order_release);
    }
  }
  errno = saved_errno;
}

void PutBackAllForStop() { SetEvery(&Slot::before, false, false); }

void TakeAllAgain() { SetEvery(&Slot::changed, true, true); }

}  // namespace calshift::posix_terminals
