// Finding where a line's ordinary bytes end: the one scan over every byte
// that is read.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/files/channels.h"

namespace calshift {

inline constexpr char CR = 0x0D;
inline constexpr char LF = 0x0A;
inline constexpr char NUL = 0x00;

// Whether the line rules treat `c` specially; every other byte is simply
// appended, so runs of them are copied in one go.
inline bool IsSpecialByte(unsigned char c, bool character_device) {
  return c == static_cast<unsigned char>(CR) || c == static_cast<unsigned char>(LF) || c == 0 ||
         (c == static_cast<unsigned char>(END_OF_FILE_MARK) && !character_device);
}

// The end of the run of ordinary bytes that starts at `from`.
inline const char* OrdinaryRunEnd(const char* from, const char* end, bool character_device) {
#if defined(__SSE2__)
  // Thirty-two bytes at a time, each compared with the four special bytes
  // (on a device the end-of-data mark is none: CR stands in for it), so
  // that most lines are measured with one test of the mask and no loop.
  const __m128i cr = _mm_set1_epi8(CR);
  const __m128i lf = _mm_set1_epi8(LF);
  const __m128i nul = _mm_setzero_si128();
  const __m128i mark = _mm_set1_epi8(character_device ? CR : END_OF_FILE_MARK);
  auto special_mask = [&](const char* at) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, mark)));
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
  while (from < end && !IsSpecialByte(static_cast<unsigned char>(*from), character_device)) ++from;
  return from;
}

}  // namespace calshift
