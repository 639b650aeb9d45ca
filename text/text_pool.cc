#include "text/text_pool.h"

#include <bit>

#include "run/run_errors.h"
#include "run/run_state.h"
#include "text/text_value.h"

namespace calshift {

void TextPool::FailOutOfSpace() { run_.RaiseRunError(RunError::OutOfStringSpace); }

void TextPool::FailTooManyTemporaries() { run_.RaiseRunError(RunError::StringFormulaTooComplex); }

void TextPool::TakeRecord(int32_t full_name_length) {
  if (!HasRoomForRecord(full_name_length)) run_.RaiseRunError(RunError::OutOfMemory);
  used_ += RecordCost(full_name_length);
}

void TextPool::Enlist(TextValue* value) {
  value->next_enlisted_ = enlisted_;
  enlisted_ = value;
}

void TextPool::Delist(TextValue* value) {
  for (TextValue** link = &enlisted_; *link != nullptr; link = &(*link)->next_enlisted_) {
    if (*link == value) {
      *link = value->next_enlisted_;
      return;
    }
  }
}

void TextPool::PinBorrowedBytes() noexcept {
  for (TextValue* value = enlisted_; value != nullptr; value = value->next_enlisted_) {
    value->PinBytes();
  }
}

int TextPool::AcquireSlot() {
  // At most 20 intermediate results are alive, each holding at most one
  // slot: running out means the books are wrong.
  if (free_slots_ == 0) run_.ReportInternalFailure();
  int slot = std::countr_zero(free_slots_);
  free_slots_ &= ~(1u << slot);
  slots_[static_cast<size_t>(slot)].clear();
  return slot;
}

}  // namespace calshift
