// The word compare of a text with a keyword of lower-case letters must
// agree with comparing the text lower-cased byte by byte, for every byte
// in every position.
#include "text/ascii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace calshift {
namespace {

// Compared byte by byte, as the conversion does for a line it charges.
bool LowerCaseMatchesByBytes(const std::string& text, const std::string& keyword) {
  if (text.size() != keyword.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (ToLowerAscii(text[i]) != keyword[i]) return false;
  }
  return true;
}

template <size_t LENGTH>
void ExpectWordCompareAgreesAtEveryByte(const char* keyword) {
  const std::string lower(keyword, LENGTH);
  std::string upper = lower;
  for (char& c : upper) c = ToUpperAscii(c);
  for (const std::string& base : {lower, upper}) {
    for (size_t position = 0; position < LENGTH; ++position) {
      for (int value = 0; value < 256; ++value) {
        std::string text = base;
        text[position] = static_cast<char>(value);
        ASSERT_EQ(LowerCasedBytesAre<LENGTH>(text.data(), keyword),
                  LowerCaseMatchesByBytes(text, lower))
            << keyword << ": byte " << value << " at " << position;
      }
    }
  }
}

TEST(AsciiWord, ComparesAsByteByByteForEveryKeywordLength) {
  // Every length a word is loaded with, and the keywords themselves.
  ExpectWordCompareAgreesAtEveryByte<1>("a");
  ExpectWordCompareAgreesAtEveryByte<2>("ab");
  ExpectWordCompareAgreesAtEveryByte<4>("abcd");
  ExpectWordCompareAgreesAtEveryByte<8>("abcdefgh");
  ExpectWordCompareAgreesAtEveryByte<3>("end");
  ExpectWordCompareAgreesAtEveryByte<5>("begin");
  ExpectWordCompareAgreesAtEveryByte<5>("dtend");
  ExpectWordCompareAgreesAtEveryByte<6>("vevent");
  ExpectWordCompareAgreesAtEveryByte<7>("summary");
  ExpectWordCompareAgreesAtEveryByte<7>("dtstart");
  ExpectWordCompareAgreesAtEveryByte<9>("vcalendar");
}

}  // namespace
}  // namespace calshift
