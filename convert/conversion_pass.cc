#include "convert/conversion_pass.h"

#include <cstdint>
#include <string_view>

#include "convert/ordinary_lines.h"
#include "convert/property_keywords.h"
#include "convert/property_parts.h"
#include "convert/proven_line.h"

namespace calshift {
namespace {

constexpr std::string_view BLANK_TEXT = " ";
constexpr std::string_view COLON_TEXT = ":";
constexpr std::string_view PROGRESS_DOT = ".";

// The parts of a logical line that the rules look at, measured once.
struct LineParts {
  int32_t name = 0;         // bytes before the colon
  int32_t value_start = 0;  // offset of the trimmed value
  int32_t value = 0;        // bytes of the trimmed value
};

// `colon` is the colon's 1-based position.
LineParts Measure(std::string_view line, int32_t colon) {
  const Property property =
      Property::Of(Bytes(line.data(), line.data() + line.size()), line.data() + colon - 1);
  LineParts parts;
  parts.name = property.name.length;
  parts.value_start = static_cast<int32_t>(property.value.data - line.data());
  parts.value = property.value.length;
  return parts;
}

// What the rules need to know of a logical line.
struct LineKind {
  bool proven = false;  // no request of the line can fail
  // For a proven line: its name, and for a bracket name its value.
  Keyword name = Keyword::Other;
  Keyword bracket = Keyword::Other;
};

// Most lines are ordinary: their steps could charge the pool request by
// request, but the lengths at hand prove that none of those requests can
// fail, and each step then leaves the pool as charging it would. Such a
// line is converted with the values' own charges only; any other line
// charges every request, in the order the operations make them.
class ConversionPass final : public LogicalLineSteps {
 public:
  ConversionPass(const StageParts& stage, const PassParts& parts, ConversionState& state)
      : text_(stage.text),
        pool_(parts.pool),
        poll_(stage.poll),
        console_(stage.console),
        input_(parts.input),
        output_(parts.output),
        s_(state),
        charge_every_request_(parts.charge_every_request),
        ordinary_lines_(parts.pool, parts.output, state) {}

  void Run() {
    StatementPoll::Local poll(poll_);
    poll();
    s_.LastLine.Assign("");
    poll();
    s_.PendingLine.Assign("");
    poll();
    CounterSet(s_.LineCount, 0);
    poll();
    CounterSet(s_.EntryCount, 0);
    poll();
    CounterSet(s_.ConvertedCount, 0);
    poll();
    CounterSet(s_.Level, 0);
    poll();
    CounterSet(s_.EndDateMissing, 1);
    // Once the check at the foot of the loop has found data left, the one at
    // its head would find the same: nothing reads the channel in between.
    bool data_left = false;
    LineInput::Reader input(input_, INPUT_CHANNEL);
    // A poll that takes marks leaves the pool and the values as they were,
    // or ends the run: the predicates that choose a poll may come first.
    for (;;) {
      // The ordinary lines that follow are taken in a run of their own,
      // which leaves everything as these iterations would have.
      if (data_left && !charge_every_request_) ordinary_lines_.Take(input, poll, *this);
      // With data known to be left, the end test is not made here.
      poll.SkipIf(data_left);
      // A line read whole from the block with data after it there: the end
      // test at the foot of the loop finds data left.
      bool followed = false;
      if (data_left || !input.AtEndOfFile()) {
        // A read may go to the host for the next block.
        poll();
        followed = TakeProvenLine(input);
        if (!followed) s_.LastLine.Assign(input.ReadLine());
      }
      const bool blank_test_proven = BlankTestProven();
      poll.SkipIf(blank_test_proven);
      if (StartsWithBlank(s_.LastLine, blank_test_proven)) {
        // A continuation keeps its leading blank.
        const bool join_proven = JoinProven();
        poll.SkipIf(join_proven);
        if (join_proven) {
          s_.PendingLine.AssignProvenConcatenation(s_.LastLine);
        } else {
          s_.PendingLine.AssignConcatenation(s_.LastLine);
        }
      } else {
        poll.Skip();
        if (!text_.TextEquals(s_.PendingLine, "")) ProcessLogicalLine();
        PendingTakesLastLine();
      }
      poll.SkipIf(followed);
      if (!followed && input.AtEndOfFile()) break;
      data_left = true;
    }
    // The last logical line is dropped; the last physical line stands in.
    poll();
    output_.WriteLine(OUTPUT_CHANNEL, s_.LastLine);
  }

