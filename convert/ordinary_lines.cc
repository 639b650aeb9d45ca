#include "convert/ordinary_lines.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/property_keywords.h"
#include "convert/proven_line.h"
#include "files/line_scan.h"
#include "text/byte_search.h"

namespace calshift {
namespace {

// What the rules make of a logical line that holds a colon.
enum class Rule : uint8_t {
  None,           // no rule selects it
  OpenCalendar,   // begin:vcalendar
  OpenEvent,      // begin:vevent
  CloseCalendar,  // end:vcalendar
  CloseEvent,     // end:vevent, which shows a dot: no ordinary line
  Summary,
  StartDate,
  EndDate,
};

Rule RuleFor(std::string_view name, std::string_view value) {
  switch (NameKeyword(name)) {
    case Keyword::Begin:
      switch (BracketKeyword(value)) {
        case Keyword::VCalendar:
          return Rule::OpenCalendar;
        case Keyword::VEvent:
          return Rule::OpenEvent;
        default:
          return Rule::None;
      }
    case Keyword::End:
      switch (BracketKeyword(value)) {
        case Keyword::VCalendar:
          return Rule::CloseCalendar;
        case Keyword::VEvent:
          return Rule::CloseEvent;
        default:
          return Rule::None;
      }
    case Keyword::Summary:
      return Rule::Summary;
    case Keyword::DtStart:
      return Rule::StartDate;
    case Keyword::DtEnd:
      return Rule::EndDate;
    default:
      return Rule::None;
  }
}

// Copies `count` bytes, at most 64, with a few loads and stores that may
// overlap: a library call would cost more than the copy of a short line.
[[gnu::always_inline]] inline void CopyShort(char* to, const char* from, size_t count) {
  struct Bytes16 {
    char bytes[16];
  };
  auto copy = [&](auto unit, size_t offset) {
    std::memcpy(&unit, from + offset, sizeof unit);
    std::memcpy(to + offset, &unit, sizeof unit);
  };
  if (count >= 32) {
    copy(Bytes16{}, 0);
    copy(Bytes16{}, 16);
    copy(Bytes16{}, count - 32);
    copy(Bytes16{}, count - 16);
  } else if (count >= 16) {
    copy(Bytes16{}, 0);
    copy(Bytes16{}, count - 16);
  } else if (count >= 8) {
    copy(uint64_t{}, 0);
    copy(uint64_t{}, count - 8);
  } else if (count >= 4) {
    copy(uint32_t{}, 0);
    copy(uint32_t{}, count - 4);
  } else {
    for (size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

// A run of bytes: where they are and how many.
struct Bytes {
  const char* data;
  int32_t length;

  explicit Bytes(const TextValue& value) : data(value.view().data()), length(value.length()) {}
  Bytes(const char* from, const char* to) : data(from), length(static_cast<int32_t>(to - from)) {}
  std::string_view view() const { return {data, static_cast<size_t>(length)}; }
};

// The pass's values and counters as a run keeps them: loaded from the
// state, changed iteration by iteration, and stored back.
struct RunValues {
  Bytes pending{nullptr, nullptr};
  const char* pending_colon = nullptr;
  Bytes name{nullptr, nullptr};
  Bytes value{nullptr, nullptr};
  Bytes date{nullptr, nullptr};
  int32_t last_cost = 0;
  // The pool's use as the iterations leave it.
  int32_t used = 0;
  // Views of no more than these lengths need no memory.
  int32_t line_room = 0;
  int32_t name_room = 0;
  int32_t value_room = 0;
  int32_t date_room = 0;
  // Kept here rather than in the state: the output's bytes may alias the
  // state for all the compiler knows.
  Counter line_count;
  Counter entry_count;
  Counter converted_count;
  Counter level;
  Counter end_date_missing;
  bool named = false;
  bool dated = false;

  // False when the state is not one a run can go on from: a logical line
  // waiting that does not view the block, too many intermediate results,
  // or a date too long to join.
  bool Load(const ConversionState& s, const TextPool& pool) {
    if (!s.PendingLine.empty() && !s.PendingLine.borrowed()) return false;
    if (pool.temporaries() + 2 > MAX_TEMPORARIES) return false;
    if (s.LastDate.length() + static_cast<int32_t>(END_DATE_PREFIX.size()) > MAX_TEXT_LENGTH) {
      return false;
    }
    pending = Bytes(s.PendingLine);
    pending_colon = nullptr;
    if (pending.length > 0) {
      const size_t found = FindByte(pending.data, static_cast<size_t>(pending.length), ':');
      if (found < static_cast<size_t>(pending.length)) pending_colon = pending.data + found;
    }
    name = Bytes(s.PropertyName);
    value = Bytes(s.PropertyValue);
    date = Bytes(s.LastDate);
    last_cost = TextPool::CostOf(s.LastLine.length());
    used = pool.used();
    line_room = std::min(s.LastLine.room(), s.PendingLine.room());
    name_room = s.PropertyName.room();
    value_room = s.PropertyValue.room();
    date_room = s.LastDate.room();
    line_count = s.LineCount;
    entry_count = s.EntryCount;
    converted_count = s.ConvertedCount;
    level = s.Level;
    end_date_missing = s.EndDateMissing;
    named = false;
    dated = false;
    return true;
  }

  // Into the state, with `last_line` the line read last; the pool is
  // charged the difference, which leaves it as all the steps together
  // would.
  void Store(ConversionState& s, const TextPool& pool, Bytes last_line) const {
    s.LastLine.AssignProvenView(last_line.view());
    s.PendingLine.AssignProvenView(pending.view());
    if (named) {
      s.PropertyName.AssignProvenView(name.view());
      s.PropertyValue.AssignProvenView(value.view());
    }
    if (dated) s.LastDate.AssignProvenView(date.view());
    assert(pool.used() == used);
    (void)pool;
    s.LineCount = line_count;
    s.EntryCount = entry_count;
    s.ConvertedCount = converted_count;
    s.Level = level;
    s.EndDateMissing = end_date_missing;
  }
};

}  // namespace

void OrdinaryLines::Take(LineInput::Reader& input, const StatementPoll::Local& poll,
                         LogicalLineSteps& steps) {
  const char* at;
  const char* end;
  bool character_device;
  if (!input.UnreadBlock(&at, &end, &character_device)) return;
  if (end - at < static_cast<ptrdiff_t>(ByteMasks::WIDTH)) return;
  RunValues v;
  if (!v.Load(s_, pool_)) return;
  const int32_t capacity = pool_.capacity();
  OutputStage* const output = output_.InlineOutput(OUTPUT_CHANNEL);
  const LineScan scan(character_device);
  // The state is up to date with the iterations before this line.
  const char* stored = at;
  // The masks of the 64 bytes from `base`, where the lines are found.
  const char* base = at;
  ByteMasks window = ByteMasks::Of(base);

  while (!poll.MarkNoted()) {
    // The next physical line's end and its first colon, from the masks:
    // its first candidate, in this window or the next.
    auto offset = static_cast<size_t>(at - base);
    if (offset >= ByteMasks::WIDTH) {
      if (end - at < static_cast<ptrdiff_t>(ByteMasks::WIDTH)) break;
      base = at;
      window = ByteMasks::Of(base);
      offset = 0;
    }
    const char* stop;
    const char* colon = nullptr;
    if (const uint64_t candidates = window.candidates >> offset) {
      const int first = __builtin_ctzll(candidates);
      stop = at + first;
      if (const uint64_t colons = (window.colons >> offset) & ((uint64_t{1} << first) - 1)) {
        colon = at + __builtin_ctzll(colons);
      }
    } else {
      const char* next = base + ByteMasks::WIDTH;
      if (end - next < static_cast<ptrdiff_t>(ByteMasks::WIDTH)) break;
      const ByteMasks following = ByteMasks::Of(next);
      if (following.candidates == 0) break;
      const int first = __builtin_ctzll(following.candidates);
      stop = next + first;
      if (const uint64_t colons = window.colons >> offset) {
        colon = at + __builtin_ctzll(colons);
      } else if (const uint64_t later = following.colons & ((uint64_t{1} << first) - 1)) {
        colon = next + __builtin_ctzll(later);
      }
      base = next;
      window = following;
    }
    if (*stop != CR) {
      // A control byte that the rules keep: the plain scan finds the end.
      if (scan.IsSpecialCandidate(*stop)) break;
      stop = scan.OrdinaryRunEnd(at, end, &colon);
    }
    // A common line ended by CR LF, with a byte of data after it, that
    // starts no continuation.
    if (end - stop < 3 || stop[0] != CR || stop[1] != LF || scan.EndsData(stop[2])) break;
    const auto length = static_cast<int32_t>(stop - at);
    if (length >= LINE_PIECE_SIZE || length > v.line_room || (length > 0 && at[0] == ' ')) break;

    // One test for every request of the iteration: the read (one
    // intermediate result of the line's cost, which LastLine takes over),
    // the test for a leading blank, the logical line's own bound, its name,
    // value and date, and PendingLine's copy of the line. Each of those
    // fits when the use, the line's cost twice and the logical line's
    // bound do, since a name, a value and a date cost no more than
    // 2L + 7 together.
    const int32_t cost = TextPool::CostOf(length);
    if (v.used + 2 * cost + 3 * v.pending.length + v.date.length + 14 > capacity) break;

    // The logical line waiting, if it holds a colon.
    if (v.pending_colon != nullptr) {
      const char* first = v.pending_colon + 1;
      const char* last = v.pending.data + v.pending.length;
      while (first < last && *first == ' ') ++first;
      while (last > first && last[-1] == ' ') --last;
      const Bytes name(v.pending.data, v.pending_colon);
      const Bytes value(first, last);
      if (name.length > v.name_room || value.length > v.value_room) break;
      const Rule rule = RuleFor(name.view(), value.view());
      const bool keeps_date = rule == Rule::StartDate || rule == Rule::EndDate;
      if (keeps_date && value.length > v.date_room) break;
      char* to = nullptr;
      const auto line_bytes = static_cast<size_t>(name.length + 1 + value.length);
      if (rule != Rule::None && rule != Rule::CloseEvent && output != nullptr) {
        to = output->ReserveInBlock(line_bytes + 2);
      }
      if (rule != Rule::None && to == nullptr) {
        // The pass's own steps for this logical line, once the line is read
        // as the pass would read it.
        v.used += cost - v.last_cost;
        v.Store(s_, pool_, Bytes(at, stop));
        at = stop + 2;
        input.MoveTo(at);
        steps.ProcessThenTakeLine();
        stored = at;
        if (!v.Load(s_, pool_)) return;
        continue;
      }
      if (to != nullptr) {
        // Name, colon, value and CR LF, within the small block being filled.
        if (value.data == v.pending_colon + 1 && line_bytes <= 64) {
          CopyShort(to, name.data, line_bytes);
        } else {
          std::memcpy(to, name.data, static_cast<size_t>(name.length));
          to[name.length] = ':';
          std::memcpy(to + name.length + 1, value.data, static_cast<size_t>(value.length));
        }
        to[line_bytes] = '\r';
        to[line_bytes + 1] = '\n';
      }

      // The iteration is taken: its effects, as the steps make them.
      CounterAdd(v.line_count);
      v.used += TextPool::CostOf(name.length) - TextPool::CostOf(v.name.length) +
                TextPool::CostOf(value.length) - TextPool::CostOf(v.value.length);
      v.name = name;
      v.value = value;
      v.named = true;
      switch (rule) {
        case Rule::OpenCalendar:
        case Rule::CloseCalendar:
        case Rule::Summary:
          CounterAdd(v.converted_count);
          break;
        case Rule::OpenEvent:
          CounterSet(v.end_date_missing, 1);
          CounterAdd(v.entry_count);
          CounterAdd(v.converted_count);
          CounterAdd(v.level);
          break;
        case Rule::EndDate:
          CounterSet(v.end_date_missing, 0);
          [[fallthrough]];
        case Rule::StartDate:
          CounterAdd(v.converted_count);
          v.used += TextPool::CostOf(value.length) - TextPool::CostOf(v.date.length);
          v.date = value;
          v.dated = true;
          break;
        case Rule::None:
        case Rule::CloseEvent:
          break;
      }
    }
    // LastLine and PendingLine are the line now.
    v.used += 2 * cost - v.last_cost - TextPool::CostOf(v.pending.length);
    v.last_cost = cost;
    v.pending = Bytes(at, stop);
    v.pending_colon = colon;
    at = stop + 2;
  }

  if (at == stored) return;
  v.Store(s_, pool_, v.pending);
  input.MoveTo(at);
}

}  // namespace calshift
