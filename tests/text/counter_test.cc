// Counters count in single precision: exact up to 2^24, stuck there after.
#include "text/counter.h"

#include <gtest/gtest.h>

#include <iomanip>

namespace calshift {
namespace {

TEST(CounterTest, StepsRoundToSinglePrecision) {
  enum class Step { Add, Subtract };
  const struct {
    float start;
    Step step;
    float result;
  } cases[] = {
      {0.0f, Step::Add, 1.0f},
      {16777215.0f, Step::Add, 16777216.0f},
      // 16777217 lies halfway between 16777216 and 16777218: to even.
      {16777216.0f, Step::Add, 16777216.0f},
      {0.0f, Step::Subtract, -1.0f},
      {-1.0f, Step::Add, 0.0f},
      {1.0f, Step::Subtract, 0.0f},
      {-16777215.0f, Step::Subtract, -16777216.0f},
      {-16777216.0f, Step::Subtract, -16777216.0f},
      {-16777216.0f, Step::Add, -16777215.0f},
  };
  for (const auto& c : cases) {
    Counter counter;
    counter.value = c.start;
    if (c.step == Step::Add) {
      CounterAdd(counter);
    } else {
      CounterSubtract(counter);
    }
    EXPECT_EQ(counter.value, c.result)
        << std::setprecision(9) << c.start << (c.step == Step::Add ? " + 1" : " - 1");
  }
}

TEST(CounterTest, ACountStopsGrowingAtTwoToTheTwentyFour) {
  Counter counter;
  counter.value = 16777210.0f;
  for (int i = 0; i < 20; ++i) CounterAdd(counter);
  EXPECT_EQ(counter.value, 16777216.0f);
}

// Many steps at once end where as many single steps would, across the
// point where counting stops and from values that are no whole numbers.
TEST(CounterTest, ManyStepsEndWhereSingleStepsWould) {
  const float starts[] = {0.0f,         5.0f,         -5.0f, 16777200.0f, 16777215.0f, 16777216.0f,
                          -16777215.0f, -16777216.0f, 0.5f,  2.5e7f,      -2.5e7f,     1.0e30f};
  const int32_t steps[] = {0, 1, -1, 2, -2, 16, -16, 100, -100, 40000000, -40000000};
  for (const float start : starts) {
    for (const int32_t count : steps) {
      Counter one_by_one{start};
      for (int32_t i = 0; i < count; ++i) CounterAdd(one_by_one);
      for (int32_t i = 0; i > count; --i) CounterSubtract(one_by_one);
      Counter at_once{start};
      CounterAddSteps(at_once, count);
      EXPECT_EQ(at_once.value, one_by_one.value)
          << std::setprecision(9) << start << " and " << count << " steps";
    }
  }
}

TEST(CounterTest, CounterEquals) {
  const struct {
    const char* what;
    void (*make)(Counter&);
    bool equals_zero;
    bool equals_one;
  } cases[] = {
      {"fresh", [](Counter&) {}, true, false},
      {"set to 1", [](Counter& c) { CounterSet(c, 1); }, false, true},
      {"set to 0 after 1",
       [](Counter& c) {
         CounterSet(c, 1);
         CounterSet(c, 0);
       },
       true, false},
      {"0 - 1 + 1",
       [](Counter& c) {
         CounterSubtract(c);
         CounterAdd(c);
       },
       true, false},
      {"1 - 1",
       [](Counter& c) {
         CounterSet(c, 1);
         CounterSubtract(c);
       },
       true, false},
      {"0 + 1", [](Counter& c) { CounterAdd(c); }, false, true},
      {"0 + 1 + 1",
       [](Counter& c) {
         CounterAdd(c);
         CounterAdd(c);
       },
       false, false},
      {"0 - 1", [](Counter& c) { CounterSubtract(c); }, false, false},
  };
  for (const auto& c : cases) {
    Counter counter;
    c.make(counter);
    EXPECT_EQ(CounterEquals(counter, 0), c.equals_zero) << c.what;
    EXPECT_EQ(CounterEquals(counter, 1), c.equals_one) << c.what;
  }
}

}  // namespace
}  // namespace calshift
