// Text values and the operations on them.
//
// A text is 0 to 32767 bytes; only 0x20 is a blank and only A-Z/a-z are
// letters. Three kinds of text meet in an expression:
//   - TextValue: a variable's value. It owns its bytes and its pool space.
//   - Temporary: an intermediate result, alive from the operation that
//     makes it to the operation that consumes it.
//   - a fixed text (std::string_view): the program's own texts, which take
//     no pool space.
// TextArg stands for any of the three as an operand, and goes by reference
// (a copy of it, read back whole right after its fields were stored, waits
// for those stores wherever the call is not inlined). An operation makes its
// result (takes its space) before it releases an intermediate operand; an
// operand held by a variable or a fixed text is never released. This order
// is what decides when the pool runs out, so it is kept exactly.
//
// Results are cut out of their operand without copying where they can be
// (a part of a text, a trimmed text), and a lower-cased text is compared
// with a keyword without being made (LowerCaseEquals). Neither is visible
// to callers: the pool charges every result at its full size.
//
// A line read from a channel is a view into the channel's input block
// ("borrowed" bytes), and so is every value or result made from it without
// a change: a variable that takes it over views the same bytes. Before the
// block is refilled or freed, the channel layer has the pool pin every
// value that views it: the value copies the bytes into its own buffer,
// which was made large enough when it took the view, so pinning never
// fails. Only the copy that the pin makes, once per block, remains of the
// copies the values would otherwise make line by line.
//
// REQUIRES: a Temporary that views a variable's bytes is consumed before
// that variable changes, and one that views an input block before the
// channel reads again (always so within one expression).
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "text/ascii.h"
#include "text/byte_copy.h"
#include "text/byte_search.h"
#include "text/text_pool.h"

namespace calshift {

inline constexpr int16_t REST_OF_TEXT = 32767;

class Temporary {
 public:
  Temporary() = default;  // the empty text: no space, not intermediate
  Temporary(Temporary&& other) noexcept
      : pool_(std::exchange(other.pool_, nullptr)),
        data_(other.data_),
        length_(std::exchange(other.length_, 0)),
        slot_(std::exchange(other.slot_, -1)),
        borrowed_(std::exchange(other.borrowed_, false)) {}
  Temporary& operator=(Temporary&& other) noexcept {
    if (this != &other) {
      Release();
      pool_ = std::exchange(other.pool_, nullptr);
      data_ = other.data_;
      length_ = std::exchange(other.length_, 0);
      slot_ = std::exchange(other.slot_, -1);
      borrowed_ = std::exchange(other.borrowed_, false);
    }
    return *this;
  }
  ~Temporary() { Release(); }

  // Wraps the bytes of `slot`, for which `pool` has already been charged
  // one intermediate result of their length (TakeTemporary). An empty slot
  // gives the empty text and is freed.
  static Temporary FromSlot(TextPool& pool, int slot);
  // Views `length` > 0 bytes of an input block, for which `pool` has
  // already been charged one intermediate result (TakeTemporary).
  static Temporary ViewOfBlock(TextPool& pool, const char* data, int32_t length) {
    Temporary result;
    result.pool_ = &pool;
    result.data_ = data;
    result.length_ = length;
    result.borrowed_ = true;
    return result;
  }

  int32_t length() const { return length_; }
  std::string_view raw() const { return {data_, static_cast<size_t>(length_)}; }

 private:
  friend class TextArg;
  friend class TextOps;
  friend class TextValue;

  void Release() {
    if (pool_ == nullptr) return;
    pool_->ReleaseTemporary(length_);
    if (slot_ >= 0) pool_->FreeSlot(slot_);
    pool_ = nullptr;
    slot_ = -1;
    length_ = 0;
    borrowed_ = false;
  }

  TextPool* pool_ = nullptr;  // set while the result holds pool space
  const char* data_ = nullptr;
  int32_t length_ = 0;
  int16_t slot_ = -1;      // the storage slot holding the bytes, if owned
  bool borrowed_ = false;  // the bytes lie in an input block
};

class TextValue {
 public:
  // `pool` must outlive the value, which is enlisted in it until destroyed.
  explicit TextValue(TextPool& pool) : pool_(pool) { pool_.Enlist(this); }
  TextValue(const TextValue&) = delete;
  TextValue& operator=(const TextValue&) = delete;
  ~TextValue() {
    pool_.Delist(this);
    pool_.ReleaseCost(cost_);
  }

  std::string_view view() const { return {data_, static_cast<size_t>(length_)}; }
  int32_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  // Whether the bytes are a view into an input block.
  bool borrowed() const { return borrowed_; }