 private:
  // Reads the next line into LastLine, as the read at the head of the loop
  // would, when it is short, lies whole in the block with data after it,
  // and its request (C(n) more, one more intermediate result) fits the pool
  // as it is, with room in LastLine for its bytes. False, with nothing
  // read, for any other line.
  [[gnu::always_inline]] bool TakeProvenLine(LineInput::Reader& input) {
    PeekedLine line;
    if (charge_every_request_ || !input.PeekFollowedLine(&line)) return false;
    const auto length = static_cast<int32_t>(line.bytes.size());
    if (!Fits(TextPool::CostOf(length), 1) || !s_.LastLine.HasRoomFor(length)) return false;
    input.SkipPeeked(line);
    s_.LastLine.AssignProvenView(line.bytes);
    return true;
  }

  // Whether PendingLine = Concatenate(PendingLine, LastLine) can be made in
  // place with its request (the join, one more intermediate result) proven
  // to fit: LastLine views the block, the join is no longer than a text
  // may be, and PendingLine has room for it.
  bool JoinProven() const {
    const int32_t joined = s_.PendingLine.length() + s_.LastLine.length();
    return !charge_every_request_ && s_.LastLine.borrowed() && joined <= MAX_TEXT_LENGTH &&
           Fits(TextPool::CostOf(joined), 1) && s_.PendingLine.HasRoomFor(joined);
  }

  // Whether TextEquals(LeftPart(text, 1), " ") is proven to fit the pool.
  bool BlankTestProven() const { return !charge_every_request_ && Fits(TextPool::CostOf(1), 1); }

  // TextEquals(LeftPart(text, 1), " "), made in place when it is proven.
  bool StartsWithBlank(const TextValue& text, bool proven) {
    if (!proven) return text_.TextEquals(text_.LeftPart(text, 1), BLANK_TEXT);
    return !text.empty() && text.view()[0] == ' ';
  }

  // Whether a request of `cost` more bytes, with `temporaries` more
  // intermediate results alive, fits the pool as it is now.
  bool Fits(int32_t cost, int temporaries) const {
    return pool_.temporaries() + temporaries <= MAX_TEMPORARIES &&
           pool_.used() + cost <= pool_.capacity();
  }

  // True when no request that the steps of this logical line make can fail.
  bool Proven(int32_t line_length) const {
    return LineIsProven(pool_.used(), pool_.capacity(), pool_.temporaries(), line_length,
                        s_.LastDate.length());
  }

  // PendingLine = LastLine, once the logical line before is done.
  void PendingTakesLastLine() {
    PollBeforeTakingLine();
    AssignCopy(s_.PendingLine, s_.LastLine);
  }
  void PollBeforeTakingLine() { poll_(); }

  // The dot that an event's end shows.
  void ShowProgressDot() {
    poll_();
    console_.ConsoleWrite(PROGRESS_DOT);
  }

  // The steps that a run of ordinary lines hands back.
  void ShowDotAndPoll() override {
    ShowProgressDot();
    PollBeforeTakingLine();
  }
  void WriteAcrossBlocks(PropertyRule rule, std::string_view a, std::string_view b,
                         std::string_view c) override {
    PollBeforeWrite(rule);
    output_.WriteLine(OUTPUT_CHANNEL, JoinedText::Proven(a, b, c));
  }
  // The poll that follows a rule's write: before the date's copy for the
  // two dates, before PendingLine = LastLine for the others (an event's
  // end shows its dot first, with a poll of its own).
  void PollAfterWrite(PropertyRule rule) override {
    switch (rule) {
      case PropertyRule::StartDate:
        poll_();
        return;
      case PropertyRule::EndDate:
        poll_();
        return;
      default:
        PollBeforeTakingLine();
        return;
    }
  }

  // The polls before the rules' writes, each a step of its own. A run of
  // ordinary lines makes its writes across small blocks through them too,
  // so that a report names the same step whoever made the write.
  void PollBeforeWrite(PropertyRule rule) {
    switch (rule) {
      case PropertyRule::OpenCalendar:
        poll_();
        return;
      case PropertyRule::OpenEvent:
        poll_();
        return;
      case PropertyRule::CloseCalendar:
        poll_();
        return;
      case PropertyRule::AddedEndDate:
        poll_();
        return;
      case PropertyRule::CloseEvent:
        poll_();
        return;
      case PropertyRule::Summary:
        poll_();
        return;
      case PropertyRule::StartDate:
        poll_();
        return;
      case PropertyRule::EndDate:
        poll_();
        return;
      case PropertyRule::None:
        return;
    }
  }

