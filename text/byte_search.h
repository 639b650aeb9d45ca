// The first occurrence of one byte in a short text, without a library call:
// most texts searched are lines of a few dozen bytes, where the call itself
// would cost more than the search.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace calshift {

// The offset of the first `byte` in [data, data + size), or `size`.
inline size_t FindByte(const char* data, size_t size, char byte) {
  size_t at = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  for (; at + 16 <= size; at += 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
    if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; at < size; ++at) {
    if (data[at] == byte) return at;
  }
  return size;
}

}  // namespace calshift