  // AssignText: an intermediate result becomes the value without a copy;
  // a variable's value or a fixed text is copied first. The old value is
  // released after the new one exists; on a failure the old value stays.
  inline void Assign(class TextArg&& value);
  // The same for another variable's value, whose cost is known already.
  inline void Assign(const TextValue& value);
  // this = Concatenate(this, tail), with exactly that accounting, but the
  // tail is appended in place.
  inline void AssignConcatenation(class TextArg&& tail);

  // Whether the buffer holds `length` bytes without a request for memory:
  // a view of that many can be pinned, or a value of that many made in it.
  bool HasRoomFor(int32_t length) const { return static_cast<size_t>(length) <= bytes_.capacity(); }
  // The longest length HasRoomFor, up to MAX_TEXT_LENGTH.
  int32_t room() const {
    return bytes_.capacity() < static_cast<size_t>(MAX_TEXT_LENGTH)
               ? static_cast<int32_t>(bytes_.capacity())
               : MAX_TEXT_LENGTH;
  }

  // The same two assignments for a caller that has proved from the lengths
  // that every request they make fits: the pool is charged their net cost
  // at once, which leaves it as the requests one by one would.
  // this = a line of `bytes` in an input block. REQUIRES: HasRoomFor it.
  void AssignProvenView(std::string_view bytes) {
    const auto length = static_cast<int32_t>(bytes.size());
    assert(HasRoomFor(length));
    const int32_t cost = TextPool::CostOf(length);
    pool_.ChargeProven(cost - cost_);
    TakeFittingView(bytes.data(), length, cost);
  }
  // this = a copy of `bytes`, which do not lie in this value's buffer, as
  // Assign of another variable's part makes it. REQUIRES: HasRoomFor them.
  void AssignProvenCopy(std::string_view bytes) {
    assert(HasRoomFor(static_cast<int32_t>(bytes.size())));
    const int32_t old_cost = cost_;
    CopyIn(bytes);
    pool_.ChargeProven(cost_ - old_cost);
  }
  // this = Concatenate(head, tail), as a variable that holds `head` joins
  // `tail` in place: `head` is this value's own bytes or a view of an
  // input block, `tail` a view of an input block. REQUIRES: HasRoomFor the
  // join, which is no longer than a text may be.
  inline void AssignProvenJoin(std::string_view head, std::string_view tail);
  // this = `count` bytes of `line` from `offset`, as Assign of that part
  // would make it; a part of a view that the buffer has room for is taken
  // with its net cost charged at once.
  inline void AssignProvenPart(const TextValue& line, int32_t offset, int32_t count);
  // this = Concatenate(this, tail), where the tail views an input block.
  // REQUIRES: HasRoomFor the join, which is no longer than a text may be.
  inline void AssignProvenConcatenation(const TextValue& tail);

 private:
  friend class TextPool;

  void Adopt(Temporary& temporary);
  // Assign of a copy: the space is taken first, then the old value goes.
  void AssignCopy(const char* data, int32_t length, bool borrowed);
  // AssignConcatenation for any tail and any room.
  void AssignConcatenationInGeneral(TextArg& tail);
  void CopyIn(std::string_view bytes);
  // Takes the view of `length` bytes of an input block. Makes the buffer
  // large enough to hold them first, so that pinning them never fails;
  // when there is no memory for that, the value stays as it was.
  void ViewBlock(const char* data, int32_t length);
  // ViewBlock once the buffer is known to have room; `cost` is the
  // length's.
  inline void TakeFittingView(const char* data, int32_t length, int32_t cost);
  // The length, and with it the cost it holds in the pool.
  void SetLength(int32_t length, int32_t cost) {
    assert(cost == TextPool::CostOf(length));
    length_ = length;
    cost_ = cost;
  }
  void SetLength(int32_t length) { SetLength(length, TextPool::CostOf(length)); }
  // Appends `count` bytes that do not lie in this value's buffer, which has
  // room for them; the value is no view afterwards. Charges nothing.
  inline void JoinInPlace(const char* tail, int32_t count);
  // A value that views an input block copies its bytes into its buffer.
  void PinBytes() noexcept;

