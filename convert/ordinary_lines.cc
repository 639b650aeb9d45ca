#include "convert/ordinary_lines.h"

#include <cstddef>
#include <cstdint>

#include "convert/property_keywords.h"
#include "convert/property_parts.h"
#include "convert/run_values.h"
#include "files/line_scan.h"
#include "text/byte_search.h"

namespace calshift {
namespace {

// The end of the run of ordinary bytes from `from` and its first colon
// (null for none), for the rare line with a control byte that the rules
// keep: out of line, so that the runs' loop stays small.
[[gnu::noinline]] MaskedLineEnd ScanByByte(const LineScan& scan, const char* from,
                                           const char* end) {
  const char* stop = scan.OrdinaryRunEnd(from, end);
  const auto length = static_cast<size_t>(stop - from);
  const size_t found = FindByte(from, length, ':');
  return {stop, found < length ? from + found : nullptr};
}

// Whether a name of `length` bytes may be one that a rule looks for: their
// lengths are 3, 5 and 7.
constexpr bool MayBeKeyword(int32_t length) {
  constexpr uint32_t LENGTHS = 1u << 3 | 1u << 5 | 1u << 7;
  return length < 8 && ((LENGTHS >> length) & 1u) != 0;
}

}  // namespace

void OrdinaryLines::Take(LineInput::Reader& input, const StatementPoll::Local& poll,
                         LogicalLineSteps& steps) {
  const char* at;
  const char* end;
  bool character_device;
  if (!input.UnreadBlock(&at, &end, &character_device)) return;
  if (end - at < MASKED_LINE_REACH) return;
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
  const StatementPoll::Local::MarkWatch marks = poll.Marks();

  while (!marks.Noted()) {
    MaskedLineEnd found = FindMaskedLineEnd(at, end);
    if (found.stop == nullptr) break;
    if (*found.stop != CR) [[unlikely]] {
      // A control byte that the rules keep: the plain scan finds the end.
      if (scan.IsSpecialCandidate(*found.stop)) break;
      found = ScanByByte(scan, at, end);
      if (end - found.stop < 3 || *found.stop != CR) break;
    }
    const char* const stop = found.stop;
    const char* const colon = found.colon;
    // A common line ended by CR LF, with a byte of data after it (both in
    // the block, as the masks found the CR).
    if (stop[1] != LF || stop[2] == data_end) break;
    const auto length = static_cast<int32_t>(stop - at);
    if (length > v.line_limit) break;
    if (at[0] == ' ') {
      if (!v.Join(s_, capacity, Bytes(at, stop), colon)) break;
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
        v.Write(output, steps, rule, name, value);
        v.Count(rule, value);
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
