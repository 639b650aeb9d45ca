// The upper half of the screen font is code page 850 itself: each byte's
// glyph there is checked against the C library's own conversion of the
// code page, so that no entry of the table can be off unseen. The lower
// half shows pictures that no converter knows; the screen tests cover it.
#include "run/cp850_glyphs.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <memory>
#include <string>

namespace calshift {
namespace {

// `byte` in UTF-8 as the C library converts it from code page 850; empty
// when it cannot.
std::string LibraryUtf8(iconv_t converter, uint8_t byte) {
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* in_at = in;
  size_t in_left = 1;
  char* out_at = out;
  size_t out_left = sizeof out;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1)) return {};
  return std::string(out, static_cast<size_t>(out_at - out));
}

TEST(Cp850Glyphs, TheUpperHalfIsCodePage850AndThePrintableAsciiIsItself) {
  iconv_t converter = iconv_open("UTF-8", "CP850");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    GTEST_SKIP() << "the C library converts no code page 850 here";
  }
  // Closed however the test ends.
  const std::unique_ptr<void, int (*)(iconv_t)> closing(converter, iconv_close);
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string ours;
    AppendGlyphUtf8(ours, static_cast<uint8_t>(byte));
    const std::string expected = LibraryUtf8(converter, static_cast<uint8_t>(byte));
    ASSERT_FALSE(expected.empty()) << std::hex << byte;
    EXPECT_EQ(ours, expected) << "byte 0x" << std::hex << byte;
  }
  for (int byte = 0x20; byte <= 0x7E; ++byte) {
    EXPECT_EQ(Cp850Glyph(static_cast<uint8_t>(byte)), static_cast<char16_t>(byte)) << byte;
  }
}

}  // namespace
}  // namespace calshift
