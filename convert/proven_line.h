// The bound that proves a logical line: when it holds, no request that the
// steps of the line make can fail, and the line may be converted with the
// values' own charges only. doc/text_space.md ("Lines that are proven to
// fit") derives it from each step's requests.
#pragma once

#include <cstdint>

#include "convert/property_keywords.h"
#include "text/text_pool.h"

namespace calshift {

// With `used` of the pool's `capacity` taken and `temporaries` alive: the
// use plus 3L + D + 14 (L the line's length, D the last date's) fits, at
// most two more intermediate results come alive, and the end date's join
// is a text.
inline bool LineIsProven(int32_t used, int32_t capacity, int temporaries, int32_t line_length,
                         int32_t date_length) {
  return temporaries + 2 <= MAX_TEMPORARIES &&
         static_cast<int32_t>(END_DATE_PREFIX.size()) + date_length <= MAX_TEXT_LENGTH &&
         used + 3 * line_length + date_length + 14 <= capacity;
}

}  // namespace calshift
