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

  // The end of the run of ordinary bytes that starts at `from`.
  const char* OrdinaryRunEnd(const char* from, const char* end) const {
#if defined(__SSE2__)
    // Thirty-two bytes at a time, each compared with the four special
    // bytes, so that most lines are measured with one test of the mask and
    // no loop.
    const __m128i cr = _mm_set1_epi8(CR);
    const __m128i lf = _mm_set1_epi8(LF);
    const __m128i nul = _mm_set1_epi8(NUL);
    const __m128i data_end = _mm_set1_epi8(data_end_);
    auto special_mask = [&](const char* at) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      __m128i hits =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                       _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, data_end)));
      return static_cast<uint32_t>(_mm_movemask_epi8(hits));
    };
    while (end - from >= 32) {
      uint32_t mask = special_mask(from) | special_mask(from + 16) << 16;
      if (mask != 0) return from + __builtin_ctz(mask);
      from += 32;
    }
    if (end - from >= 16) {
      if (uint32_t mask = special_mask(from)) return from + __builtin_ctz(mask);
      from += 16;
    }
#endif
    while (from < end && !IsSpecial(*from)) ++from;
    return from;
  }

 private:
  char data_end_;
  bool device_;
};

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
