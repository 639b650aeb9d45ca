// The names and bracket values that the property rules look for, told
// apart by their lower-cased bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "text/ascii.h"

namespace calshift {

// The names and bracket values the rules look for, lower-cased.
enum class Keyword : uint8_t { Other, Begin, End, Summary, DtStart, DtEnd, VCalendar, VEvent };
inline constexpr std::string_view KEYWORD_TEXT[] = {"",        "begin", "end",       "summary",
                                                    "dtstart", "dtend", "vcalendar", "vevent"};

// The word compares below hold for keywords of lower-case letters only.
constexpr bool IsLowerCaseLetters(std::string_view text) {
  for (const char c : text) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}
static_assert([] {
  for (size_t k = 1; k < std::size(KEYWORD_TEXT); ++k) {
    if (!IsLowerCaseLetters(KEYWORD_TEXT[k])) return false;
  }
  return true;
}());

// What an event that closes without an end date is given before its
// last date.
inline constexpr std::string_view END_DATE_PREFIX = "DTEND:";

// Whether `text`, of the keyword's length, lower-cased is that keyword.
template <size_t LENGTH>
inline bool IsKeyword(const char* text, Keyword keyword) {
  return LowerCasedBytesAre<LENGTH>(text, KEYWORD_TEXT[static_cast<int>(keyword)].data());
}

// The word of a keyword's bytes, for a compare with LetterFoldedWord.
template <size_t LENGTH>
inline uint64_t KeywordWord(Keyword keyword) {
  return BytesWord<LENGTH>(KEYWORD_TEXT[static_cast<int>(keyword)].data());
}

// Which of the five names a property name is: by its length, then its
// lower-cased bytes as one word, compared with the keywords of that length.
inline Keyword NameKeyword(std::string_view name) {
  const char* bytes = name.data();
  switch (name.size()) {
    case 3:
      return LetterFoldedWord<3>(bytes) == KeywordWord<3>(Keyword::End) ? Keyword::End
                                                                        : Keyword::Other;
    case 5: {
      const uint64_t word = LetterFoldedWord<5>(bytes);
      if (word == KeywordWord<5>(Keyword::Begin)) return Keyword::Begin;
      return word == KeywordWord<5>(Keyword::DtEnd) ? Keyword::DtEnd : Keyword::Other;
    }
    case 7: {
      const uint64_t word = LetterFoldedWord<7>(bytes);
      if (word == KeywordWord<7>(Keyword::Summary)) return Keyword::Summary;
      return word == KeywordWord<7>(Keyword::DtStart) ? Keyword::DtStart : Keyword::Other;
    }
    default:
      return Keyword::Other;
  }
}

// Which of the two brackets a value is.
inline Keyword BracketKeyword(std::string_view value) {
  if (value.size() == 9 && IsKeyword<9>(value.data(), Keyword::VCalendar)) {
    return Keyword::VCalendar;
  }
  if (value.size() == 6 && IsKeyword<6>(value.data(), Keyword::VEvent)) return Keyword::VEvent;
  return Keyword::Other;
}

// What the rules make of a logical line that holds a colon.
enum class PropertyRule : uint8_t {
  None,           // no rule selects it
  OpenCalendar,   // begin:vcalendar
  OpenEvent,      // begin:vevent
  CloseCalendar,  // end:vcalendar
  CloseEvent,     // end:vevent, which shows a dot
  AddedEndDate,   // the end date an event that closes without one is given
  Summary,
  StartDate,
  EndDate,
};

// The rule for a bracket line, by which bracket its value names.
inline PropertyRule BracketRule(std::string_view value, PropertyRule calendar, PropertyRule event) {
  switch (BracketKeyword(value)) {
    case Keyword::VCalendar:
      return calendar;
    case Keyword::VEvent:
      return event;
    default:
      return PropertyRule::None;
  }
}

inline PropertyRule RuleFor(std::string_view name, std::string_view value) {
  switch (NameKeyword(name)) {
    case Keyword::Begin:
      return BracketRule(value, PropertyRule::OpenCalendar, PropertyRule::OpenEvent);
    case Keyword::End:
      return BracketRule(value, PropertyRule::CloseCalendar, PropertyRule::CloseEvent);
    case Keyword::Summary:
      return PropertyRule::Summary;
    case Keyword::DtStart:
      return PropertyRule::StartDate;
    case Keyword::DtEnd:
      return PropertyRule::EndDate;
    default:
      return PropertyRule::None;
  }
}

}  // namespace calshift
