// The text pool: the one fixed area that every live text value and every
// channel record takes its space from.
//
// The pool keeps the accounts; the bytes themselves live in ordinary
// buffers that are recycled, so a run of ordinary lines allocates nothing
// once it is warm. What counts is only the cost of what is alive:
//   - a text of n > 0 bytes costs 2 + n rounded up to an even number;
//     the empty text costs nothing;
//   - a channel record costs 544 + its full name's length rounded up to
//     an even number.
// A request succeeds exactly when the cost of everything alive plus its own
// cost fits the capacity (the pool can always gather its free space, so
// fragmentation is never visible). At most 20 intermediate results may be
// alive at once. A request that does not fit ends the run: 14 for a text,
// 16 for a 21st intermediate result, 7 for a channel record.
//
// Intermediate results that own bytes of their own keep them in one of
// the pool's storage slots; a variable that takes such a result over swaps
// buffers with the slot, so no bytes are copied and nothing is allocated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/byte_buffer.h"

namespace calshift {

class RunState;
class TextValue;

inline constexpr int32_t TEXT_POOL_BYTES = 60218;
inline constexpr int MAX_TEMPORARIES = 20;
inline constexpr int32_t MAX_TEXT_LENGTH = 32767;
inline constexpr int32_t CHANNEL_RECORD_BYTES = 544;

class TextPool {
 public:
  // `run`, which a request that does not fit ends, must outlive the pool.
  explicit TextPool(RunState& run, int32_t capacity = TEXT_POOL_BYTES)
      : run_(run), capacity_(capacity) {}
  TextPool(const TextPool&) = delete;
  TextPool& operator=(const TextPool&) = delete;

  static constexpr int32_t CostOf(int32_t length) {
    return length == 0 ? 0 : 2 + ((length + 1) & ~1);
  }
  static constexpr int32_t RecordCost(int32_t full_name_length) {
    return CHANNEL_RECORD_BYTES + ((full_name_length + 1) & ~1);
  }

  // Space for a new intermediate result; a length of 0 takes nothing and
  // is no intermediate result.
  void TakeTemporary(int32_t length) {
    if (length == 0) return;
    if (temporaries_ >= MAX_TEMPORARIES) FailTooManyTemporaries();
    Take(CostOf(length));
    ++temporaries_;
  }
  void ReleaseTemporary(int32_t length) {
    if (length == 0) return;
    used_ -= CostOf(length);
    --temporaries_;
  }
  // An intermediate result becomes a variable's value: its space stays.
  void AdoptTemporary(int32_t length) {
    if (length != 0) --temporaries_;
  }
  // The net cost of requests that the caller has proved to fit, each in
  // its turn: the pool ends as charging them one by one would leave it.
  void ChargeProven(int32_t cost) { used_ += cost; }
  // Space for a copy that a variable holds.
  void TakeValue(int32_t length) { Take(CostOf(length)); }
  void ReleaseValue(int32_t length) { used_ -= CostOf(length); }
  // The same two for a caller that holds the cost of the length already.
  void TakeCost(int32_t cost) { Take(cost); }
  void ReleaseCost(int32_t cost) { used_ -= cost; }

  bool HasRoomForRecord(int32_t full_name_length) const {
    return used_ + RecordCost(full_name_length) <= capacity_;
  }
  void TakeRecord(int32_t full_name_length);
  void ReleaseRecord(int32_t full_name_length) { used_ -= RecordCost(full_name_length); }

  int32_t used() const { return used_; }
  int32_t capacity() const { return capacity_; }
  int temporaries() const { return temporaries_; }
  RunState& run() const { return run_; }

  // Every live value is enlisted, so that the bytes of those that view an
  // input block can be copied into their own buffers before the block is
  // refilled or freed (PinBorrowedBytes); see TextValue.
  void Enlist(TextValue* value);
  void Delist(TextValue* value);
  void PinBorrowedBytes() noexcept;

  // Storage slots. AcquireSlot hands out an empty buffer (its capacity
  // kept from earlier use); FreeSlot takes it back.
  int AcquireSlot();
  ByteBuffer& Slot(int slot) { return slots_[static_cast<size_t>(slot)]; }
  void FreeSlot(int slot) { free_slots_ |= 1u << slot; }

 private:
  static constexpr int STORAGE_SLOTS = 32;

  void Take(int32_t cost) {
    if (used_ + cost > capacity_) FailOutOfSpace();
    used_ += cost;
  }
  [[noreturn]] void FailOutOfSpace();
  [[noreturn]] void FailTooManyTemporaries();

  RunState& run_;
  int32_t capacity_;
  int32_t used_ = 0;
  int temporaries_ = 0;
  std::array<ByteBuffer, STORAGE_SLOTS> slots_;
  TextValue* enlisted_ = nullptr;  // the newest live value, linked to the older
  uint32_t free_slots_ = 0xFFFFFFFFu;
};

}  // namespace calshift
