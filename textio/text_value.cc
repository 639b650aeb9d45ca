/*
 * Passes texts through an expression as views, while the pool is charged by length whether or not
 * bytes are copied. TextOps charges a result, lets it view its operand's bytes or fills a recycled
 * buffer, and then consumes the operands; a cut also hands the operand's storage on to the result.
 * TextValue ends the chain by swapping in the temporary's buffer or copying its bytes. A view may
 * start inside its buffer or borrow another's bytes, which is why Within is asked before bytes are
 * changed or reused.
 */
#include "textio/text_value.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "textio/run_errors.h"
#include "textio/run_state.h"

namespace calshift {
namespace {

constexpr char BLANK = 0x20;

inline char ToLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

inline char ToUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
}

void LowerInPlace(char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) bytes[i] = ToLower(bytes[i]);
}

// Appends `bytes` to `out`, lower-cased when `lower` is set.
void AppendBytes(ByteBuffer& out, std::string_view bytes, bool lower) {
  // `bytes` must not lie in `out`, since the resize may move the buffer. An empty view may have a
  // null pointer, which memcpy must not be given.
  size_t at = out.size();
  out.resize(at + bytes.size());
  if (bytes.empty()) return;
  std::memcpy(out.data() + at, bytes.data(), bytes.size());
  if (lower) LowerInPlace(out.data() + at, bytes.size());
}

// Tests only where the view starts; a view cut from a buffer also ends in it.
bool Within(const ByteBuffer& buffer, std::string_view view) {
  if (view.empty() || buffer.empty()) return false;
  const char* begin = buffer.data();
  return view.data() >= begin && view.data() < begin + buffer.size();
}

}  // namespace

// --- Temporary ---------------------------------------------------------

Temporary::Temporary(Temporary&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)),
      storage_(std::move(other.storage_)),
      view_(std::exchange(other.view_, {})),
      lowered_(std::exchange(other.lowered_, false)) {}

Temporary& Temporary::operator=(Temporary&& other) noexcept {
  if (this != &other) {
    Release();
    pool_ = std::exchange(other.pool_, nullptr);
    storage_ = std::move(other.storage_);
    view_ = std::exchange(other.view_, {});
    lowered_ = std::exchange(other.lowered_, false);
  }
  return *this;
}

Temporary Temporary::FromCharged(TextPool& pool, ByteBuffer&& bytes) {
  Temporary result;
  if (bytes.empty()) {
    // pool_ stays null for the empty text, matching TakeTemporary(0), which charges nothing.
    pool.ReturnBuffer(std::move(bytes));
    return result;
  }
  result.pool_ = &pool;
  result.storage_ = std::move(bytes);
  result.view_ = std::string_view(result.storage_.data(), result.storage_.size());
  return result;
}

// The null pool_ makes a second call do nothing, so Consume followed by the destructor releases
// once. length() reads view_, so the space goes back before view_ is cleared.
void Temporary::Release() {
  if (pool_ == nullptr) return;
  pool_->ReleaseTemporary(length());
  pool_->ReturnBuffer(std::move(storage_));
  storage_ = ByteBuffer();
  pool_ = nullptr;
  view_ = {};
  lowered_ = false;
}

void Temporary::Materialize() {
  if (!lowered_ || view_.empty()) return;
  lowered_ = false;
  // Owned bytes can be changed where they lie; borrowed ones belong to a variable or a fixed text
  // and are copied first. The length is unchanged, so the pool's account is too.
  if (Within(storage_, view_)) {
    LowerInPlace(const_cast<char*>(view_.data()), view_.size());
    return;
  }
  ByteBuffer bytes = pool_->GetBuffer();
  AppendBytes(bytes, view_, true);
  pool_->ReturnBuffer(std::move(storage_));
  storage_ = std::move(bytes);
  view_ = std::string_view(storage_.data(), storage_.size());
}

// --- TextArg -----------------------------------------------------------

