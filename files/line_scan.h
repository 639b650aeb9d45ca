// The line rules' scanner: which bytes of a block end, shape or end the data
// of a line, and where the common line ends. The one scan over every byte
// that is read.
//
// The rules, the same for every file whatever it was written with:
//   - CR ends a line; an LF right after it is consumed with it.
//   - A lone LF does not end a line: it and any LFs right after it are
//     kept, and so is a CR that directly follows such a run.
//   - NUL is dropped wherever it stands.
//   - On a disk file, 0x1A ends the data: it and all after it are never
//     delivered. On a character device it is an ordinary byte.
//   - Every other byte is kept unchanged.
// LineScan holds which bytes are special and finds runs of the others;
// ShortLine finds the common line, ordinary bytes up to a CR, with the
// bytes after it that decide where the next line begins. LineInput applies
// the rules to every other line byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "run/delivery.h"

namespace calshift {

inline constexpr char CR = 0x0D;
inline constexpr char LF = 0x0A;
inline constexpr char NUL = 0x00;
inline constexpr int32_t LINE_PIECE_SIZE = 255;

class LineScan {
 public:
  explicit LineScan(bool character_device)
      : data_end_(character_device ? CR : END_OF_FILE_MARK), device_(character_device) {}

  // The special bytes: CR, LF, NUL and the byte that ends the data (on a
  // device none, and CR, already special, stands in for it).
  bool IsSpecial(char c) const { return c == CR || c == LF || c == NUL || c == data_end_; }
  // Whether `c` ends the data of the file.
  bool EndsData(char c) const { return !device_ && c == END_OF_FILE_MARK; }
  // Whether a byte of 0x1A or below (a candidate) is special.
  bool IsSpecialCandidate(char c) const { return (special_bits_ >> static_cast<uint8_t>(c)) & 1u; }

  // The end of the run of ordinary bytes that starts at `from`.
  const char* OrdinaryRunEnd(const char* from, const char* end) const {
#if defined(__SSE2__)
    // Thirty-two bytes at a time. Every special byte is 0x1A or below, so
    // one unsigned compare per byte finds the candidates; the first of
    // them that is special ends the run, and most lines have one
    // candidate, their CR, found with one test of the mask.
    const __m128i highest = _mm_set1_epi8(LAST_CANDIDATE);
    auto candidates = [&](const char* at) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, highest), bytes);
      return static_cast<uint32_t>(_mm_movemask_epi8(low));
    };
    auto first_special = [&](const char* at, uint32_t mask) -> const char* {
      for (; mask != 0; mask &= mask - 1) {
        const char* candidate = at + __builtin_ctz(mask);
        if (IsSpecialCandidate(*candidate)) return candidate;
      }
      return nullptr;
    };
    while (end - from >= 32) {
      if (uint32_t mask = candidates(from) | candidates(from + 16) << 16) {
        if (const char* found = first_special(from, mask)) return found;
      }
      from += 32;
    }
    if (end - from >= 16) {
      if (const char* found = first_special(from, candidates(from))) return found;
      from += 16;
    }
#endif
    while (from < end && !IsSpecial(*from)) ++from;
    return from;
  }

 private:
  // The highest special byte, and the special bytes as bits of a word.
  static constexpr char LAST_CANDIDATE = END_OF_FILE_MARK;
  static_assert(CR < LAST_CANDIDATE && LF < LAST_CANDIDATE && NUL < LAST_CANDIDATE);
  static constexpr uint32_t Bit(char c) { return 1u << static_cast<uint8_t>(c); }

  char data_end_;
  bool device_;
  uint32_t special_bits_ = Bit(CR) | Bit(LF) | Bit(NUL) | Bit(data_end_);
};

// The candidates for a special byte (0x1A and below) and the colons among
// 64 bytes, as bits, the first byte lowest: the common lines of a run are
// found in these masks.
struct ByteMasks {
  uint64_t candidates = 0;
  uint64_t colons = 0;

  static constexpr size_t WIDTH = 64;
  // The masks of [from, from + WIDTH). REQUIRES: all of it readable.
  [[gnu::always_inline]] static ByteMasks Of(const char* from) {
    return {CandidatesOf<WIDTH>(from), ColonsOf<WIDTH>(from)};
  }
  // Each mask alone, of the first COUNT bytes (a multiple of 16, up to 64).
  template <size_t COUNT>
  [[gnu::always_inline]] static uint64_t CandidatesOf(const char* from) {
    return MaskOf<COUNT>(from, [](auto bytes) {
#if defined(__SSE2__)
      return _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(END_OF_FILE_MARK)), bytes);
#else
      return bytes <= END_OF_FILE_MARK;
#endif
    });
  }
  template <size_t COUNT>
  [[gnu::always_inline]] static uint64_t ColonsOf(const char* from) {
    return MaskOf<COUNT>(from, [](auto bytes) {
#if defined(__SSE2__)
      return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'));
#else
      return bytes == ':';
#endif
    });
  }

 private:
  // The bits of `test` for the COUNT bytes from `from`: 16 at a time, or
  // one byte at a time without SSE2.
  template <size_t COUNT, class Test>
  [[gnu::always_inline]] static uint64_t MaskOf(const char* from, Test test) {
    static_assert(COUNT % 16 == 0 && COUNT <= 64);
    uint64_t mask = 0;
#if defined(__SSE2__)
    for (size_t i = 0; i < COUNT / 16; ++i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i));
      mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(test(bytes))))
              << (16 * i);
    }
