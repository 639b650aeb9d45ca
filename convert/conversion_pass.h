// The conversion pass: one pass over the input channel that joins folded
// lines into logical lines, keeps what the seven property rules select,
// adds an end date to every event that closes without one, and counts.
//
// Rules, on the lower-cased name (and for the brackets the lower-cased
// value), tested in this order on every logical line that holds a colon:
//   1 begin:vcalendar  2 begin:vevent  3 end:vcalendar  4 end:vevent
//   5 summary          6 dtstart       7 dtend
// A selected line is written as name, colon, trimmed value and CR LF. The
// last logical line is never processed: the last physical line is written
// unchanged in its place.
#pragma once

#include "convert/conversion_state.h"
#include "files/channels.h"
#include "files/line_input.h"
#include "runtime/stage_parts.h"
#include "text/text_pool.h"

namespace calshift {

// The pass's line source and line sink, and the pool its values live in, whose
// room proves the ordinary lines; with `charge_every_request` no line is
// proven (tests compare a run with its strictest form).
struct PassParts {
  LineInput& input;      // INPUT_CHANNEL is read
  ChannelTable& output;  // OUTPUT_CHANNEL is written
  TextPool& pool;
  bool charge_every_request = false;
};

// REQUIRES: INPUT_CHANNEL open for input, OUTPUT_CHANNEL open for output. Both stay
// open. `state` must be fresh (its LastDate carries over between events).
void RunConversionPass(const StageParts& stage, const PassParts& parts, ConversionState& state);

}  // namespace calshift
