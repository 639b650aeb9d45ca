#include "convert/ordinary_lines.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/property_keywords.h"
#include "convert/property_parts.h"
#include "convert/proven_line.h"
#include "files/line_scan.h"
#include "text/byte_copy.h"
#include "text/byte_search.h"

namespace calshift {
namespace {

// The end of the run of ordinary bytes from `from` and in *colon its first
// colon (null for none), for the rare line with a control byte that the
// rules keep: out of line, so that the runs' loop stays small.
[[gnu::noinline]] const char* ScanByByte(const LineScan& scan, const char* from, const char* end,
                                         const char** colon) {
  const char* stop = scan.OrdinaryRunEnd(from, end);
  const auto length = static_cast<size_t>(stop - from);
  const size_t found = FindByte(from, length, ':');
  *colon = found < length ? from + found : nullptr;
  return stop;
}

// Whether a name of `length` bytes may be one that a rule looks for: their
// lengths are 3, 5 and 7.
constexpr bool MayBeKeyword(int32_t length) {
  constexpr uint32_t LENGTHS = 1u << 3 | 1u << 5 | 1u << 7;
  return length < 8 && ((LENGTHS >> length) & 1u) != 0;
}

// The pass's values and counters as a run keeps them: loaded from the
// state, changed iteration by iteration, and stored back.
struct RunValues {
  // The line read last and the logical line waiting, which is a view of
  // the block or, once joined, PendingLine's own bytes (`pending_owned`:
  // the state holds it already).
  Bytes last{nullptr, nullptr};
  Bytes pending{nullptr, nullptr};
  const char* pending_colon = nullptr;
  bool pending_owned = false;
  // The logical line that the name and the value were cut from last, and
  // its colon: they are cut again when stored, as views of the block or,
  // from a joined line, as copies.
  Bytes named_line{nullptr, nullptr};
  const char* named_colon = nullptr;
  bool named = false;
  bool named_owned = false;
  Bytes date{nullptr, nullptr};
  bool dated = false;
  bool date_owned = false;
  // Values of no more than these lengths need no memory; a line no longer
  // than line_limit is also shorter than a piece.
  int32_t line_limit = 0;
  int32_t pending_room = 0;
  int32_t name_room = 0;
  int32_t value_room = 0;
  int32_t date_room = 0;
  // The steps that the counters take, counted here and taken when stored:
  // the output's bytes may alias the state for all the compiler knows.
  int32_t line_steps = 0;
  int32_t entry_steps = 0;
  int32_t converted_steps = 0;
  int32_t level_steps = 0;
  Counter level;
  Counter end_date_missing;

  // The pool's use besides the five values, as it was loaded (no step of
  // a run changes it), the most any of them cost then, and the longest
  // logical line of the run so far, no shorter than a common line.
  int32_t others = 0;
  int32_t dearest_loaded = 0;
  int32_t longest = 0;
  int32_t date_loaded = 0;

  // Whether every request of every iteration of the run fits the pool, so
  // that a run need not test them one by one. In an iteration, with U the
  // pool's use before it, C the cost of its line, L the waiting logical
  // line's length and D the last date's, the requests are: the read
  // (U + C), the test for a leading blank (U + C + 4), the logical line's
  // own bound (conversion_pass.cc's: U + C + 3L + D + 14 at most, the line
  // read), once its name, value and date are taken (no more than 2L + 7
  // more together) PendingLine's copy of the line, and for a continuation
  // the join (U + C + CostOf(L + C)): each within U + 2C + 3L + D + 14.
  // Each of the five values costs what one cost when loaded or what a line
  // of the run or a part of one costs, and D is the date's loaded length
  // or a part's.
  bool HasHeadroom(int32_t capacity) const {
    const int32_t dearest = std::max(dearest_loaded, TextPool::CostOf(longest));
    const int32_t line_cost = TextPool::CostOf(LINE_PIECE_SIZE - 1);
    return others + 5 * dearest + 2 * line_cost + 3 * longest + std::max(date_loaded, longest) +
               14 <=
           capacity;
  }