  void ProcessLogicalLine() {
    StatementPoll::Local poll(poll_);
    poll.Skip();
    int16_t colon = text_.PositionOf(s_.PendingLine, COLON_TEXT);
    if (colon == 0) return;
    // Kept in locals rather than members: a poll may call out, after which
    // members would have to be read again.
    LineKind line;
    line.proven = !charge_every_request_ && Proven(s_.PendingLine.length());
    const LineParts parts = line.proven ? Measure(s_.PendingLine.view(), colon) : LineParts{};
    poll.Skip();
    CounterAdd(s_.LineCount);
    poll();
    AssignName(line, parts, colon);
    poll();
    AssignValue(line, parts, colon);
    Classify(&line);

    poll.SkipIf(line.proven);
    if (IsBracket(line, Keyword::Begin, Keyword::VCalendar)) {
      PollBeforeWrite(PropertyRule::OpenCalendar);
      WriteProperty(line);
      poll.Skip();
      CounterAdd(s_.ConvertedCount);
    }
    poll.SkipIf(line.proven);
    if (IsBracket(line, Keyword::Begin, Keyword::VEvent)) {
      poll.Skip();
      CounterSet(s_.EndDateMissing, 1);
      poll.Skip();
      CounterAdd(s_.EntryCount);
      poll.Skip();
      CounterAdd(s_.ConvertedCount);
      poll.Skip();
      CounterAdd(s_.Level);
      PollBeforeWrite(PropertyRule::OpenEvent);
      WriteProperty(line);
    }
    poll.SkipIf(line.proven);
    if (IsBracket(line, Keyword::End, Keyword::VCalendar)) {
      poll.Skip();
      CounterAdd(s_.ConvertedCount);
      PollBeforeWrite(PropertyRule::CloseCalendar);
      WriteProperty(line);
    }
    poll.SkipIf(line.proven);
    if (IsBracket(line, Keyword::End, Keyword::VEvent)) {
      poll.Skip();
      if (CounterEquals(s_.EndDateMissing, 1)) {
        PollBeforeWrite(PropertyRule::AddedEndDate);
        WriteEndDate(line);
      }
      poll.Skip();
      CounterSet(s_.EndDateMissing, 0);
      poll.Skip();
      CounterSubtract(s_.Level);
      poll.Skip();
      CounterAdd(s_.ConvertedCount);
      PollBeforeWrite(PropertyRule::CloseEvent);
      WriteProperty(line);
      ShowProgressDot();
    }
    poll.SkipIf(line.proven);
    if (NameIs(line, Keyword::Summary)) {
      poll.Skip();
      CounterAdd(s_.ConvertedCount);
      PollBeforeWrite(PropertyRule::Summary);
      WriteProperty(line);
    }
    poll.SkipIf(line.proven);
    if (NameIs(line, Keyword::DtStart)) {
      poll.Skip();
      CounterAdd(s_.ConvertedCount);
      PollBeforeWrite(PropertyRule::StartDate);
      WriteProperty(line);
      PollAfterWrite(PropertyRule::StartDate);
      AssignCopy(s_.LastDate, s_.PropertyValue);
    }
    poll.SkipIf(line.proven);
    if (NameIs(line, Keyword::DtEnd)) {
      poll.Skip();
      CounterAdd(s_.ConvertedCount);
      poll.Skip();
      CounterSet(s_.EndDateMissing, 0);
      PollBeforeWrite(PropertyRule::EndDate);
      WriteProperty(line);
      PollAfterWrite(PropertyRule::EndDate);
      AssignCopy(s_.LastDate, s_.PropertyValue);
    }
  }

  // Each step below is one statement of the line's steps, made in both
  // ways: a proven line works on the values' bytes and charges only what
  // they keep, any other charges every request of the operations named.
  // None of them polls: the polls before them stand in ProcessLogicalLine,
  // so that a step has the same address in a report whichever way it ran.