  TextPool& pool_;
  ByteBuffer bytes_;
  const char* data_ = nullptr;
  int32_t length_ = 0;
  // What the value holds in the pool, CostOf(length_), kept so that giving
  // it back or passing it on computes nothing.
  int32_t cost_ = 0;
  bool borrowed_ = false;               // data_ lies in an input block, not in bytes_
  TextValue* next_enlisted_ = nullptr;  // the pool's list of live values
};

// An operand: a variable's value, a fixed text or an intermediate result
// (which the operation consumes).
class TextArg {
 public:
  TextArg(const TextValue& value)  // NOLINT(google-explicit-constructor)
      : data_(value.view().data()), length_(value.length()), borrowed_(value.borrowed()) {}
  TextArg(std::string_view fixed)  // NOLINT(google-explicit-constructor)
      : data_(fixed.data()), length_(static_cast<int32_t>(fixed.size())) {}
  TextArg(const char* fixed)  // NOLINT(google-explicit-constructor)
      : TextArg(std::string_view(fixed)) {}
  TextArg(Temporary&& temporary)  // NOLINT(google-explicit-constructor)
      : data_(temporary.data_),
        length_(temporary.length_),
        borrowed_(temporary.borrowed_),
        temporary_(&temporary) {}
  // `count` bytes of a variable's value from `offset`, as a copy of them
  // would be: for an assignment that has cut them out itself.
  static TextArg PartOf(const TextValue& value, int32_t offset, int32_t count) {
    TextArg part(value);
    part.data_ += offset;
    part.length_ = count;
    return part;
  }

  int32_t length() const { return length_; }
  std::string_view Bytes() const { return {data_, static_cast<size_t>(length_)}; }
  // Releases an intermediate operand (its space goes back to the pool).
  // A writer calls it once the bytes have been written.
  void Consume() {
    if (temporary_ != nullptr) temporary_->Release();
  }

 private:
  friend class TextOps;
  friend class TextValue;

  // Borrowed: the operand's bytes and, for an intermediate result, the
  // Temporary that owns them; both must live while the argument is used.
  const char* data_;
  int32_t length_;
  bool borrowed_ = false;  // the bytes lie in an input block
  Temporary* temporary_ = nullptr;
};

// A join made only to be written: Concatenate(Concatenate(a, b), c) (or
// Concatenate(a, b)) charged to the pool exactly so, the inner join made,
// then the outer one, then the inner one released, while its bytes stay in
// their parts. The writer that gets it releases it once written, as it
// releases any intermediate result.
class JoinedText {
 public:
  JoinedText(JoinedText&& other) noexcept
      : pool_(std::exchange(other.pool_, nullptr)),
        parts_{other.parts_[0], other.parts_[1], other.parts_[2]},
        length_(std::exchange(other.length_, 0)) {}
  JoinedText& operator=(JoinedText&&) = delete;
  ~JoinedText() { Consume(); }

  static constexpr int PARTS = 3;
  // The same join, charged nothing: for a caller that has proved from the
  // lengths that the charge fits (it is given back when written).
  static JoinedText Proven(std::string_view a, std::string_view b, std::string_view c = {}) {
    return JoinedText(nullptr, a, b, c, static_cast<int32_t>(a.size() + b.size() + c.size()));
  }
  std::string_view part(int i) const { return parts_[i]; }
  int32_t length() const { return length_; }
  void Consume() {
    if (pool_ != nullptr) pool_->ReleaseTemporary(length_);
    pool_ = nullptr;
  }

 private:
  friend class TextOps;
  JoinedText(TextPool* pool, std::string_view a, std::string_view b, std::string_view c,
             int32_t length)
      : pool_(pool), parts_{a, b, c}, length_(length) {}

  TextPool* pool_;  // set while the join holds pool space
  std::string_view parts_[PARTS];
  int32_t length_;
};

// The text operations. Each raises its run-time errors through the run
// state of the pool it was made with.
class TextOps {
 public:
  // `pool` must outlive the operations.
  explicit TextOps(TextPool& pool) : pool_(pool) {}

  TextPool& pool() const { return pool_; }