std::string_view TextArg::Bytes() {
  if (lowered_) {
    // Only an intermediate result can carry a pending lower-casing.
    temporary_->Materialize();
    // Materialize may have put the bytes in another buffer, so the view taken at construction is
    // refreshed.
    view_ = temporary_->view_;
    lowered_ = false;
  }
  return view_;
}

void TextArg::Consume() {
  if (temporary_ != nullptr) temporary_->Release();
}

void TextArg::ConsumeInto(Temporary& result) {
  if (temporary_ == nullptr) return;
  // The result views the operand's bytes: it takes over their storage
  // (a moved vector keeps its data) and the operand's space is released.
  Temporary& operand = *temporary_;
  // If the operand only borrowed its bytes, this storage is empty and the result goes on viewing
  // the same source.
  result.storage_ = std::move(operand.storage_);
  operand.storage_ = ByteBuffer();
  operand.Release();
}

// --- TextValue ---------------------------------------------------------

TextValue::~TextValue() {
  pool_.ReleaseValue(length());
  pool_.ReturnBuffer(std::move(bytes_));
}

void TextValue::CopyIn(std::string_view bytes, bool lower) {
  if (Within(bytes_, bytes)) {
    // A part of this very value: move it to the front.
    std::memmove(bytes_.data(), bytes.data(), bytes.size());
    bytes_.resize(bytes.size());
  } else {
    bytes_.clear();
    AppendBytes(bytes_, bytes, false);
  }
  if (lower) LowerInPlace(bytes_.data(), bytes_.size());
  view_ = std::string_view(bytes_.data(), bytes_.size());
}

void TextValue::Adopt(Temporary& temporary) {
  int32_t old_length = length();
  pool_.AdoptTemporary(temporary.length());
  if (Within(temporary.storage_, temporary.view_)) {
    // view_ may now start inside bytes_: after trimming "  ab" it begins at offset 2. The old
    // buffer lands in the temporary and is recycled below.
    std::swap(bytes_, temporary.storage_);
    view_ = temporary.view_;
    if (temporary.lowered_) {
      LowerInPlace(const_cast<char*>(view_.data()), view_.size());
    }
  } else {
    CopyIn(temporary.view_, temporary.lowered_);
  }
  // The temporary no longer holds space: it is this value now.
  temporary.pool_ = nullptr;
  temporary.view_ = {};
  temporary.lowered_ = false;
  pool_.ReturnBuffer(std::move(temporary.storage_));
  temporary.storage_ = ByteBuffer();
  pool_.ReleaseValue(old_length);
}

void TextValue::Assign(TextArg value) {
  // An empty temporary has no pool_ and takes the copying path, where a length of 0 costs nothing.
  if (value.temporary_ != nullptr && value.temporary_->pool_ != nullptr) {
    Adopt(*value.temporary_);
    return;
  }
  int32_t old_length = length();
  // Old and new are charged together for a moment: replacing 100 bytes by 100 others needs 102
  // free beside the 102 already held.
  pool_.TakeValue(value.length());
  CopyIn(value.view_, value.lowered_);
  pool_.ReleaseValue(old_length);
}

