// The command line: the command tail normalised (capitals, no leading,
// trailing or doubled blanks) and split into the input and output names.
// An empty command line prints the usage text.
//
// Besides the names in capitals, which every message shows, the command
// line keeps the names in the spelling the user typed (TypedNames): the
// host is given that spelling, so a file is created in the case typed.
#pragma once

#include <string>
#include <string_view>

#include "textio/runtime.h"

namespace calshift {

inline constexpr std::string_view DEFAULT_OUTPUT_NAME = "calshift.DUM";

struct CommandNames {
  explicit CommandNames(TextPool& pool) : CommandText(pool), InputName(pool), OutputName(pool) {}

  TextValue CommandText;
  TextValue InputName;
  TextValue OutputName;
};

// The two names as typed: the same bytes as InputName and OutputName but
// for the case of letters.
struct TypedNames {
  std::string input;
  std::string output;
};

// Returns false after writing the usage text (the command line is empty);
// true with the names set otherwise.
bool ParseCommandLine(Runtime& rt, std::string_view raw_tail, CommandNames& names);

// The typed spelling of the names that ParseCommandLine derives from the
// same tail.
TypedNames TypedNamesOf(std::string_view raw_tail);

}  // namespace calshift