  // PropertyName = LeftPart(PendingLine, colon - 1).
  [[gnu::always_inline]] void AssignName(const LineKind& line, const LineParts& parts,
                                         int16_t colon) {
    if (line.proven) {
      // A copy charges what the part would, less the part's moment alone.
      s_.PropertyName.AssignProvenPart(s_.PendingLine, 0, parts.name);
      return;
    }
    s_.PropertyName.Assign(text_.LeftPart(s_.PendingLine, text_.PositionAdd(colon, -1)));
  }

  // PropertyValue = TrimTrailing(TrimLeading(MiddlePart(PendingLine, colon + 1))).
  [[gnu::always_inline]] void AssignValue(const LineKind& line, const LineParts& parts,
                                          int16_t colon) {
    if (line.proven) {
      s_.PropertyValue.AssignProvenPart(s_.PendingLine, parts.value_start, parts.value);
      return;
    }
    s_.PropertyValue.Assign(text_.TrimTrailing(text_.TrimLeading(
        text_.MiddlePart(s_.PendingLine, text_.PositionAdd(colon, 1), REST_OF_TEXT))));
  }

  // A proven line's name, and for a bracket name its value, told apart once.
  [[gnu::always_inline]] void Classify(LineKind* line) const {
    if (!line->proven) return;
    line->name = NameKeyword(s_.PropertyName.view());
    line->bracket = line->name == Keyword::Begin || line->name == Keyword::End
                        ? BracketKeyword(s_.PropertyValue.view())
                        : Keyword::Other;
  }

  // to = from. A variable's value passes on the cost it holds; the charged
  // way computes it from the length, as Assign of any operand does.
  [[gnu::always_inline]] void AssignCopy(TextValue& to, const TextValue& from) {
    if (charge_every_request_) {
      to.Assign(TextArg(from));
      return;
    }
    to.Assign(from);
  }

  // WriteLine(OUTPUT_CHANNEL, "DTEND:" + LastDate).
  void WriteEndDate(const LineKind& line) {
    if (line.proven) {
      output_.WriteLine(OUTPUT_CHANNEL, JoinedText::Proven(END_DATE_PREFIX, s_.LastDate.view()));
      return;
    }
    output_.WriteLine(OUTPUT_CHANNEL, text_.JoinForWriting(END_DATE_PREFIX, s_.LastDate));
  }

  // TextEquals(LowerCase(text), keyword); a proven line has its name and
  // bracket told apart already.
  bool LowerCaseIs(const TextValue& text, Keyword keyword) {
    return text_.LowerCaseEquals(text, KEYWORD_TEXT[static_cast<int>(keyword)]);
  }
  bool NameIs(const LineKind& line, Keyword name) {
    if (line.proven) return line.name == name;
    return LowerCaseIs(s_.PropertyName, name);
  }

  // Both comparisons are made before the outcome is taken.
  bool IsBracket(const LineKind& line, Keyword name, Keyword value) {
    if (line.proven) return line.name == name && line.bracket == value;
    bool name_matches = NameIs(line, name);
    bool value_matches = LowerCaseIs(s_.PropertyValue, value);
    return name_matches && value_matches;
  }

  void WriteProperty(const LineKind& line) {
    if (line.proven) {
      const std::string_view name = s_.PropertyName.view();
      const std::string_view value = s_.PropertyValue.view();
      // Name and value that still view the line they were cut from, with
      // only the colon between them, are written as that one run of it.
      if (s_.PropertyName.borrowed() && s_.PropertyValue.borrowed() &&
          name.data() + name.size() + 1 == value.data() && name.data()[name.size()] == ':') {
        output_.WriteLine(
            OUTPUT_CHANNEL,
            JoinedText::Proven(std::string_view(name.data(), name.size() + 1 + value.size()), {}));
        return;
      }
      output_.WriteLine(OUTPUT_CHANNEL, JoinedText::Proven(name, COLON_TEXT, value));
      return;
    }
    output_.WriteLine(OUTPUT_CHANNEL,
                      text_.JoinForWriting(s_.PropertyName, COLON_TEXT, s_.PropertyValue));
  }

  TextOps& text_;
  TextPool& pool_;
  StatementPoll& poll_;
  Console& console_;
  LineInput& input_;
  ChannelTable& output_;
  ConversionState& s_;
  const bool charge_every_request_;
  OrdinaryLines ordinary_lines_;
};

}  // namespace

void RunConversionPass(const StageParts& stage, const PassParts& parts, ConversionState& state) {
  ConversionPass(stage, parts, state).Run();
}

}  // namespace calshift
