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
// alive at once.
#pragma once

#include <cstdint>
#include <vector>

namespace calshift {

class RunState;

using ByteBuffer = std::vector<char>;

inline constexpr int32_t TEXT_POOL_BYTES = 60218;
inline constexpr int MAX_TEMPORARIES = 20;
inline constexpr int32_t MAX_TEXT_LENGTH = 32767;
inline constexpr int32_t CHANNEL_RECORD_BYTES = 544;

class TextPool {
 public:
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

  // Takes space for a new intermediate result of `length` bytes.
  // Ends the run with 16 when 20 are alive already, with 14 when it does
  // not fit. A length of 0 takes nothing and is no intermediate result.
  void TakeTemporary(int32_t length);
  void ReleaseTemporary(int32_t length);
  // An intermediate result becomes a variable's value: its space stays.
  void AdoptTemporary(int32_t length);
  // Takes space for a copy held by a variable (14 when it does not fit).
  void TakeValue(int32_t length);
  void ReleaseValue(int32_t length);
  // Channel records; a record that does not fit ends the run with 7.
  void TakeRecord(int32_t full_name_length);
  void ReleaseRecord(int32_t full_name_length);
  bool HasRoomForRecord(int32_t full_name_length) const {
    return used_ + RecordCost(full_name_length) <= capacity_;
  }

  int32_t used() const { return used_; }
  int32_t capacity() const { return capacity_; }
  int temporaries() const { return temporaries_; }
  RunState& run() const { return run_; }

  // Spare byte buffers, so that results can be made without allocating.
  ByteBuffer GetBuffer();
  void ReturnBuffer(ByteBuffer&& buffer);

 private:
  void Take(int32_t cost, int error_number);

  RunState& run_;
  int32_t capacity_;
  int32_t used_ = 0;
  int temporaries_ = 0;
  std::vector<ByteBuffer> spare_;
};

}  // namespace calshift
