#include "host/host_posix_saved_terminals.h"

#include <termios.h>

#include <atomic>
#include <cerrno>

namespace calshift::posix_terminals {
namespace {

// Fixed slots, no allocation and no lock, so that a signal handler can
// walk them: a slot is free, being filled, or holds settings.
enum class SlotState : int { Free, Filling, Held };
struct Slot {
  std::atomic<SlotState> state{SlotState::Free};
  int descriptor = -1;
  termios settings{};
};
constexpr int SLOTS = 16;
Slot slots[SLOTS];

int SetTerminal(int descriptor, const termios& settings) {
  int result;
  do {
    result = ::tcsetattr(descriptor, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  return result;
}

Slot* Find(int descriptor) {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == SlotState::Held && slot.descriptor == descriptor) {
      return &slot;
    }
  }
  return nullptr;
}

}  // namespace

bool Save(int descriptor, const termios& settings) {
  if (Find(descriptor) != nullptr) return true;
  for (Slot& slot : slots) {
    SlotState expected = SlotState::Free;
    if (slot.state.compare_exchange_strong(expected, SlotState::Filling, std::memory_order_acq_rel)) {
      slot.descriptor = descriptor;
      slot.settings = settings;
      slot.state.store(SlotState::Held, std::memory_order_release);
      return true;
    }
  }
  return false;
}

bool Saved(int descriptor, termios* settings) {
  Slot* slot = Find(descriptor);
  if (slot == nullptr) return false;
  *settings = slot->settings;
  return true;
}

void PutBack(int descriptor) {
  Slot* slot = Find(descriptor);
  if (slot == nullptr) return;
  SlotState expected = SlotState::Held;
  if (slot->state.compare_exchange_strong(expected, SlotState::Filling, std::memory_order_acq_rel)) {
    SetTerminal(slot->descriptor, slot->settings);
    slot->state.store(SlotState::Free, std::memory_order_release);
  }
}

void PutBackAll() {
  const int saved_errno = errno;
  for (Slot& slot : slots) {
    SlotState expected = SlotState::Held;
    if (slot.state.compare_exchange_strong(expected, SlotState::Filling, std::memory_order_acq_rel)) {
      SetTerminal(slot.descriptor, slot.settings);
      slot.state.store(SlotState::Free, std::memory_order_release);
    }
  }
  errno = saved_errno;
}

}  // namespace calshift::posix_terminals
