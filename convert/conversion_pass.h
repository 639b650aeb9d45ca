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
#include "textio/runtime.h"

namespace calshift {

// REQUIRES: INPUT_CHANNEL open for input, OUTPUT_CHANNEL open for output. Both stay
// open. `state` must be fresh (its LastDate carries over between events).
void RunConversionPass(Runtime& rt, ConversionState& state);

}  // namespace calshift
