#include "text/text_value.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "run/run_errors.h"
#include "run/run_state.h"
#include "text/ascii.h"

namespace calshift {
namespace {

constexpr char BLANK = 0x20;

void LowerInPlace(char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) bytes[i] = ToLowerAscii(bytes[i]);
}

void AppendBytes(ByteBuffer& out, std::string_view bytes) {
  if (bytes.empty()) return;
  size_t at = out.size();
  out.resize(at + bytes.size());
  std::memcpy(out.data() + at, bytes.data(), bytes.size());
}

bool Within(const ByteBuffer& buffer, const char* data) {
  return !buffer.empty() && data >= buffer.data() && data < buffer.data() + buffer.size();
}

// A result being made: its pool charge and its slot go back unless it is
// handed out, so that a failure while its bytes are written (no memory)
// leaves the pool's account as it was.
class ResultInMaking {
 public:
  ResultInMaking(TextPool& pool, int32_t length) : pool_(pool), length_(length) {
    pool_.TakeTemporary(length_);
    try {
      slot_ = pool_.AcquireSlot();
    } catch (...) {
      pool_.ReleaseTemporary(length_);
      throw;
    }
  }
  ResultInMaking(const ResultInMaking&) = delete;
  ResultInMaking& operator=(const ResultInMaking&) = delete;
  ~ResultInMaking() {
    if (slot_ < 0) return;
    pool_.FreeSlot(slot_);
    pool_.ReleaseTemporary(length_);
  }

  ByteBuffer& bytes() { return pool_.Slot(slot_); }
  Temporary Done() { return Temporary::FromSlot(pool_, std::exchange(slot_, -1)); }

 private:
  TextPool& pool_;
  int32_t length_;
  int slot_ = -1;
};

}  // namespace

// --- Temporary ---------------------------------------------------------

Temporary Temporary::FromSlot(TextPool& pool, int slot) {
  Temporary result;
  ByteBuffer& bytes = pool.Slot(slot);
  if (bytes.empty()) {
    pool.FreeSlot(slot);
    return result;
  }
  result.pool_ = &pool;
  result.slot_ = static_cast<int16_t>(slot);
  result.data_ = bytes.data();
  result.length_ = static_cast<int32_t>(bytes.size());
  return result;
}

// --- TextValue ---------------------------------------------------------

void TextValue::CopyIn(std::string_view bytes) {
  if (Within(bytes_, bytes.data())) {
    // A part of this very value: move it to the front.
    std::memmove(bytes_.data(), bytes.data(), bytes.size());
    bytes_.resize(bytes.size());
  } else if (bytes.size() <= bytes_.capacity()) {
    bytes_.clear();
    AppendBytes(bytes_, bytes);
  } else {
    // Made apart first: when there is no memory for it, the value stays
    // as it was.
    ByteBuffer fresh;
    AppendBytes(fresh, bytes);
    bytes_.swap(fresh);
  }
  data_ = bytes_.data();
  SetLength(static_cast<int32_t>(bytes_.size()));
  borrowed_ = false;
}

void TextValue::ViewBlock(const char* data, int32_t length) {
  if (static_cast<size_t>(length) > bytes_.capacity()) {
    ByteBuffer room;
    room.reserve(static_cast<size_t>(length));
    bytes_.swap(room);
  }
  TakeFittingView(data, length, TextPool::CostOf(length));
}

void TextValue::PinBytes() noexcept {
  if (!borrowed_) return;
  // The buffer has room (ViewBlock), so this neither allocates nor fails.
  bytes_.resize(static_cast<size_t>(length_));
  std::memcpy(bytes_.data(), data_, static_cast<size_t>(length_));
  data_ = bytes_.data();
  borrowed_ = false;
}

void TextValue::Adopt(Temporary& temporary) {
  const int32_t old_cost = cost_;
  if (temporary.slot_ >= 0) {
    // Take the result's buffer; the slot keeps this value's old one for
    // reuse. A moved buffer keeps its bytes where they are, so the view stays valid.
    std::swap(bytes_, pool_.Slot(temporary.slot_));
    pool_.FreeSlot(temporary.slot_);
    data_ = temporary.data_;
    SetLength(temporary.length_);
    borrowed_ = false;
  } else if (temporary.borrowed_) {
    // May fail for want of memory; the result still holds its space then.
    ViewBlock(temporary.data_, temporary.length_);
  } else {
    // May fail for want of memory; the result still holds its space then.
    CopyIn(temporary.raw());
  }
  pool_.AdoptTemporary(temporary.length_);
  // The result no longer holds space of its own: it is this value now.
  temporary.pool_ = nullptr;
  temporary.slot_ = -1;
  temporary.length_ = 0;
  pool_.ReleaseCost(old_cost);
}