  // False when the state is not one a run can go on from: too many
  // intermediate results, a date too long to join, or a pool too full for
  // HasHeadroom.
  [[gnu::always_inline]] bool Load(const ConversionState& s, const TextPool& pool) {
    if (pool.temporaries() + 2 > MAX_TEMPORARIES) return false;
    if (s.LastDate.length() + static_cast<int32_t>(END_DATE_PREFIX.size()) > MAX_TEXT_LENGTH) {
      return false;
    }
    last = Bytes(s.LastLine);
    pending = Bytes(s.PendingLine);
    pending_owned = !s.PendingLine.empty() && !s.PendingLine.borrowed();
    named = false;
    named_owned = false;
    dated = false;
    date_owned = false;
    date = Bytes(s.LastDate);
    others = pool.used();
    dearest_loaded = 0;
    for (const TextValue* value :
         {&s.LastLine, &s.PendingLine, &s.PropertyName, &s.PropertyValue, &s.LastDate}) {
      const int32_t cost = TextPool::CostOf(value->length());
      others -= cost;
      dearest_loaded = std::max(dearest_loaded, cost);
    }
    longest = std::max(pending.length, LINE_PIECE_SIZE - 1);
    date_loaded = date.length;
    if (!HasHeadroom(pool.capacity())) return false;
    pending_colon = nullptr;
    if (pending.length > 0) {
      const size_t found = FindByte(pending.data, static_cast<size_t>(pending.length), ':');
      if (found < static_cast<size_t>(pending.length)) pending_colon = pending.data + found;
    }
    line_limit = std::min({s.LastLine.room(), s.PendingLine.room(), LINE_PIECE_SIZE - 1});
    pending_room = s.PendingLine.room();
    name_room = s.PropertyName.room();
    value_room = s.PropertyValue.room();
    date_room = s.LastDate.room();
    line_steps = 0;
    entry_steps = 0;
    converted_steps = 0;
    level_steps = 0;
    level = s.Level;
    end_date_missing = s.EndDateMissing;
    return true;
  }

  // The name, the value and the date into the state, so that PendingLine's
  // bytes they may be cut from can change.
  void StoreParts(ConversionState& s) {
    if (named) {
      const Property property = Property::Of(named_line, named_colon);
      if (named_owned) {
        s.PropertyName.AssignProvenCopy(property.name.view());
        s.PropertyValue.AssignProvenCopy(property.value.view());
      } else {
        s.PropertyName.AssignProvenView(property.name.view());
        s.PropertyValue.AssignProvenView(property.value.view());
      }
      named = false;
    }
    named_owned = false;
    if (dated) {
      if (date_owned) {
        s.LastDate.AssignProvenCopy(date.view());
      } else {
        s.LastDate.AssignProvenView(date.view());
      }
      date = Bytes(s.LastDate);
      dated = false;
    }
    date_owned = false;
  }

  // Into the state; the pool is charged the difference, which leaves it as
  // all the steps together would.
  [[gnu::always_inline]] void Store(ConversionState& s) {
    s.LastLine.AssignProvenView(last.view());
    // A view leaves the bytes of a joined line in place for the parts.
    if (!pending_owned) s.PendingLine.AssignProvenView(pending.view());
    StoreParts(s);
    CounterAddSteps(s.LineCount, line_steps);
    CounterAddSteps(s.EntryCount, entry_steps);
    CounterAddSteps(s.ConvertedCount, converted_steps);
    s.Level = level;
    CounterAddSteps(s.Level, level_steps);
    s.EndDateMissing = end_date_missing;
  }
};

// Name, colon, value and CR LF at `to`; the value follows the colon in
// `line` unless blanks were trimmed there.
[[gnu::always_inline]] inline void WriteProperty(char* to, Bytes name, Bytes value,
                                                 size_t line_bytes) {
  if (value.data == name.data + name.length + 1 && line_bytes <= 64) {
    CopyFewBytes(to, name.data, line_bytes);
  } else {
    std::memcpy(to, name.data, static_cast<size_t>(name.length));
    to[name.length] = ':';
    std::memcpy(to + name.length + 1, value.data, static_cast<size_t>(value.length));
  }
  to[line_bytes] = '\r';
  to[line_bytes + 1] = '\n';
}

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
  // The byte after a line's CR LF that would end the data (none on a
  // device).
  const int data_end = character_device ? -1 : END_OF_FILE_MARK;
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
    if (*stop != CR) [[unlikely]] {
      // A control byte that the rules keep: the plain scan finds the end.
      if (scan.IsSpecialCandidate(*stop)) break;
      stop = ScanByByte(scan, at, end, &colon);
      if (stop == end || *stop != CR) break;
    }
    // A common line ended by CR LF, with a byte of data after it.
    if (end - stop < 3 || stop[1] != LF || stop[2] == data_end) break;
    const auto length = static_cast<int32_t>(stop - at);
    if (length > v.line_limit) break;
    if (at[0] == ' ') {
      // A continuation: PendingLine = Concatenate(PendingLine, LastLine),
      // in place, where the join is proven to fit (the pass's JoinProven:
      // a text no longer than a text may be, its request with one more
      // intermediate result, room for it in PendingLine).
      const Bytes line(at, stop);
      const int32_t joined = v.pending.length + length;
      if (joined > MAX_TEXT_LENGTH || joined > v.pending_room) break;
      // The longer line needs more of the pool from here on.
      if (joined > v.longest) {
        const int32_t before = v.longest;
        v.longest = joined;
        if (!v.HasHeadroom(capacity)) {
          v.longest = before;
          break;
        }
      }
      v.last = line;
      // The bytes the parts may be cut from are about to change.
      if (v.named_owned || v.date_owned) v.StoreParts(s_);
      const bool had_colon = v.pending_colon != nullptr;
      const ptrdiff_t colon_at = had_colon ? v.pending_colon - v.pending.data : 0;
      s_.PendingLine.AssignProvenJoin(v.pending.view(), line.view());
      const int32_t head = v.pending.length;
      v.pending = Bytes(s_.PendingLine);
      v.pending_owned = true;
      if (had_colon) {
        v.pending_colon = v.pending.data + colon_at;
      } else if (colon != nullptr) {
        v.pending_colon = v.pending.data + head + (colon - at);
      }
      at = stop + 2;
      continue;
    }