  // The command tail: leading blanks skipped, cut at the first CR or NUL,
  // a-z in capitals.
  Temporary CommandTail(std::string_view raw_tail);
  // 1-based position of `pattern` in `text`, 0 when absent. Forced inline,
  // as are TextEquals and the two assignments below: the conversion makes
  // them for every line, and not every compiler inlines them by itself.
  [[gnu::always_inline]] int16_t PositionOf(TextArg&& text, TextArg&& pattern) {
    int16_t position;
    if (pattern.length_ == 1) {
      size_t found = FindByte(text.data_, static_cast<size_t>(text.length_), pattern.data_[0]);
      position = found == static_cast<size_t>(text.length_) ? 0 : static_cast<int16_t>(found + 1);
    } else {
      position = Find(text.Bytes(), pattern.Bytes());
    }
    text.Consume();
    pattern.Consume();
    return position;
  }
  Temporary LeftPart(TextArg&& text, int32_t count) {
    if (count < 0) FailIllegalCall();
    return SubText(text, 0, count < text.length_ ? count : text.length_);
  }
  Temporary MiddlePart(TextArg&& text, int32_t start, int32_t length) {
    if (length < 0 || start < 1) FailIllegalCall();
    int32_t offset = start - 1;
    if (offset >= text.length_) return SubText(text, 0, 0);
    int32_t rest = text.length_ - offset;
    return SubText(text, offset, length < rest ? length : rest);
  }
  Temporary TrimLeading(TextArg&& text) {
    int32_t first = 0;
    while (first < text.length_ && text.data_[first] == ' ') ++first;
    return SubText(text, first, text.length_ - first);
  }
  Temporary TrimTrailing(TextArg&& text) {
    int32_t end = text.length_;
    while (end > 0 && text.data_[end - 1] == ' ') --end;
    return SubText(text, 0, end);
  }
  // The conversion compares through LowerCaseEquals instead; LowerCase is
  // the plain operation that the fused comparison must always agree with.
  Temporary LowerCase(TextArg&& text);
  Temporary Blanks(int32_t count);
  int16_t LengthOf(TextArg&& text) {
    int16_t length = static_cast<int16_t>(text.length_);
    text.Consume();
    return length;
  }
  [[gnu::always_inline]] bool TextEquals(TextArg&& a, TextArg&& b) {
    bool equal = a.Bytes() == b.Bytes();
    a.Consume();
    b.Consume();
    return equal;
  }
  // TextEquals(LowerCase(text), keyword), with the same accounting (the
  // lower-cased result is made, then released by the comparison) but no
  // result object. REQUIRES: keyword has no capitals.
  bool LowerCaseEquals(TextArg&& text, std::string_view keyword) {
    int32_t length = text.length_;
    pool_.TakeTemporary(length);
    bool equal = LowerCaseMatches(text.Bytes(), keyword);
    text.Consume();
    pool_.ReleaseTemporary(length);
    return equal;
  }
  // The answer of LowerCaseEquals, charged nothing.
  static bool LowerCaseMatches(std::string_view text, std::string_view keyword) {
    if (text.size() != keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
      if (ToLowerAscii(text[i]) != keyword[i]) return false;
    }
    return true;
  }
  Temporary Concatenate(TextArg&& a, TextArg&& b);
  // Concatenate(a, b) and Concatenate(Concatenate(a, b), c) for a writer.
  // REQUIRES: no operand is an intermediate result.
  JoinedText JoinForWriting(const TextArg& a, const TextArg& b) {
    int32_t total = a.length_ + b.length_;
    if (total > MAX_TEXT_LENGTH) FailIllegalCall();
    pool_.TakeTemporary(total);
    return JoinedText(total == 0 ? nullptr : &pool_, a.Bytes(), b.Bytes(), {}, total);
  }
  JoinedText JoinForWriting(const TextArg& a, const TextArg& b, const TextArg& c) {
    int32_t inner = a.length_ + b.length_;
    if (inner > MAX_TEXT_LENGTH) FailIllegalCall();
    pool_.TakeTemporary(inner);
    int32_t total = inner + c.length_;
    if (total > MAX_TEXT_LENGTH) FailIllegalCall();
    pool_.TakeTemporary(total);
    pool_.ReleaseTemporary(inner);
    return JoinedText(total == 0 ? nullptr : &pool_, a.Bytes(), b.Bytes(), c.Bytes(), total);
  }
  // position + delta, ending the run with 6 outside the 16-bit range.
  int16_t PositionAdd(int32_t position, int32_t delta) {
    int32_t result = position + delta;
    if (result < -32768 || result > 32767) FailOverflow();
    return static_cast<int16_t>(result);
  }

 private:
  // A part of `text` as a new result: it views the operand's bytes, taking
  // over their slot when the operand is an intermediate result.
  Temporary SubText(TextArg& text, int32_t offset, int32_t count) {
    Temporary result;
    if (count == 0) {
      text.Consume();
      return result;
    }
    pool_.TakeTemporary(count);
    result.pool_ = &pool_;
    result.data_ = text.data_ + offset;
    result.length_ = count;
    result.borrowed_ = text.borrowed_;
    if (Temporary* operand = text.temporary_) {
      result.slot_ = std::exchange(operand->slot_, -1);
      operand->Release();
    }
    return result;
  }
  // A pattern of other than one byte (PositionOf finds one byte inline).
  static int16_t Find(std::string_view text, std::string_view pattern);
  [[noreturn]] void FailIllegalCall();
  [[noreturn]] void FailOverflow();

