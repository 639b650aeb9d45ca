// The ASCII letter rule: only A to Z and a to z are letters; every other
// byte, the letters of code page 850 among them, keeps its case.
//
// A leaf header with no dependencies, so that every room (the host
// included) uses the one rule.
#pragma once

#include <cstddef>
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

}  // namespace calshift
