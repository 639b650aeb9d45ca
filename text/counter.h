// Counters: IEEE single-precision numbers that count by whole steps.
//
// Every step is computed exactly and rounded once to single precision,
// to nearest with ties to even, so a counter stops growing at 16777216.
#pragma once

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

}  // namespace calshift
