#include "host/cursor_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace calshift {
namespace {

// What the scanner makes of `bytes`, taken one at a time, and then given up
// on: the keys in order, and the answers found, as "row,column;".
struct Scanned {
  std::string keys;
  std::string answers;
};

Scanned Scan(const std::string& bytes) {
  CursorAnswerScanner scanner;
  Scanned scanned;
  for (char byte : bytes) {
    if (scanner.Take(byte, &scanned.keys)) {
      scanned.answers += std::to_string(scanner.position().row) + "," +
                         std::to_string(scanner.position().column) + ";";
    }
  }
  scanner.GiveUp(&scanned.keys);
  return scanned;
}

TEST(CursorAnswerScanner, TellsAnswersFromTheKeysAroundThem) {
  const struct {
    const char* label;
    std::string bytes;
    std::string keys;
    std::string answers;
  } cases[] = {
      {"an answer alone", "\x1b[5;1R", "", "5,1;"},
      {"keys before and after", "ab\x1b[24;80Rc", "abc", "24,80;"},
      {"two answers", "\x1b[1;1R\x1b[2;3R", "", "1,1;2,3;"},
      {"an escape alone", "\x1b", "\x1b", ""},
      {"an arrow key", "\x1b[A", "\x1b[A", ""},
      {"an arrow key, then an answer", "\x1b[A\x1b[3;4R", "\x1b[A", "3,4;"},
      {"an escape right after the start of one", "\x1b[5\x1b[6;7R", "\x1b[5", "6,7;"},
      {"no column", "\x1b[5R", "\x1b[5R", ""},
      {"an empty column", "\x1b[5;R", "\x1b[5;R", ""},
      {"an empty row", "\x1b[;5R", "\x1b[;5R", ""},
      {"a zero row", "\x1b[0;5R", "\x1b[0;5R", ""},
      {"a field too large", "\x1b[10000;1R", "\x1b[10000;1R", ""},
      {"the largest field", "\x1b[9999;9999R", "", "9999,9999;"},
      {"cut short", "\x1b[5;1", "\x1b[5;1", ""},
      {"Ctrl+C inside", "\x1b[5\x03;1R", "\x1b[5\x03;1R", ""},
  };
  for (const auto& c : cases) {
    const Scanned scanned = Scan(c.bytes);
    EXPECT_EQ(scanned.keys, c.keys) << c.label;
    EXPECT_EQ(scanned.answers, c.answers) << c.label;
  }
}

TEST(CursorAnswerScanner, HoldsTheStartOfAnAnswerUntilItEnds) {
  CursorAnswerScanner scanner;
  std::string keys;
  for (char byte : std::string("\x1b[12;4")) {
    EXPECT_FALSE(scanner.Take(byte, &keys));
    EXPECT_TRUE(scanner.holding());
  }
  EXPECT_EQ(keys, "");
  EXPECT_TRUE(scanner.Take('R', &keys));
  EXPECT_FALSE(scanner.holding());
  EXPECT_EQ(scanner.position().row, 12);
  EXPECT_EQ(scanner.position().column, 4);
  EXPECT_EQ(keys, "");
}

}  // namespace
}  // namespace calshift