    // The logical line waiting, if it holds a colon.
    if (v.pending_colon != nullptr) {
      const Bytes name(v.pending.data, v.pending_colon);
      if (name.length > v.name_room) break;
      PropertyRule rule = PropertyRule::None;
      Property property{name, Bytes(v.pending_colon + 1, v.pending.data + v.pending.length)};
      if (MayBeKeyword(name.length)) {
        property = Property::Of(v.pending, v.pending_colon);
        rule = RuleFor(property.name.view(), property.value.view());
      } else if (property.value.length > v.value_room) {
        // The value untrimmed is too long for its room; trimmed it may not be.
        property = Property::Of(v.pending, v.pending_colon);
      }
      if (property.value.length > v.value_room) break;
      const Bytes value = property.value;
      if (rule == PropertyRule::None) {
        // Most lines: no rule keeps them.
        ++v.line_steps;
      } else {
        const bool keeps_date = rule == PropertyRule::StartDate || rule == PropertyRule::EndDate;
        if (keeps_date && value.length > v.date_room) break;
        // An event that closes without an end date is given one first.
        const bool adds_end_date =
            rule == PropertyRule::CloseEvent && CounterEquals(v.end_date_missing, 1);
        const size_t end_date_bytes =
            adds_end_date ? END_DATE_PREFIX.size() + static_cast<size_t>(v.date.length) + 2 : 0;
        const auto line_bytes = static_cast<size_t>(name.length + 1 + value.length);
        // Within the small block being filled; the last test, as the space
        // it finds is taken.
        char* to =
            output != nullptr ? output->ReserveInBlock(end_date_bytes + line_bytes + 2) : nullptr;
        if (to == nullptr) {
          // Across the small block: the pass's own writes, each after the
          // rule's poll, and the poll that comes next.
          if (adds_end_date) {
            steps.WriteAcrossBlocks(PropertyRule::AddedEndDate, END_DATE_PREFIX, v.date.view(), {});
          }
          steps.WriteAcrossBlocks(rule, name.view(), ":", value.view());
          if (rule != PropertyRule::CloseEvent) steps.PollAfterWrite(rule);
        } else {
          if (adds_end_date) {
            std::memcpy(to, END_DATE_PREFIX.data(), END_DATE_PREFIX.size());
            // No date seen yet: an empty one, which may have no bytes at all.
            if (v.date.length > 0) {
              std::memcpy(to + END_DATE_PREFIX.size(), v.date.data,
                          static_cast<size_t>(v.date.length));
            }
            to[end_date_bytes - 2] = '\r';
            to[end_date_bytes - 1] = '\n';
            to += end_date_bytes;
          }
          WriteProperty(to, name, value, line_bytes);
        }

        ++v.line_steps;
        switch (rule) {
          case PropertyRule::OpenCalendar:
          case PropertyRule::CloseCalendar:
          case PropertyRule::Summary:
            ++v.converted_steps;
            break;
          case PropertyRule::OpenEvent:
            CounterSet(v.end_date_missing, 1);
            ++v.entry_steps;
            ++v.converted_steps;
            ++v.level_steps;
            break;
          case PropertyRule::EndDate:
            CounterSet(v.end_date_missing, 0);
            [[fallthrough]];
          case PropertyRule::StartDate:
            ++v.converted_steps;
            v.date = value;
            v.dated = true;
            v.date_owned = v.pending_owned;
            break;
          case PropertyRule::CloseEvent:
            CounterSet(v.end_date_missing, 0);
            ++v.converted_steps;
            // The level's steps up so far come before this one down.
            CounterAddSteps(v.level, v.level_steps);
            CounterSubtract(v.level);
            v.level_steps = 0;
            break;
          case PropertyRule::AddedEndDate:
          case PropertyRule::None:
            break;
        }
      }
      v.named_line = v.pending;
      v.named_colon = v.pending_colon;
      v.named = true;
      v.named_owned = v.pending_owned;
      if (rule == PropertyRule::CloseEvent) steps.ShowDotAndPoll();
    }
    // LastLine and PendingLine are the line now.
    v.last = Bytes(at, stop);
    v.pending = v.last;
    v.pending_owned = false;
    v.pending_colon = colon;
    at = stop + 2;
  }

  if (at == stored) return;
  v.Store(s_);
  input.MoveTo(at);
}

}  // namespace calshift
