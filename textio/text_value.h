// Text values and the operations on them.
//
// A text is 0 to 32767 bytes; only 0x20 is a blank and only A-Z/a-z are
// letters. Three kinds of text meet in an expression:
//   - TextValue: a variable's value. It owns its bytes and its pool space.
//   - Temporary: an intermediate result, alive from the operation that
//     makes it to the operation that consumes it.
//   - a fixed text (std::string_view): the program's own texts, which take
//     no pool space.
// TextArg stands for any of the three as an operand. An operation makes its
// result (takes its space) before it releases an intermediate operand; an
// operand held by a variable or a fixed text is never released. This order
// is what decides when the pool runs out, so it is kept exactly.
//
// Results are cut out of their operand without copying where they can be
// (a part of a text, a trimmed text), and lower-casing is applied lazily,
// so comparing a lower-cased text with a keyword costs no copy. Both are
// invisible to callers: the pool charges every result at its full size.
//
// REQUIRES: a Temporary that views a variable's bytes is consumed before
// that variable changes (always so within one expression).
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/text_pool.h"

namespace calshift {

inline constexpr int16_t REST_OF_TEXT = 32767;

class Temporary {
 public:
  Temporary() = default;  // the empty text: no space, not intermediate
  Temporary(Temporary&& other) noexcept;
  Temporary& operator=(Temporary&& other) noexcept;
  ~Temporary() { Release(); }

  // Wraps bytes for which `pool` has already been charged one intermediate
  // result of bytes.size() (TakeTemporary). An empty buffer gives the empty
  // text.
  static Temporary FromCharged(TextPool& pool, ByteBuffer&& bytes);

  int32_t length() const { return static_cast<int32_t>(view_.size()); }
  // The bytes as they stand; lower-cased only when lowered() is true.
  std::string_view raw() const { return view_; }
  bool lowered() const { return lowered_; }

 private:
  friend class TextArg;
  friend class TextOps;
  friend class TextValue;

  void Release();
  // Turns a pending lower-casing into real bytes.
  void Materialize();

  TextPool* pool_ = nullptr;  // set while the result holds pool space
  ByteBuffer storage_;        // the bytes, when this result owns them
  std::string_view view_;
  bool lowered_ = false;
};

class TextValue {
 public:
  explicit TextValue(TextPool& pool) : pool_(pool) {}
  TextValue(const TextValue&) = delete;
  TextValue& operator=(const TextValue&) = delete;
  ~TextValue();

  std::string_view view() const { return view_; }
  int32_t length() const { return static_cast<int32_t>(view_.size()); }
  bool empty() const { return view_.empty(); }

  // AssignText: an intermediate result becomes the value without a copy;
  // a variable's value or a fixed text is copied first. The old value is
  // released after the new one exists; on a failure the old value stays.
  void Assign(class TextArg value);
  // this = Concatenate(this, tail), with exactly that accounting, but the
  // tail is appended in place.
  void AssignConcatenation(class TextArg tail);

 private:
  void Adopt(Temporary& temporary);
  void CopyIn(std::string_view bytes, bool lower);

  TextPool& pool_;
  ByteBuffer bytes_;
  std::string_view view_;
};

// An operand: a variable's value, a fixed text or an intermediate result
// (which the operation consumes).
class TextArg {
 public:
  TextArg(const TextValue& value) : view_(value.view()) {}  // NOLINT
  TextArg(std::string_view fixed) : view_(fixed) {}          // NOLINT
  TextArg(const char* fixed) : view_(fixed) {}               // NOLINT
  TextArg(Temporary&& temporary)                             // NOLINT
      : view_(temporary.view_), lowered_(temporary.lowered_),
        temporary_(&temporary) {}

  int32_t length() const { return static_cast<int32_t>(view_.size()); }
  std::string_view raw() const { return view_; }
  bool lowered() const { return lowered_; }
  bool is_temporary() const { return temporary_ != nullptr; }

  // The bytes with any pending lower-casing applied.
  std::string_view Bytes();
  // Releases an intermediate operand (its space goes back to the pool).
  // A writer calls it once the bytes have been written.
  void Consume();

 private:
  friend class TextOps;
  friend class TextValue;
  // Hands the operand's storage to `result`, which views part of it.
  void ConsumeInto(Temporary& result);

  std::string_view view_;
  bool lowered_ = false;
  Temporary* temporary_ = nullptr;
};

// The text operations. Each raises its run-time errors through the run
// state of the pool it was made with.
class TextOps {
 public:
  explicit TextOps(TextPool& pool) : pool_(pool) {}

  TextPool& pool() const { return pool_; }

  // The command tail: leading blanks skipped, cut at the first CR or NUL,
  // a-z in capitals.
  Temporary CommandTail(std::string_view raw_tail);
  // 1-based position of `pattern` in `text`, 0 when absent.
  int16_t PositionOf(TextArg text, TextArg pattern);
  Temporary LeftPart(TextArg text, int32_t count);
  Temporary MiddlePart(TextArg text, int32_t start, int32_t length);
  Temporary TrimLeading(TextArg text);
  Temporary TrimTrailing(TextArg text);
  Temporary LowerCase(TextArg text);
  Temporary Blanks(int32_t count);
  int16_t LengthOf(TextArg text);
  bool TextEquals(TextArg a, TextArg b);
  Temporary Concatenate(TextArg a, TextArg b);
  // position + delta, ending the run with 6 outside the 16-bit range.
  int16_t PositionAdd(int32_t position, int32_t delta);

 private:
  Temporary SubText(TextArg& text, size_t offset, size_t count);

  TextPool& pool_;
};

}  // namespace calshift
