// A logical line's parts as the rules cut them: the name before the first
// colon, the value after it with its blanks trimmed on both sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/text_value.h"

namespace calshift {

// A run of bytes: where they are and how many.
struct Bytes {
  const char* data;
  int32_t length;

  explicit Bytes(const TextValue& value) : data(value.view().data()), length(value.length()) {}
  Bytes(const char* from, const char* to) : data(from), length(static_cast<int32_t>(to - from)) {}
  std::string_view view() const { return {data, static_cast<size_t>(length)}; }
};

// A logical line's name and value, blanks trimmed around the value.
struct Property {
  Bytes name;
  Bytes value;

  static Property Of(Bytes line, const char* colon) {
    const char* first = colon + 1;
    const char* last = line.data + line.length;
    while (first < last && *first == ' ') ++first;
    while (last > first && last[-1] == ' ') --last;
    return {Bytes(line.data, colon), Bytes(first, last)};
  }
};

}  // namespace calshift
