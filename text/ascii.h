// The ASCII letter rule: only A to Z and a to z are letters; every other
// byte, the letters of code page 850 among them, keeps its case.
//
// A leaf header with no dependencies, so that every room (the host
// included) uses the one rule.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace calshift {

constexpr char ToUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ToLowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal lengths and equal bytes, but for the case of ASCII letters.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

// The LENGTH <= 8 bytes at `bytes` as one word, the first byte lowest.
// Loaded straight into registers, two loads overlapping in the middle for
// an odd length: a word put together in memory from pieces would be read
// back only once those stores have gone through, which costs more than
// the compare.
template <size_t LENGTH>
uint64_t BytesWord(const char* bytes) {
  static_assert(LENGTH >= 1 && LENGTH <= 8);
  auto load = [bytes](auto word, size_t offset) {
    std::memcpy(&word, bytes + offset, sizeof word);
    return static_cast<uint64_t>(word);
  };
  if constexpr (std::endian::native != std::endian::little) {
    uint64_t word = 0;
    for (size_t i = 0; i < LENGTH; ++i) {
      word |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
    }
    return word;
  } else if constexpr (LENGTH == 1) {
    return load(uint8_t{}, 0);
  } else if constexpr (LENGTH == 2) {
    return load(uint16_t{}, 0);
  } else if constexpr (LENGTH == 3) {
    return load(uint16_t{}, 0) | load(uint16_t{}, 1) << 8;
  } else if constexpr (LENGTH == 4) {
    return load(uint32_t{}, 0);
  } else if constexpr (LENGTH < 8) {
    return load(uint32_t{}, 0) | load(uint32_t{}, LENGTH - 4) << (8 * (LENGTH - 4));
  } else {
    return load(uint64_t{}, 0);
  }
}
// The word with bit 0x20 set in each of its LENGTH bytes. Compared with
// the BytesWord of a keyword of lower-case ASCII letters only, it tells
// whether the text lower-cased is that keyword: a byte lower-cases to the
// letter c exactly when it is c or c's capital, c - 0x20, which are exactly
// the bytes that have c once bit 0x20 is set (for a keyword byte that is
// no letter this would not hold).
template <size_t LENGTH>
uint64_t LetterFoldedWord(const char* text) {
  constexpr uint64_t CASE_BITS = 0x2020202020202020u >> (8 * (8 - LENGTH));
  return BytesWord<LENGTH>(text) | CASE_BITS;
}

// Whether the LENGTH bytes at `text`, lower-cased, are the LENGTH bytes of
// `keyword`, lower-case ASCII letters only: the answer of comparing the
// lower-cased text byte by byte, in one or two word compares.
template <size_t LENGTH>
bool LowerCasedBytesAre(const char* text, const char* keyword) {
  if constexpr (LENGTH > 8) {
    return LowerCasedBytesAre<8>(text, keyword) &&
           LowerCasedBytesAre<LENGTH - 8>(text + 8, keyword + 8);
  } else {
    return LetterFoldedWord<LENGTH>(text) == BytesWord<LENGTH>(keyword);
  }
}

}  // namespace calshift
