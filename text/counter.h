// Counters: IEEE single-precision numbers that count by whole steps.
//
// Every step is computed exactly and rounded once to single precision,
// to nearest with ties to even, so a counter stops growing at 16777216.
#pragma once

#include <cstdint>

namespace calshift {

struct Counter {
  float value = 0.0f;
};

inline void CounterAdd(Counter& counter) { counter.value = counter.value + 1.0f; }
inline void CounterSubtract(Counter& counter) { counter.value = counter.value - 1.0f; }
inline bool CounterEquals(const Counter& counter, float constant) {
  return counter.value == constant;
}
inline void CounterSet(Counter& counter, float constant) { counter.value = constant; }

// `steps` CounterAdd in a row (or -steps CounterSubtract), in one go where
// each step would be exact: every count from the value to its sum lies
// within 2^24, so no step rounds.
inline void CounterAddSteps(Counter& counter, int32_t steps) {
  constexpr int64_t EXACT = int64_t{1} << 24;
  const float value = counter.value;
  if (value >= -static_cast<float>(EXACT) && value <= static_cast<float>(EXACT)) [[likely]] {
    const auto whole = static_cast<int64_t>(value);
    const int64_t sum = whole + steps;
    if (static_cast<float>(whole) == value && sum >= -EXACT && sum <= EXACT) [[likely]] {
      counter.value = static_cast<float>(sum);
      return;
    }
  }
  for (; steps > 0; --steps) CounterAdd(counter);
  for (; steps < 0; ++steps) CounterSubtract(counter);
}

}  // namespace calshift
