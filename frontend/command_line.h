// The command line: the command tail normalised (capitals, no leading,
// trailing or doubled blanks) and split into the input and output names.
// An empty command line prints the usage text.
//
// Besides the names in capitals, which every message shows, the command
// line keeps each name in the spelling the user typed: the host is given
// that spelling, so a file is created in the case typed.
#pragma once

#include <string>
#include <string_view>

#include "files/channels.h"
#include "runtime/stage_parts.h"
#include "text/text_value.h"

namespace calshift {

inline constexpr std::string_view DEFAULT_OUTPUT_NAME = "calshift.DUM";

// The two names of a run, each as the program judges it (a text value, in
// capitals) and as the user typed it (the same bytes but for the case of
// letters), filled once by ParseCommandLine.
struct CommandNames {
  explicit CommandNames(TextPool& pool) : CommandText(pool), InputName(pool), OutputName(pool) {}

  FileNameArg Input() const { return {InputName.view(), typed_input}; }
  FileNameArg Output() const { return {OutputName.view(), typed_output}; }

  TextValue CommandText;
  TextValue InputName;
  TextValue OutputName;
  std::string typed_input;
  std::string typed_output;
};

// Returns false after writing the usage text (the command line is empty);
// true with the names set otherwise.
bool ParseCommandLine(const StageParts& stage, std::string_view raw_tail, CommandNames& names);

}  // namespace calshift
