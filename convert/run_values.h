// The values of a run of ordinary lines (ordinary_lines.h): lengths and
// views in locals in place of the pass's values and counters, and the
// steps of an iteration made on them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/conversion_state.h"
#include "convert/ordinary_lines.h"
#include "convert/property_keywords.h"
#include "convert/property_parts.h"
#include "files/channels.h"
#include "files/line_scan.h"
#include "text/byte_copy.h"
#include "text/byte_search.h"
#include "text/counter.h"
#include "text/text_pool.h"

namespace calshift {

// Name, colon, value and CR LF at `to`; the value follows the colon in
// `line` unless blanks were trimmed there.
[[gnu::always_inline]] inline void WritePropertyLine(char* to, Bytes name, Bytes value,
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

// The pass's values and counters as a run of ordinary lines keeps them:
// loaded from the state, changed iteration by iteration by the steps
// below, and stored back.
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

  // A continuation: PendingLine = Concatenate(PendingLine, LastLine), in
  // place, where the join is proven to fit (the pass's JoinProven: a text
  // no longer than a text may be, its request with one more intermediate
  // result, room for it in PendingLine). False, with nothing changed, when
  // the pass must join it.
  [[gnu::always_inline]] bool Join(ConversionState& s, int32_t capacity, Bytes line,
                                   const char* colon) {
    const int32_t joined = pending.length + line.length;
    if (joined > MAX_TEXT_LENGTH || joined > pending_room) return false;
    // The longer line needs more of the pool from here on.
    if (joined > longest) {
      const int32_t before = longest;
      longest = joined;
      if (!HasHeadroom(capacity)) {
        longest = before;
        return false;
      }
    }
    last = line;
    // The bytes the parts may be cut from are about to change.
    if (named_owned || date_owned) StoreParts(s);
    const bool had_colon = pending_colon != nullptr;
    const ptrdiff_t colon_at = had_colon ? pending_colon - pending.data : 0;
    s.PendingLine.AssignProvenJoin(pending.view(), line.view());
    const int32_t head = pending.length;
    pending = Bytes(s.PendingLine);
    pending_owned = true;
    if (had_colon) {
      pending_colon = pending.data + colon_at;
    } else if (colon != nullptr) {
      pending_colon = pending.data + head + (colon - line.data);
    }
    return true;
  }

  // The line that `rule` keeps, and before an event's end without an end
  // date the one it is given: into the small block being filled, or, across
  // it, through the pass's own writes, each after the rule's poll, and the
  // poll that comes next.
  [[gnu::always_inline]] void Write(OutputStage* output, LogicalLineSteps& steps, PropertyRule rule,
                                    Bytes name, Bytes value) {
    const bool adds_end_date =
        rule == PropertyRule::CloseEvent && CounterEquals(end_date_missing, 1);
    const size_t end_date_bytes =
        adds_end_date ? END_DATE_PREFIX.size() + static_cast<size_t>(date.length) + 2 : 0;
    const auto line_bytes = static_cast<size_t>(name.length + 1 + value.length);
    // The last test, as the space it finds is taken.
    char* to =
        output != nullptr ? output->ReserveInBlock(end_date_bytes + line_bytes + 2) : nullptr;
    if (to == nullptr) {
      if (adds_end_date) {
        steps.WriteAcrossBlocks(PropertyRule::AddedEndDate, END_DATE_PREFIX, date.view(), {});
      }
      steps.WriteAcrossBlocks(rule, name.view(), ":", value.view());
      if (rule != PropertyRule::CloseEvent) steps.PollAfterWrite(rule);
      return;
    }
    if (adds_end_date) {
      std::memcpy(to, END_DATE_PREFIX.data(), END_DATE_PREFIX.size());
      // No date seen yet: an empty one, which may have no bytes at all.
      if (date.length > 0) {
        std::memcpy(to + END_DATE_PREFIX.size(), date.data, static_cast<size_t>(date.length));
      }
      to[end_date_bytes - 2] = '\r';
      to[end_date_bytes - 1] = '\n';
      to += end_date_bytes;
    }
    WritePropertyLine(to, name, value, line_bytes);
  }

  // The counters that `rule` steps, and the date it keeps.
  [[gnu::always_inline]] void Count(PropertyRule rule, Bytes value) {
    ++line_steps;
    switch (rule) {
      case PropertyRule::OpenCalendar:
      case PropertyRule::CloseCalendar:
      case PropertyRule::Summary:
        ++converted_steps;
        break;
      case PropertyRule::OpenEvent:
        CounterSet(end_date_missing, 1);
        ++entry_steps;
        ++converted_steps;
        ++level_steps;
        break;
      case PropertyRule::EndDate:
        CounterSet(end_date_missing, 0);
        [[fallthrough]];
      case PropertyRule::StartDate:
        ++converted_steps;
        date = value;
        dated = true;
        date_owned = pending_owned;
        break;
      case PropertyRule::CloseEvent:
        CounterSet(end_date_missing, 0);
        ++converted_steps;
        // The level's steps up so far come before this one down.
        CounterAddSteps(level, level_steps);
        CounterSubtract(level);
        level_steps = 0;
        break;
      case PropertyRule::AddedEndDate:
      case PropertyRule::None:
        break;
    }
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

}  // namespace calshift
