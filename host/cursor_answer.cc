#include "host/cursor_answer.h"

namespace calshift {
namespace {

constexpr char ESCAPE = '\x1b';
// Larger numbers are no answer of a screen's size.
constexpr int LARGEST_FIELD = 9999;

bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }

// Adds a digit to a field that stays within LARGEST_FIELD.
bool AddDigit(int* field, char digit) {
  const int grown = *field * 10 + (digit - '0');
  if (grown > LARGEST_FIELD) return false;
  *field = grown;
  return true;
}

}  // namespace

bool CursorAnswerScanner::Take(char byte, std::string* keys) {
  if (part_ != Part::None) {
    if (part_ == Part::Column && byte == 'R' && row_ >= 1 && column_ >= 1) {
      position_ = {row_, column_};
      held_.clear();
      part_ = Part::None;
      return true;
    }
    if (Advance(byte)) {
      held_ += byte;
      return false;
    }
    GiveUp(keys);
  }
  if (byte == ESCAPE) {
    held_ = byte;
    part_ = Part::Escape;
    row_ = 0;
    column_ = 0;
  } else {
    *keys += byte;
  }
  return false;
}

void CursorAnswerScanner::GiveUp(std::string* keys) {
  *keys += held_;
  held_.clear();
  part_ = Part::None;
}

bool CursorAnswerScanner::Advance(char byte) {
  switch (part_) {
    case Part::None:
      return false;
    case Part::Escape:
      if (byte != '[') return false;
      part_ = Part::Bracket;
      return true;
    case Part::Bracket:
      if (!IsDigit(byte)) return false;
      part_ = Part::Row;
      return AddDigit(&row_, byte);
    case Part::Row:
      if (byte == ';') {
        part_ = Part::Column;
        return true;
      }
      return IsDigit(byte) && AddDigit(&row_, byte);
    case Part::Column:
      return IsDigit(byte) && AddDigit(&column_, byte);
  }
  return false;
}

}  // namespace calshift
