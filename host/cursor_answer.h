// Telling a terminal's answer to the cursor question ("ESC [ row ; column
// R") apart from the keys typed around it. The terminal may answer late,
// after the program has given up waiting, when its bytes would otherwise
// reach the keyboard watch as keys.
#pragma once

#include <string>

#include "host/host.h"

namespace calshift {

// Takes the bytes from the terminal one at a time. Bytes that may start an
// answer are held until they complete it or turn out to be keys; keys are
// handed on in the order they came.
class CursorAnswerScanner {
 public:
  // Takes the next byte and appends to *keys the bytes now known to be
  // keys. True when the byte completed an answer, which position() holds.
  bool Take(char byte, std::string* keys);
  // Hands the bytes held so far on as keys: no answer follows them.
  void GiveUp(std::string* keys);
  // Whether bytes are held as the start of an answer.
  bool holding() const { return !held_.empty(); }
  const CursorPosition& position() const { return position_; }

 private:
  // Where in "ESC [ row ; column R" the held bytes end.
  enum class Part { None, Escape, Bracket, Row, Column };

  // Moves the held answer on by `byte`; false when the byte does not
  // continue it.
  bool Advance(char byte);

  std::string held_;
  Part part_ = Part::None;
  int row_ = 0;
  int column_ = 0;
  CursorPosition position_;
};

}  // namespace calshift
