#include "frontend/command_line.h"

#include <utility>

namespace calshift {
namespace {

constexpr std::string_view USAGE_LINES[] = {
    "CALSHIFT inputfile [outputfile]",
    "If no outputfile is given, output file name is CALSHIFT.VCS",
    "If outputfile exist, program is stopping (also if CALSHIFT.VCS).",
    "Example: CALSHIFFT fileinput.ics fileoutput.vcs",
};

constexpr char BLANK = ' ';

}  // namespace

bool ParseCommandLine(Runtime& rt, std::string_view raw_tail, CommandNames& names) {
  TextOps& t = rt.text;
  StatementPoll& poll = rt.poll;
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
      rt.console.ConsoleWriteLine(line);
    }
    return false;
  }
  poll();
  int16_t blank = t.PositionOf(names.CommandText, " ");
  if (blank > 0) {
    poll();
    names.InputName.Assign(t.LeftPart(names.CommandText, t.PositionAdd(blank, -1)));
    poll();
    names.OutputName.Assign(
        t.MiddlePart(names.CommandText, t.PositionAdd(blank, 1), REST_OF_TEXT));
  } else {
    poll();
    names.InputName.Assign(names.CommandText);
    poll();
    names.OutputName.Assign(DEFAULT_OUTPUT_NAME);
  }
  return true;
}

TypedNames TypedNamesOf(std::string_view raw_tail) {
  // The same steps as the command text, on the bytes as typed: skip the
  // leading blanks, cut at CR or NUL, trim, collapse blank runs, split.
  size_t start = raw_tail.find_first_not_of(BLANK);
  std::string_view tail = start == std::string_view::npos ? std::string_view() : raw_tail.substr(start);
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  std::string text;
  for (char c : tail) {
    if (c == BLANK && (text.empty() || text.back() == BLANK)) continue;
    text += c;
  }
  while (!text.empty() && text.back() == BLANK) text.pop_back();
  TypedNames typed;
  size_t blank = text.find(BLANK);
  if (blank == std::string::npos) {
    typed.input = text;
    typed.output = std::string(DEFAULT_OUTPUT_NAME);
  } else {
    typed.input = text.substr(0, blank);
    typed.output = text.substr(blank + 1);
  }
  return typed;
}

}  // namespace calshift
