// Copies of the few bytes of a line, without a library call: most copies
// the conversion makes are a line or a part of one, a few dozen bytes,
// where the call would cost more than the copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace calshift {

// Copies `count` bytes between buffers that do not overlap, with loads and
// stores of 16 bytes (fewer for less) that may overlap each other.
[[gnu::always_inline]] inline void CopyFewBytes(char* to, const char* from, size_t count) {
  struct Bytes16 {
    char bytes[16];
  };
  auto copy = [&](auto unit, size_t offset) {
    std::memcpy(&unit, from + offset, sizeof unit);
    std::memcpy(to + offset, &unit, sizeof unit);
  };
  if (count > 64) {
    size_t at = 0;
    for (; at + 32 < count; at += 32) {
      copy(Bytes16{}, at);
      copy(Bytes16{}, at + 16);
    }
    copy(Bytes16{}, count - 32);
    copy(Bytes16{}, count - 16);
  } else if (count >= 32) {
    copy(Bytes16{}, 0);
    copy(Bytes16{}, 16);
    copy(Bytes16{}, count - 32);
    copy(Bytes16{}, count - 16);
  } else if (count >= 16) {
    copy(Bytes16{}, 0);
    copy(Bytes16{}, count - 16);
  } else if (count >= 8) {
    copy(uint64_t{}, 0);
    copy(uint64_t{}, count - 8);
  } else if (count >= 4) {
    copy(uint32_t{}, 0);
    copy(uint32_t{}, count - 4);
  } else {
    for (size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

}  // namespace calshift