void TextValue::AssignConcatenation(TextArg tail) {
  int32_t old_length = length();
  int32_t new_length = old_length + tail.length();
  if (new_length > MAX_TEXT_LENGTH) {
    pool_.run().RaiseRunError(ERR_ILLEGAL_FUNCTION_CALL);
  }
  // The full result is charged while the old value still holds its space: 10 bytes plus 20 need 32
  // free beside the old 12.
  pool_.TakeTemporary(new_length);
  std::string_view tail_bytes = tail.Bytes();
  // Keep the tail reachable if it lies in this value's own buffer.
  size_t tail_offset = Within(bytes_, tail_bytes)
                           ? static_cast<size_t>(tail_bytes.data() - bytes_.data())
                           : SIZE_MAX;
  // Adopt can leave view_ inside bytes_, so the value moves to the front and the tail's offset
  // follows. With bytes_ "xxabc", view_ "abc" and tail "bc", front is 2 and the offset goes from 3
  // to 1.
  if (!view_.empty() && view_.data() != bytes_.data()) {
    size_t front = static_cast<size_t>(view_.data() - bytes_.data());
    std::memmove(bytes_.data(), view_.data(), view_.size());
    if (tail_offset != SIZE_MAX) tail_offset -= front;
  }
  bytes_.resize(view_.size());
  size_t at = bytes_.size();
  bytes_.resize(at + tail_bytes.size());
  if (!tail_bytes.empty()) {
    // The resize may have moved the buffer, so a tail from this value is found again by its
    // offset, not its old pointer.
    const char* from = tail_offset != SIZE_MAX ? bytes_.data() + tail_offset
                                               : tail_bytes.data();
    std::memmove(bytes_.data() + at, from, tail_bytes.size());
  }
  view_ = std::string_view(bytes_.data(), bytes_.size());
  tail.Consume();
  pool_.AdoptTemporary(new_length);
  pool_.ReleaseValue(old_length);
}

// --- TextOps -----------------------------------------------------------

Temporary TextOps::SubText(TextArg& text, size_t offset, size_t count) {
  Temporary result;
  if (count == 0) {
    text.Consume();
    return result;
  }
  // The operand is still charged here: cutting 4 bytes from a 10-byte temporary needs 6 more and a
  // second place among the 20, though nothing is copied.
  pool_.TakeTemporary(static_cast<int32_t>(count));
  result.pool_ = &pool_;
  result.view_ = text.raw().substr(offset, count);
  result.lowered_ = text.lowered();
  text.ConsumeInto(result);
  return result;
}

Temporary TextOps::CommandTail(std::string_view raw_tail) {
  size_t start = 0;
  while (start < raw_tail.size() && raw_tail[start] == BLANK) ++start;
  size_t end = start;
  // For example, "  run a:\rx" gives "RUN A:".
  while (end < raw_tail.size() && raw_tail[end] != '\r' && raw_tail[end] != '\0') {
    ++end;
  }
  size_t count = end - start;
  Temporary result;
  if (count == 0) return result;
  // A tail longer than any text can never fit the pool.
  if (count > static_cast<size_t>(MAX_TEXT_LENGTH)) {
    pool_.run().RaiseRunError(ERR_OUT_OF_STRING_SPACE);
  }
  pool_.TakeTemporary(static_cast<int32_t>(count));
  result.pool_ = &pool_;
  result.storage_ = pool_.GetBuffer();
  result.storage_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    result.storage_[i] = ToUpper(raw_tail[start + i]);
  }
  result.view_ = std::string_view(result.storage_.data(), count);
  return result;
}

int16_t TextOps::PositionOf(TextArg text, TextArg pattern) {
  std::string_view haystack = text.Bytes();
  std::string_view needle = pattern.Bytes();
  int16_t position = 0;
  // An empty text gives 0 even for an empty pattern, so this test comes first.
  if (haystack.empty()) {
    position = 0;
  } else if (needle.empty()) {
    position = 1;
  } else {
    size_t found = haystack.find(needle);
    // find counts from 0: "cd" in "abcd" is found at 2 and reported as 3.
    position = found == std::string_view::npos ? 0 : static_cast<int16_t>(found + 1);
  }
  text.Consume();
  pattern.Consume();
  return position;
}

Temporary TextOps::LeftPart(TextArg text, int32_t count) {
  // Checked before the cast, which would turn a negative count into a huge size.
  if (count < 0) pool_.run().RaiseRunError(ERR_ILLEGAL_FUNCTION_CALL);
  size_t n = std::min(static_cast<size_t>(count), text.raw().size());
  return SubText(text, 0, n);
}

