// The list-style number text of a counter: a sign position (blank or '-'),
// the digits in plain or exponent form with at most 7 significant digits,
// and one trailing blank. At most 14 bytes; takes no pool space.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/counter.h"

namespace calshift {

inline constexpr int EXPANSION_DIGITS = 16;
inline constexpr int NUMBER_DIGITS = 7;

struct NumberTextBytes {
  char bytes[16];
  uint8_t size = 0;
  std::string_view view() const { return std::string_view(bytes, size); }
};

NumberTextBytes NumberText(Counter value);

}  // namespace calshift
