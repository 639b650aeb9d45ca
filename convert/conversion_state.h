// What the conversion pass keeps while it reads the input, and what the
// completion report prints from afterwards.
#pragma once

#include "text/counter.h"
#include "text/text_value.h"

namespace calshift {

struct ConversionState {
  explicit ConversionState(TextPool& pool)
      : LastLine(pool), PendingLine(pool), PropertyName(pool), PropertyValue(pool),
        LastDate(pool) {}

  TextValue LastLine;       // the physical line read most recently
  TextValue PendingLine;    // the logical line assembled so far
  Counter LineCount;        // logical lines processed that hold a colon
  Counter EntryCount;       // event openings seen
  Counter ConvertedCount;   // lines written by the rules
  Counter Level;            // event openings minus event closings
  Counter EndDateMissing;   // 1 while the current event has shown no end date
  TextValue PropertyName;   // the bytes before the first colon
  TextValue PropertyValue;  // the bytes after it, blanks trimmed
  TextValue LastDate;       // the most recent start or end date written
};

}  // namespace calshift