void TextValue::AssignCopy(const char* data, int32_t length, bool borrowed) {
  const int32_t old_cost = cost_;
  pool_.TakeValue(length);
  try {
    if (borrowed) {
      ViewBlock(data, length);
    } else {
      CopyIn(std::string_view(data, static_cast<size_t>(length)));
    }
  } catch (...) {
    pool_.ReleaseValue(length);
    throw;
  }
  pool_.ReleaseCost(old_cost);
}

void TextValue::AssignConcatenationInGeneral(TextArg& tail) {
  const int32_t old_cost = cost_;
  int32_t new_length = length_ + tail.length_;
  if (new_length > MAX_TEXT_LENGTH) pool_.run().RaiseRunError(RunError::IllegalFunctionCall);
  pool_.TakeTemporary(new_length);
  // A joined value is never a view: the front comes home first.
  PinBytes();
  std::string_view tail_bytes = tail.Bytes();
  // The tail may lie in this value's own buffer, which may move.
  std::ptrdiff_t tail_offset = Within(bytes_, tail_bytes.data()) ? tail_bytes.data() - bytes_.data() : -1;
  if (length_ > 0 && data_ != bytes_.data()) {
    std::ptrdiff_t front = data_ - bytes_.data();
    std::memmove(bytes_.data(), data_, static_cast<size_t>(length_));
    data_ = bytes_.data();
    if (tail_offset >= 0) tail_offset -= front;
  }
  bytes_.resize(static_cast<size_t>(length_));
  size_t at = bytes_.size();
  try {
    bytes_.resize(at + tail_bytes.size());
  } catch (...) {
    // No memory for the longer value: it stays as it was.
    pool_.ReleaseTemporary(new_length);
    throw;
  }
  if (!tail_bytes.empty()) {
    const char* from = tail_offset >= 0 ? bytes_.data() + tail_offset : tail_bytes.data();
    std::memmove(bytes_.data() + at, from, tail_bytes.size());
  }
  data_ = bytes_.data();
  SetLength(new_length);
  tail.Consume();
  pool_.AdoptTemporary(new_length);
  pool_.ReleaseCost(old_cost);
}

// --- TextOps -----------------------------------------------------------

void TextOps::FailIllegalCall() { pool_.run().RaiseRunError(RunError::IllegalFunctionCall); }

void TextOps::FailOverflow() { pool_.run().RaiseRunError(RunError::Overflow); }

Temporary TextOps::LowerCase(TextArg&& text) {
  if (text.length_ == 0) {
    text.Consume();
    return Temporary();
  }
  ResultInMaking result(pool_, text.length_);
  ByteBuffer& bytes = result.bytes();
  AppendBytes(bytes, text.Bytes());
  LowerInPlace(bytes.data(), bytes.size());
  text.Consume();
  return result.Done();
}

Temporary TextOps::CommandTail(std::string_view raw_tail) {
  size_t start = 0;
  while (start < raw_tail.size() && raw_tail[start] == BLANK) ++start;
  size_t end = start;
  while (end < raw_tail.size() && raw_tail[end] != '\r' && raw_tail[end] != '\0') ++end;
  size_t count = end - start;
  if (count == 0) return Temporary();
  // A tail longer than any text can never fit the pool.
  if (count > static_cast<size_t>(MAX_TEXT_LENGTH)) pool_.run().RaiseRunError(RunError::OutOfStringSpace);
  ResultInMaking result(pool_, static_cast<int32_t>(count));
  ByteBuffer& bytes = result.bytes();
  bytes.resize(count);
  char* out = bytes.data();
  for (size_t i = 0; i < count; ++i) out[i] = ToUpperAscii(raw_tail[start + i]);
  return result.Done();
}

int16_t TextOps::Find(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  if (pattern.empty()) return 1;
  size_t found = text.find(pattern);
  return found == std::string_view::npos ? 0 : static_cast<int16_t>(found + 1);
}

Temporary TextOps::Blanks(int32_t count) {
  if (count < 0) FailIllegalCall();
  if (count == 0) return Temporary();
  ResultInMaking result(pool_, count);
  result.bytes().assign(static_cast<size_t>(count), BLANK);
  return result.Done();
}

Temporary TextOps::Concatenate(TextArg&& a, TextArg&& b) {
  int32_t total = a.length_ + b.length_;
  if (total > MAX_TEXT_LENGTH) FailIllegalCall();
  if (total == 0) {
    a.Consume();
    b.Consume();
    return Temporary();
  }
  ResultInMaking result(pool_, total);
  ByteBuffer& bytes = result.bytes();
  bytes.reserve(static_cast<size_t>(total));
  AppendBytes(bytes, a.Bytes());
  AppendBytes(bytes, b.Bytes());
  a.Consume();
  b.Consume();
  return result.Done();
}

}  // namespace calshift