Temporary TextOps::MiddlePart(TextArg text, int32_t start, int32_t length) {
  if (length < 0 || start < 1) pool_.run().RaiseRunError(ERR_ILLEGAL_FUNCTION_CALL);
  size_t size = text.raw().size();
  // In a 5-byte text, start 4 with length 32767 gives offset 3 and n = 2; start 6 gives the empty
  // text.
  size_t offset = static_cast<size_t>(start - 1);
  if (offset >= size) return SubText(text, 0, 0);
  size_t n = std::min(static_cast<size_t>(length), size - offset);
  return SubText(text, offset, n);
}

// An all-blank text leaves first at the size and gives the empty text. The raw bytes are enough,
// as lower-casing never changes a blank.
Temporary TextOps::TrimLeading(TextArg text) {
  std::string_view bytes = text.raw();
  size_t first = 0;
  while (first < bytes.size() && bytes[first] == BLANK) ++first;
  return SubText(text, first, bytes.size() - first);
}

Temporary TextOps::TrimTrailing(TextArg text) {
  std::string_view bytes = text.raw();
  size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == BLANK) --end;
  return SubText(text, 0, end);
}

Temporary TextOps::LowerCase(TextArg text) {
  Temporary result = SubText(text, 0, text.raw().size());
  // Only a mark is set; the bytes are lowered when Bytes, a copy or an assignment needs them.
  result.lowered_ = result.length() > 0;
  return result;
}

Temporary TextOps::Blanks(int32_t count) {
  if (count < 0) pool_.run().RaiseRunError(ERR_ILLEGAL_FUNCTION_CALL);
  Temporary result;
  if (count == 0) return result;
  pool_.TakeTemporary(count);
  result.pool_ = &pool_;
  result.storage_ = pool_.GetBuffer();
  result.storage_.assign(static_cast<size_t>(count), BLANK);
  result.view_ = std::string_view(result.storage_.data(), result.storage_.size());
  return result;
}

int16_t TextOps::LengthOf(TextArg text) {
  int16_t length = static_cast<int16_t>(text.length());
  text.Consume();
  return length;
}

bool TextOps::TextEquals(TextArg a, TextArg b) {
  bool equal = a.length() == b.length();
  if (equal) {
    std::string_view x = a.raw();
    std::string_view y = b.raw();
    if (a.lowered() == b.lowered()) {
      equal = x == y;
    } else {
      // Only the pending side is lowered, byte by byte, so a pending "ON" equals "on" without a
      // copy.
      for (size_t i = 0; equal && i < x.size(); ++i) {
        char cx = a.lowered() ? ToLower(x[i]) : x[i];
        char cy = b.lowered() ? ToLower(y[i]) : y[i];
        equal = cx == cy;
      }
    }
  }
  a.Consume();
  b.Consume();
  return equal;
}

Temporary TextOps::Concatenate(TextArg a, TextArg b) {
  int32_t total = a.length() + b.length();
  if (total > MAX_TEXT_LENGTH) pool_.run().RaiseRunError(ERR_ILLEGAL_FUNCTION_CALL);
  Temporary result;
  if (total == 0) {
    a.Consume();
    b.Consume();
    return result;
  }
  // Both operands are still charged here: joining temporaries of 3 and 4 bytes holds 6 + 6 + 10
  // until they are consumed.
  pool_.TakeTemporary(total);
  result.pool_ = &pool_;
  result.storage_ = pool_.GetBuffer();
  result.storage_.reserve(static_cast<size_t>(total));
  AppendBytes(result.storage_, a.raw(), a.lowered());
  AppendBytes(result.storage_, b.raw(), b.lowered());
  result.view_ = std::string_view(result.storage_.data(), result.storage_.size());
  a.Consume();
  b.Consume();
  return result;
}

int16_t TextOps::PositionAdd(int32_t position, int32_t delta) {
  // The sum is formed in 32 bits, so 32767 + 1 is caught as 32768 instead of wrapping in the cast.
  int32_t result = position + delta;
  if (result < -32768 || result > 32767) pool_.run().RaiseRunError(ERR_OVERFLOW);
  return static_cast<int16_t>(result);
}

}  // namespace calshift
