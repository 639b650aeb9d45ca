#include "frontend/command_line.h"

#include <cassert>
#include <utility>

#include "text/ascii.h"

namespace calshift {
namespace {

constexpr std::string_view USAGE_LINES[] = {
    "CALSHIFT inputfile [outputfile]",
    "If no outputfile is given, output file name is CALSHIFT.VCS",
    "If outputfile exist, program is stopping (also if CALSHIFT.VCS).",
    "Example: CALSHIFFT fileinput.ics fileoutput.vcs",
};

// The command text in the spelling the user typed. The command text is the
// raw tail in capitals with blanks taken out (leading, trailing, doubled)
// and cut at CR or NUL, so walking both side by side finds, for each of its
// bytes, the typed byte it came from.
std::string TypedSpellingOf(std::string_view raw_tail, std::string_view command_text) {
  std::string typed;
  typed.reserve(command_text.size());
  size_t raw = 0;
  for (char judged : command_text) {
    while (raw < raw_tail.size() && ToUpperAscii(raw_tail[raw]) != judged) ++raw;
    assert(raw < raw_tail.size());
    typed += raw_tail[raw++];
  }
  return typed;
}

}  // namespace

bool ParseCommandLine(const StageParts& stage, std::string_view raw_tail, CommandNames& names) {
  TextOps& t = stage.text;
  StatementPoll& poll = stage.poll;
  poll();
  names.CommandText.Assign(t.TrimLeading(t.TrimTrailing(t.CommandTail(raw_tail))));
  for (;;) {
    poll();
    int16_t pair = t.PositionOf(names.CommandText, "  ");
    if (pair == 0) break;
    poll();
    // Operands are made left to right; C++ leaves the order of function
    // arguments open, so the two parts are made one after the other.
    Temporary left = t.LeftPart(names.CommandText, t.PositionAdd(pair, -1));
    Temporary rest = t.MiddlePart(names.CommandText, t.PositionAdd(pair, 1), REST_OF_TEXT);
    names.CommandText.Assign(t.Concatenate(std::move(left), std::move(rest)));
  }
  poll();
  if (t.TextEquals(names.CommandText, t.Blanks(t.LengthOf(names.CommandText)))) {
    for (std::string_view line : USAGE_LINES) {
      poll();
      stage.console.ConsoleWriteLine(line);
    }
    return false;
  }
  const std::string typed = TypedSpellingOf(raw_tail, names.CommandText.view());
  poll();
  int16_t blank = t.PositionOf(names.CommandText, " ");
  if (blank > 0) {
    poll();
    names.InputName.Assign(t.LeftPart(names.CommandText, t.PositionAdd(blank, -1)));
    poll();
    names.OutputName.Assign(
        t.MiddlePart(names.CommandText, t.PositionAdd(blank, 1), REST_OF_TEXT));
    names.typed_input = typed.substr(0, static_cast<size_t>(blank - 1));
    names.typed_output = typed.substr(static_cast<size_t>(blank));
  } else {
    poll();
    names.InputName.Assign(names.CommandText);
    poll();
    names.OutputName.Assign(DEFAULT_OUTPUT_NAME);
    names.typed_input = typed;
    names.typed_output = DEFAULT_OUTPUT_NAME;
  }
  return true;
}

}  // namespace calshift
