/*
 * Books the cost of live texts and channel records against one fixed capacity. Spare buffers are
 * kept apart from these accounts, so recycling one changes no balance; each charge must be undone
 * later with the same length.
 */
#include "textio/text_pool.h"

#include <utility>

#include "textio/run_errors.h"
#include "textio/run_state.h"

namespace calshift {
namespace {
// A handful of spares covers every expression the program evaluates.
constexpr size_t MAX_SPARE_BUFFERS = 8;
}  // namespace

void TextPool::Take(int32_t cost, int error_number) {
  if (used_ + cost > capacity_) run_.RaiseRunError(error_number);
  used_ += cost;
}

void TextPool::TakeTemporary(int32_t length) {
  if (length == 0) return;
  // The count is checked before the space, so a 21st result ends as too complex even when the pool
  // is full as well.
  if (temporaries_ >= MAX_TEMPORARIES) {
    run_.RaiseRunError(ERR_STRING_FORMULA_TOO_COMPLEX);
  }
  Take(CostOf(length), ERR_OUT_OF_STRING_SPACE);
  ++temporaries_;
}

void TextPool::ReleaseTemporary(int32_t length) {
  if (length == 0) return;
  used_ -= CostOf(length);
  --temporaries_;
}

// used_ stays as it is: the space comes back later through ReleaseValue.
void TextPool::AdoptTemporary(int32_t length) {
  if (length == 0) return;
  --temporaries_;
}

void TextPool::TakeValue(int32_t length) {
  Take(CostOf(length), ERR_OUT_OF_STRING_SPACE);
}

void TextPool::ReleaseValue(int32_t length) { used_ -= CostOf(length); }

void TextPool::TakeRecord(int32_t full_name_length) {
  Take(RecordCost(full_name_length), ERR_OUT_OF_MEMORY);
}

void TextPool::ReleaseRecord(int32_t full_name_length) {
  used_ -= RecordCost(full_name_length);
}

ByteBuffer TextPool::GetBuffer() {
  if (spare_.empty()) return ByteBuffer();
  ByteBuffer buffer = std::move(spare_.back());
  spare_.pop_back();
  buffer.clear();
  return buffer;
}

void TextPool::ReturnBuffer(ByteBuffer&& buffer) {
  // A buffer turned away here is not moved from and stays with the caller.
  if (buffer.capacity() == 0 || spare_.size() >= MAX_SPARE_BUFFERS) return;
  spare_.push_back(std::move(buffer));
}

}  // namespace calshift
