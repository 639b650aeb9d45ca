// The word-at-a-time lower-casing must agree with the letter rule on every
// byte in every position, and the word compare with a byte-by-byte one.
#include "text/ascii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace calshift {
namespace {

TEST(AsciiWord, LowerCasesEveryByteInEveryPositionAsTheLetterRule) {
  // Each byte is tried between neighbours that are capitals and neighbours
  // that are not, so that no carry from one byte into the next goes unseen.
  for (const char neighbour : {'A', 'Z', '@', '[', '\x7F', '\x80', '\xDA', '\xFF'}) {
    for (int position = 0; position < 8; ++position) {
      for (int value = 0; value < 256; ++value) {
        char bytes[8];
        std::memset(bytes, neighbour, sizeof bytes);
        bytes[position] = static_cast<char>(value);
        uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        const uint64_t lowered = LowerCaseAsciiWord(word);
        char result[8];
        std::memcpy(result, &lowered, sizeof result);
        for (int i = 0; i < 8; ++i) {
          ASSERT_EQ(result[i], ToLowerAscii(bytes[i]))
              << "byte " << value << " at " << position << " beside " << int{neighbour};
        }
      }
    }
  }
}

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