  TextPool& pool_;
};

[[gnu::always_inline]] inline void TextValue::Assign(TextArg&& value) {
  // The common case, inline: a view of an input block that the buffer has
  // room to take when it is pinned, so nothing is copied or allocated.
  const bool view_fits = value.borrowed_ && HasRoomFor(value.length_);
  Temporary* temporary = value.temporary_;
  if (temporary != nullptr && temporary->pool_ != nullptr) {
    if (!view_fits) {
      Adopt(*temporary);
      return;
    }
    const int32_t old_cost = cost_;
    pool_.AdoptTemporary(temporary->length_);
    temporary->pool_ = nullptr;
    temporary->length_ = 0;
    temporary->borrowed_ = false;
    TakeFittingView(value.data_, value.length_, TextPool::CostOf(value.length_));
    pool_.ReleaseCost(old_cost);
  } else if (view_fits) {
    const int32_t cost = TextPool::CostOf(value.length_);
    pool_.TakeCost(cost);
    pool_.ReleaseCost(cost_);
    TakeFittingView(value.data_, value.length_, cost);
  } else {
    AssignCopy(value.data_, value.length_, value.borrowed_);
  }
}

[[gnu::always_inline]] inline void TextValue::Assign(const TextValue& value) {
  // As Assign of the value's bytes, with the cost it holds already.
  if (value.borrowed_ && HasRoomFor(value.length_)) {
    pool_.TakeCost(value.cost_);
    pool_.ReleaseCost(cost_);
    TakeFittingView(value.data_, value.length_, value.cost_);
    return;
  }
  Assign(TextArg(value));
}

[[gnu::always_inline]] inline void TextValue::AssignConcatenation(TextArg&& tail) {
  // The common continuation, inline: a tail read from an input block, which
  // cannot lie in this value's buffer, and a buffer with room for the join.
  const int32_t old_length = length_;
  const int32_t new_length = old_length + tail.length_;
  if (!tail.borrowed_ || new_length > MAX_TEXT_LENGTH || !HasRoomFor(new_length)) {
    AssignConcatenationInGeneral(tail);
    return;
  }
  const int32_t old_cost = cost_;
  pool_.TakeTemporary(new_length);
  JoinInPlace(tail.data_, tail.length_);
  tail.Consume();
  pool_.AdoptTemporary(new_length);
  pool_.ReleaseCost(old_cost);
}

inline void TextValue::AssignProvenConcatenation(const TextValue& tail) {
  const int32_t old_cost = cost_;
  JoinInPlace(tail.data_, tail.length_);
  pool_.ChargeProven(cost_ - old_cost);
}

[[gnu::always_inline]] inline void TextValue::AssignProvenPart(const TextValue& line,
                                                               int32_t offset, int32_t count) {
  if (line.borrowed_ && HasRoomFor(count)) {
    const int32_t cost = TextPool::CostOf(count);
    pool_.ChargeProven(cost - cost_);
    TakeFittingView(line.data_ + offset, count, cost);
    return;
  }
  Assign(TextArg::PartOf(line, offset, count));
}

inline void TextValue::AssignProvenJoin(std::string_view head, std::string_view tail) {
  const auto joined = static_cast<int32_t>(head.size() + tail.size());
  assert(HasRoomFor(joined) && joined <= MAX_TEXT_LENGTH);
  const int32_t old_cost = cost_;
  // Within its room, so that bytes of its own at the front stay there.
  bytes_.resize(static_cast<size_t>(joined));
  char* home = bytes_.data();
  // A view's bytes lie in an input block, never in this buffer.
  if (!head.empty() && head.data() != home) CopyFewBytes(home, head.data(), head.size());
  CopyFewBytes(home + head.size(), tail.data(), tail.size());
  data_ = home;
  SetLength(joined);
  borrowed_ = false;
  pool_.ChargeProven(cost_ - old_cost);
}

inline void TextValue::JoinInPlace(const char* tail, int32_t count) {
  const int32_t old_length = length_;
  // Within its room, so that the bytes it may view stay where they are.
  assert(HasRoomFor(old_length + count));
  bytes_.resize(static_cast<size_t>(old_length + count));
  char* home = bytes_.data();
  // A view of a block, or a part further in, comes home first.
  if (old_length > 0 && data_ != home) std::memmove(home, data_, static_cast<size_t>(old_length));
  std::memcpy(home + old_length, tail, static_cast<size_t>(count));
  data_ = home;
  SetLength(old_length + count);
  borrowed_ = false;
}

inline void TextValue::TakeFittingView(const char* data, int32_t length, int32_t cost) {
  data_ = data;
  SetLength(length, cost);
  borrowed_ = length > 0;
}

}  // namespace calshift
