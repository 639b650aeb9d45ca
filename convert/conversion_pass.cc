#include "convert/conversion_pass.h"

namespace calshift {
namespace {

constexpr std::string_view BLANK_TEXT = " ";
constexpr std::string_view COLON_TEXT = ":";
constexpr std::string_view END_DATE_PREFIX = "DTEND:";
constexpr std::string_view PROGRESS_DOT = ".";

class ConversionPass {
 public:
  ConversionPass(Runtime& rt, ConversionState& state)
      : rt_(rt), text_(rt.text), poll_(rt.poll), s_(state) {}

  void Run() {
    poll_();
    s_.LastLine.Assign("");
    poll_();
    s_.PendingLine.Assign("");
    poll_();
    CounterSet(s_.LineCount, 0);
    poll_();
    CounterSet(s_.EntryCount, 0);
    poll_();
    CounterSet(s_.ConvertedCount, 0);
    poll_();
    CounterSet(s_.Level, 0);
    poll_();
    CounterSet(s_.EndDateMissing, 1);
    for (;;) {
      poll_();
      if (!rt_.lines.AtEndOfFile(INPUT_CHANNEL)) {
        poll_();
        s_.LastLine.Assign(rt_.lines.ReadLine(INPUT_CHANNEL));
      }
      poll_();
      if (text_.TextEquals(text_.LeftPart(s_.LastLine, 1), BLANK_TEXT)) {
        // A continuation keeps its leading blank.
        poll_();
        s_.PendingLine.AssignConcatenation(s_.LastLine);
      } else {
        poll_();
        if (!text_.TextEquals(s_.PendingLine, "")) ProcessLogicalLine();
        poll_();
        s_.PendingLine.Assign(s_.LastLine);
      }
      poll_();
      if (rt_.lines.AtEndOfFile(INPUT_CHANNEL)) break;
    }
    // The last logical line is dropped; the last physical line stands in.
    poll_();
    rt_.channels.WriteLine(OUTPUT_CHANNEL, s_.LastLine);
  }

 private:
  void ProcessLogicalLine() {
    poll_();
    int16_t colon = text_.PositionOf(s_.PendingLine, COLON_TEXT);
    if (colon == 0) return;
    poll_();
    CounterAdd(s_.LineCount);
    poll_();
    s_.PropertyName.Assign(text_.LeftPart(s_.PendingLine, text_.PositionAdd(colon, -1)));
    poll_();
    s_.PropertyValue.Assign(text_.TrimTrailing(text_.TrimLeading(
        text_.MiddlePart(s_.PendingLine, text_.PositionAdd(colon, 1), REST_OF_TEXT))));

    poll_();
    if (IsBracket("begin", "vcalendar")) {
      poll_();
      WriteProperty();
      poll_();
      CounterAdd(s_.ConvertedCount);
    }
    poll_();
    if (IsBracket("begin", "vevent")) {
      poll_();
      CounterSet(s_.EndDateMissing, 1);
      poll_();
      CounterAdd(s_.EntryCount);
      poll_();
      CounterAdd(s_.ConvertedCount);
      poll_();
      CounterAdd(s_.Level);
      poll_();
      WriteProperty();
    }
    poll_();
    if (IsBracket("end", "vcalendar")) {
      poll_();
      CounterAdd(s_.ConvertedCount);
      poll_();
      WriteProperty();
    }
    poll_();
    if (IsBracket("end", "vevent")) {
      poll_();
      if (CounterEquals(s_.EndDateMissing, 1)) {
        poll_();
        rt_.channels.WriteLine(OUTPUT_CHANNEL, text_.Concatenate(END_DATE_PREFIX, s_.LastDate));
      }
      poll_();
      CounterSet(s_.EndDateMissing, 0);
      poll_();
      CounterSubtract(s_.Level);
      poll_();
      CounterAdd(s_.ConvertedCount);
      poll_();
      WriteProperty();
      poll_();
      rt_.console.ConsoleWrite(PROGRESS_DOT);
    }
    poll_();
    if (NameIs("summary")) {
      poll_();
      CounterAdd(s_.ConvertedCount);
      poll_();
      WriteProperty();
    }
    poll_();
    if (NameIs("dtstart")) {
      poll_();
      CounterAdd(s_.ConvertedCount);
      poll_();
      WriteProperty();
      poll_();
      s_.LastDate.Assign(s_.PropertyValue);
    }
    poll_();
    if (NameIs("dtend")) {
      poll_();
      CounterAdd(s_.ConvertedCount);
      poll_();
      CounterSet(s_.EndDateMissing, 0);
      poll_();
      WriteProperty();
      poll_();
      s_.LastDate.Assign(s_.PropertyValue);
    }
  }

  // TextEquals(LowerCase(PropertyName), keyword).
  bool NameIs(std::string_view keyword) {
    return text_.LowerCaseEquals(s_.PropertyName, keyword);
  }

  // Both comparisons are made before the outcome is taken.
  bool IsBracket(std::string_view name, std::string_view value) {
    bool name_matches = NameIs(name);
    bool value_matches = text_.LowerCaseEquals(s_.PropertyValue, value);
    return name_matches && value_matches;
  }

  void WriteProperty() {
    rt_.channels.WriteLine(OUTPUT_CHANNEL,
                           text_.Concatenate(text_.Concatenate(s_.PropertyName, COLON_TEXT),
                                             s_.PropertyValue));
  }

  Runtime& rt_;
  TextOps& text_;
  StatementPoll& poll_;
  ConversionState& s_;
};

}  // namespace

void RunConversionPass(Runtime& rt, ConversionState& state) {
  ConversionPass(rt, state).Run();
}

}  // namespace calshift