#else
    for (size_t i = 0; i < COUNT; ++i) {
      mask |= static_cast<uint64_t>(test(static_cast<uint8_t>(from[i]))) << i;
    }
#endif
    return mask;
  }
};

// A line's end as the masks show it: its first candidate, and its first
// colon before that (null for none).
struct MaskedLineEnd {
  const char* stop;
  const char* colon;
};

// The bytes of a block from a line's start that FindMaskedLineEnd needs.
inline constexpr ptrdiff_t MASKED_LINE_REACH = 2 * ByteMasks::WIDTH + 2;

// The first candidate from `at` on and the first colon before it, from the
// masks of the 64 bytes at `at` and, for a longer line, of the 64 after
// them; a null stop when the block ends within 130 bytes of `at` or the
// line is longer, so that a stop found has two more bytes of the block
// after it (for the LF of a line end and the byte that follows). The
// masks start where the line starts, so a short line costs one set of
// them and a branch that goes the same way line after line.
[[gnu::always_inline]] inline MaskedLineEnd FindMaskedLineEnd(const char* at, const char* end) {
  if (end - at < MASKED_LINE_REACH) return {nullptr, nullptr};
  constexpr size_t HALF = ByteMasks::WIDTH / 2;
  if (const uint64_t candidates = ByteMasks::CandidatesOf<ByteMasks::WIDTH>(at)) [[likely]] {
    const int first = __builtin_ctzll(candidates);
    const uint64_t before = (uint64_t{1} << first) - 1;
    // Most names end within 32 bytes: the colons of the other 32 only for
    // a longer line without a colon in them.
    uint64_t colons = ByteMasks::ColonsOf<HALF>(at) & before;
    if (colons == 0 && first > static_cast<int>(HALF)) [[unlikely]] {
      colons = (ByteMasks::ColonsOf<HALF>(at + HALF) << HALF) & before;
    }
    const char* colon = nullptr;
    if (colons != 0) colon = at + __builtin_ctzll(colons);
    return {at + first, colon};
  }
  const char* next = at + ByteMasks::WIDTH;
  const ByteMasks next_masks = ByteMasks::Of(next);
  if (next_masks.candidates == 0) return {nullptr, nullptr};
  const int first = __builtin_ctzll(next_masks.candidates);
  const char* colon = nullptr;
  if (const uint64_t colons = ByteMasks::ColonsOf<ByteMasks::WIDTH>(at)) {
    colon = at + __builtin_ctzll(colons);
  } else if (const uint64_t later = next_masks.colons & ((uint64_t{1} << first) - 1)) {
    colon = next + __builtin_ctzll(later);
  }
  return {next + first, colon};
}

// The common line: shorter than a piece, ordinary bytes up to a CR, and the
// byte after the CR in the block too, so that the rules can be applied to it
// in one go. Each question is answered only when asked: the reading loop
// asks one or two of them per line.
class ShortLine {
 public:
  // No common line.
  ShortLine() = default;
  // The line [start, stop), its CR at `stop`, in a block that ends at `end`.
  ShortLine(const char* start, const char* stop, const char* end)
      : start_(start), stop_(stop), end_(end) {}

  bool found() const { return stop_ != nullptr; }
  // The line, without its line end.
  std::string_view bytes() const {
    return std::string_view(start_, static_cast<size_t>(stop_ - start_));
  }
  // Where the next line begins: past the CR, and past an LF right after it.
  const char* next() const { return stop_[1] == LF ? stop_ + 2 : stop_ + 1; }
  // The byte after the CR ends the data (it stays unread).
  bool ends_data(const LineScan& scan) const { return scan.EndsData(stop_[1]); }
  // Ended by CR LF, with a byte of data after it in the block.
  bool followed(const LineScan& scan) const {
    return end_ - stop_ >= 3 && stop_[1] == LF && !scan.EndsData(stop_[2]);
  }

 private:
  const char* start_ = nullptr;
  const char* stop_ = nullptr;
  const char* end_ = nullptr;
};

// The common line at block[position, count), if there is one there.
[[gnu::always_inline]] inline ShortLine ScanShortLine(const char* block, size_t position,
                                                      size_t count, const LineScan& scan) {
  const char* start = block + position;
  const char* end = block + count;
  const char* stop = scan.OrdinaryRunEnd(start, end);
  if (end - stop < 2 || *stop != CR || stop - start >= LINE_PIECE_SIZE) return {};
  return ShortLine(start, stop, end);
}

}  // namespace calshift
