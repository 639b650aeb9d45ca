// The text pool's accounts: what each value costs, when space is taken
// and given back, and which error ends the run when it does not fit.
#include "text/text_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/bench.h"
#include "run/run_errors.h"
#include "text/text_value.h"

namespace calshift {
namespace {

TEST(TextPoolTest, CostOfAValue) {
  const struct {
    size_t length;
    int32_t cost;
  } cases[] = {
      {0, 0}, {1, 4}, {2, 4}, {3, 6}, {4, 6}, {75, 78}, {32766, 32768}, {32767, 32770},
  };
  for (const auto& c : cases) {
    TextBench s(100000);
    const std::string text(c.length, 'v');
    s.x.Assign(std::string_view(text));
    EXPECT_EQ(s.rt.pool.used(), c.cost) << "variable of " << c.length;
    s.x.Assign("");
    EXPECT_EQ(s.rt.pool.used(), 0) << "emptied after " << c.length;
    Temporary blanks = s.rt.text.Blanks(static_cast<int32_t>(c.length));
    EXPECT_EQ(s.rt.pool.used(), c.cost) << "result of " << c.length;
    EXPECT_EQ(s.rt.pool.temporaries(), c.length == 0 ? 0 : 1) << "result of " << c.length;
  }
}

TEST(TextPoolTest, RequestsFitExactlyUpToTheCapacity) {
  const struct {
    int32_t capacity;
    int32_t length;
    int error;
  } cases[] = {
      {12, 10, 0},  {12, 9, 0},   {11, 10, NumberOf(RunError::OutOfStringSpace)},
      {12, 11, NumberOf(RunError::OutOfStringSpace)},  {0, 0, 0},    {0, 1, NumberOf(RunError::OutOfStringSpace)},
      {TEXT_POOL_BYTES, 32767, 0},
  };
  for (const auto& c : cases) {
    TextBench s(c.capacity);
    EXPECT_EQ(s.Outcome([&] { s.rt.pool.TakeTemporary(c.length); }), c.error)
        << c.length << " bytes in " << c.capacity;
    TextBench t(c.capacity);
    EXPECT_EQ(t.Outcome([&] { t.held.push_back(t.rt.text.Blanks(c.length)); }), c.error)
        << "Blanks " << c.length << " in " << c.capacity;
    TextBench u(c.capacity);
    const std::string copy(static_cast<size_t>(c.length), 'c');
    EXPECT_EQ(u.Outcome([&] { u.x.Assign(std::string_view(copy)); }),
              c.error)
        << "copy of " << c.length << " in " << c.capacity;
    if (c.error != 0) {
      EXPECT_TRUE(u.x.empty()) << "a failed copy leaves the variable as it was";
    }
  }
  // The full pool of 60218 bytes holds two texts of 30106 bytes (30108
  // each) but not two of 30107 (30110 each).
  for (size_t length : {size_t{30106}, size_t{30107}}) {
    TextBench s;
    const std::string big(length, 'x');
    s.x.Assign(std::string_view(big));
    int error = s.Outcome([&] { s.y.Assign(std::string_view(big)); });
    EXPECT_EQ(error, length > 30106 ? NumberOf(RunError::OutOfStringSpace) : 0) << length;
    EXPECT_EQ(s.y.length(), length > 30106 ? 0 : 30106) << length;
  }
}

TEST(TextPoolTest, TwentyIntermediateResultsAtMost) {
  const struct {
    const char* what;
    int32_t capacity;
    int alive;
    std::function<void(TextBench&)> make;
    int error;
  } cases[] = {
      {"the 20th", 1000, 19, [](TextBench& s) { s.held.push_back(s.rt.text.Blanks(1)); }, 0},
      {"the 21st", 1000, 20, [](TextBench& s) { s.held.push_back(s.rt.text.Blanks(1)); },
       NumberOf(RunError::StringFormulaTooComplex)},
      // Counting comes before space: a full pool still answers 16.
      {"the 21st in a full pool", 80, 20,
       [](TextBench& s) { s.held.push_back(s.rt.text.Blanks(1)); },
       NumberOf(RunError::StringFormulaTooComplex)},
      {"a 21st join", 1000, 20,
       [](TextBench& s) { s.held.push_back(s.rt.text.Concatenate("a", "b")); },
       NumberOf(RunError::StringFormulaTooComplex)},
      {"a 21st part of a variable", 1000, 20,
       [](TextBench& s) {
         s.x.Assign("abc");
         s.held.push_back(s.rt.text.LeftPart(s.x, 2));
       },
       NumberOf(RunError::StringFormulaTooComplex)},
      {"the empty text is no intermediate result", 1000, 20,
       [](TextBench& s) {
         s.held.push_back(s.rt.text.Blanks(0));
         s.held.push_back(s.rt.text.LeftPart("abc", 0));
         s.held.push_back(s.rt.text.Concatenate("", ""));
       },
       0},
      {"a copy into a variable is none either", 1000, 20,
       [](TextBench& s) { s.x.Assign("abc"); }, 0},
      {"one consumed makes room", 1000, 20,
       [](TextBench& s) {
         s.held.back() = s.rt.text.Blanks(0);
         s.held.push_back(s.rt.text.Blanks(1));
       },
       0},
  };
  for (const auto& c : cases) {
    TextBench s(c.capacity);
    for (int i = 0; i < c.alive; ++i) s.held.push_back(s.rt.text.Blanks(1));
    ASSERT_EQ(s.rt.pool.temporaries(), c.alive) << c.what;
    EXPECT_EQ(s.Outcome([&] { c.make(s); }), c.error) << c.what;
  }
}

TEST(TextPoolTest, AssignTakesOverAResultButCopiesAValue) {
  // x holds 10 bytes (12) and y 3 bytes (6) before each assignment, so
  // the set-up alone needs 18; the new value is made before the old one
  // goes.
  const struct {
    const char* what;
    std::function<void(TextBench&)> assign;
    int32_t peak;   // the least capacity that lets it succeed
    int32_t after;  // pool use once it has
    std::string_view x;
  } cases[] = {
      {"a result of 10 bytes", [](TextBench& s) { s.x.Assign(s.rt.text.Blanks(10)); }, 30, 18,
       "          "},
      {"a fixed text of 10 bytes", [](TextBench& s) { s.x.Assign("bbbbbbbbbb"); }, 30, 18,
       "bbbbbbbbbb"},
      {"a fixed text of 3 bytes", [](TextBench& s) { s.x.Assign("bbb"); }, 24, 12, "bbb"},
      {"the empty text", [](TextBench& s) { s.x.Assign(""); }, 18, 6, ""},
      {"an empty result", [](TextBench& s) { s.x.Assign(s.rt.text.Blanks(0)); }, 18, 6, ""},
      {"a copy of itself", [](TextBench& s) { s.x.Assign(s.x); }, 30, 18, "aaaaabbbbb"},
      {"a part of itself", [](TextBench& s) { s.x.Assign(s.rt.text.LeftPart(s.x, 4)); }, 24, 12,
       "aaaa"},
      {"its own trailing part",
       [](TextBench& s) { s.x.Assign(s.rt.text.MiddlePart(s.x, 7, REST_OF_TEXT)); }, 24, 12,
       "bbbb"},
      {"another variable", [](TextBench& s) { s.x.Assign(s.y); }, 24, 12, "yyy"},
      {"a copy into an empty variable", [](TextBench& s) { s.z.Assign(s.x); }, 30, 30,
       "aaaaabbbbb"},
      {"a result into an empty variable",
       [](TextBench& s) { s.z.Assign(s.rt.text.Blanks(10)); }, 30, 30, "aaaaabbbbb"},
  };
  for (const auto& c : cases) {
    for (int32_t capacity : {c.peak - 1, c.peak, c.peak + 1}) {
      if (capacity < 18) continue;  // the set-up itself does not fit
      TextBench s(capacity);
      s.x.Assign("aaaaabbbbb");
      s.y.Assign("yyy");
      int error = s.Outcome([&] { c.assign(s); });
      EXPECT_EQ(error, capacity < c.peak ? NumberOf(RunError::OutOfStringSpace) : 0)
          << c.what << " in " << capacity;
      if (error != 0) {
        EXPECT_EQ(s.x.view(), "aaaaabbbbb") << c.what << ": a failed assignment changes nothing";
        EXPECT_EQ(s.z.length(), 0) << c.what;
        EXPECT_EQ(s.rt.pool.used(), 18) << c.what << " in " << capacity;
      } else {
        EXPECT_EQ(s.x.view(), c.x) << c.what << " in " << capacity;
        EXPECT_EQ(s.rt.pool.used(), c.after) << c.what << " in " << capacity;
      }
      EXPECT_EQ(s.y.view(), "yyy") << c.what;
      EXPECT_EQ(s.rt.pool.temporaries(), 0) << c.what;
    }
  }
}

// Each operation makes its result before it gives its operand back, so an
// expression needs room for both at once.
TEST(TextPoolTest, AResultIsMadeBeforeItsOperandIsReleased) {
  const struct {
    const char* what;
    std::function<Temporary(TextOps&)> make;
    int32_t peak;
    int32_t after;
  } cases[] = {
      {"LeftPart of 10 blanks, 4", [](TextOps& t) { return t.LeftPart(t.Blanks(10), 4); }, 12 + 6, 6},
      {"LeftPart of 10 blanks, 0", [](TextOps& t) { return t.LeftPart(t.Blanks(10), 0); }, 12, 0},
      {"MiddlePart of 10 blanks", [](TextOps& t) { return t.MiddlePart(t.Blanks(10), 3, 5); },
       12 + 8, 8},
      {"TrimLeading of a join",
       [](TextOps& t) { return t.TrimLeading(t.Concatenate("  ", "abcd")); }, 8 + 6, 6},
      {"TrimLeading of blanks only", [](TextOps& t) { return t.TrimLeading(t.Blanks(5)); }, 8, 0},
      {"TrimTrailing of a join",
       [](TextOps& t) { return t.TrimTrailing(t.Concatenate("abcd", "   ")); }, 10 + 6, 6},
      {"TrimTrailing with nothing to trim",
       [](TextOps& t) { return t.TrimTrailing(t.Concatenate("ab", "cd")); }, 6 + 6, 6},
      {"LowerCase of a join",
       [](TextOps& t) { return t.LowerCase(t.Concatenate("AB", "CDE")); }, 8 + 8, 8},
      {"Concatenate of two results",
       [](TextOps& t) { return t.Concatenate(t.Blanks(3), t.Blanks(5)); }, 6 + 8 + 10, 10},
      {"Concatenate of a result and nothing",
       [](TextOps& t) { return t.Concatenate(t.Blanks(3), ""); }, 6 + 6, 6},
      {"a chain joined from the left",
       [](TextOps& t) { return t.Concatenate(t.Concatenate("NAME", ":"), "value"); },
       8 + 12, 12},
  };
  for (const auto& c : cases) {
    for (int32_t capacity : {c.peak - 1, c.peak, c.peak + 1}) {
      TextBench s(capacity);
      Temporary result;
      int error = s.Outcome([&] { result = c.make(s.rt.text); });
      EXPECT_EQ(error, capacity < c.peak ? NumberOf(RunError::OutOfStringSpace) : 0)
          << c.what << " in " << capacity;
      if (error == 0) {
        EXPECT_EQ(s.rt.pool.used(), c.after) << c.what << " in " << capacity;
      }
    }
  }
}

// A property's value is cut out of its logical line as
// TrimTrailing(TrimLeading(MiddlePart(line, colon + 1, REST_OF_TEXT))),
// after its name, while the line and the old value are still held.
TEST(TextPoolTest, CuttingOutAPropertyValuePeaksAtLineNameMiddleAndTrimmed) {
  // The line is 29 bytes (32): "SUMMARY" (10), after the colon 21 bytes
  // (24), without the two leading blanks 19 (22), without the three
  // trailing ones 16 (18).
  const std::string_view line = "SUMMARY:  Termin am Montag   ";
  const struct {
    const char* what;
    std::string_view old_name;
    std::string_view old_value;
    int32_t peak;
  } cases[] = {
      {"first property", "", "", 32 + 10 + 24 + 22},
      {"after a start date", "DTSTART", "20080217T100000Z", 32 + 10 + 18 + 24 + 22},
  };
  for (const auto& c : cases) {
    for (int32_t capacity : {c.peak - 1, c.peak, c.peak + 1}) {
      TextBench s(capacity);
      TextValue& pending = s.x;
      TextValue& name = s.y;
      TextValue& value = s.z;
      pending.Assign(line);
      name.Assign(c.old_name);
      value.Assign(c.old_value);
      TextOps& t = s.rt.text;
      int error = s.Outcome([&] {
        int16_t colon = t.PositionOf(pending, ":");
        name.Assign(t.LeftPart(pending, t.PositionAdd(colon, -1)));
        value.Assign(t.TrimTrailing(
            t.TrimLeading(t.MiddlePart(pending, t.PositionAdd(colon, 1), REST_OF_TEXT))));
      });
      EXPECT_EQ(error, capacity < c.peak ? NumberOf(RunError::OutOfStringSpace) : 0)
          << c.what << " in " << capacity;
      EXPECT_EQ(name.view(), "SUMMARY") << c.what << " in " << capacity;
      if (error == 0) {
        EXPECT_EQ(value.view(), "Termin am Montag") << c.what << " in " << capacity;
        EXPECT_EQ(s.rt.pool.used(), 32 + 10 + 18) << c.what << " in " << capacity;
      } else {
        EXPECT_EQ(value.view(), c.old_value) << c.what << " in " << capacity;
      }
      EXPECT_EQ(pending.view(), line) << c.what;
    }
  }
}

// Appending in place must cost what the join and the assignment cost:
// the same least capacity, the same use afterwards, the same errors.
TEST(TextPoolTest, AppendingAccountsLikeJoiningAndAssigning) {
  enum class Tail { Fixed, Variable, Result, Lowered, Itself, Empty, BlockVariable, BlockResult };
  // The set-up: x as given (a view of an input block with `x_in_block`),
  // y = "KLMNO" (8; a view of a block for BlockVariable), and `held`
  // results of one byte (4 each).
  const struct {
    const char* what;
    std::string_view x;
    Tail tail;
    int held;
    int32_t peak;  // least capacity that succeeds; 0: none does
    std::string_view result;
    bool x_in_block = false;
  } cases[] = {
      {"fixed tail", "abcdefghij", Tail::Fixed, 0, 12 + 8 + 18, "abcdefghijklmno"},
      {"variable tail", "abcdefghij", Tail::Variable, 0, 12 + 8 + 18, "abcdefghijKLMNO"},
      {"intermediate tail", "abcdefghij", Tail::Result, 0, 12 + 8 + 8 + 18, "abcdefghij     "},
      {"lower-cased tail", "abcdefghij", Tail::Lowered, 0, 12 + 8 + 8 + 18, "abcdefghijklmno"},
      {"itself", "abcdefghij", Tail::Itself, 0, 12 + 8 + 22, "abcdefghijabcdefghij"},
      {"empty tail still makes a new result", "abcdefghij", Tail::Empty, 0, 12 + 8 + 12,
       "abcdefghij"},
      {"empty value", "", Tail::Fixed, 0, 8 + 8, "klmno"},
      {"both empty", "", Tail::Empty, 0, 8, ""},
      {"19 results alive", "abcdefghij", Tail::Fixed, 19, 12 + 8 + 19 * 4 + 18,
       "abcdefghijklmno"},
      {"19 results alive and an intermediate tail", "abcdefghij", Tail::Result, 19, 0, ""},
      {"20 results alive", "abcdefghij", Tail::Fixed, 20, 0, ""},
      {"tail viewing a block", "abcdefghij", Tail::BlockVariable, 0, 12 + 8 + 18,
       "abcdefghijKLMNO"},
      {"intermediate tail viewing a block", "abcdefghij", Tail::BlockResult, 0, 12 + 8 + 8 + 18,
       "abcdefghijKLMNO"},
      {"value and tail viewing a block", "abcdefghij", Tail::BlockVariable, 0, 12 + 8 + 18,
       "abcdefghijKLMNO", true},
      {"value viewing a block, fixed tail", "abcdefghij", Tail::Fixed, 0, 12 + 8 + 18,
       "abcdefghijklmno", true},
      {"19 results alive and a tail viewing a block", "abcdefghij", Tail::BlockResult, 19, 0, ""},
  };
  struct Outcome {
    int error;  // -1: the set-up did not fit
    int32_t used;
    int temporaries;
    std::string x;
    bool operator==(const Outcome&) const = default;
  };
  // Input blocks that x and y may view.
  static char x_block[16];
  static char y_block[] = "KLMNO";
  // A view of `text` in `block`, charged as a line read is.
  auto view = [](TextBench& s, char* block, std::string_view text) {
    std::copy(text.begin(), text.end(), block);
    s.rt.pool.TakeTemporary(static_cast<int32_t>(text.size()));
    return Temporary::ViewOfBlock(s.rt.pool, block, static_cast<int32_t>(text.size()));
  };
  // With `roomy`, x's buffer has room to grow first: the join then takes
  // it, where otherwise it needs a larger one.
  auto attempt = [&](const auto& c, int32_t capacity, bool in_place, bool roomy) {
    TextBench s(capacity);
    int error = s.Outcome([&] {
      const std::string twice = std::string(c.x) + std::string(c.x);
      if (roomy) s.x.Assign(std::string_view(twice));
      if (c.x_in_block && !c.x.empty()) {
        s.x.Assign(view(s, x_block, c.x));
      } else {
        s.x.Assign(c.x);
      }
      if (c.tail == Tail::BlockVariable) {
        s.y.Assign(view(s, y_block, "KLMNO"));
      } else {
        s.y.Assign("KLMNO");
      }
      for (int i = 0; i < c.held; ++i) s.held.push_back(s.rt.text.Blanks(1));
    });
    if (error != 0) return Outcome{-1, 0, 0, ""};
    TextOps& t = s.rt.text;
    auto append = [&](TextArg tail) {
      if (in_place) {
        s.x.AssignConcatenation(std::move(tail));
      } else {
        s.x.Assign(t.Concatenate(s.x, std::move(tail)));
      }
    };
    error = s.Outcome([&] {
      switch (c.tail) {
        case Tail::Fixed: append("klmno"); break;
        case Tail::Variable:
        case Tail::BlockVariable: append(s.y); break;
        case Tail::Result: append(t.Blanks(5)); break;
        case Tail::Lowered: append(t.LowerCase(s.y)); break;
        case Tail::Itself: append(s.x); break;
        case Tail::Empty: append(""); break;
        case Tail::BlockResult: append(view(s, y_block, "KLMNO")); break;
      }
    });
    return Outcome{error, s.rt.pool.used(), s.rt.pool.temporaries(), std::string(s.x.view())};
  };
  constexpr int32_t LARGEST_CAPACITY = 160;
  for (const auto& c : cases) {
    for (bool roomy : {false, true}) {
      int32_t least = 0;
      for (int32_t capacity = 0; capacity <= LARGEST_CAPACITY; ++capacity) {
        Outcome joined = attempt(c, capacity, false, roomy);
        Outcome appended = attempt(c, capacity, true, roomy);
        EXPECT_EQ(appended, joined)
            << c.what << (roomy ? " (roomy)" : "") << " in " << capacity << ": in place "
            << appended.error << "/" << appended.used << "/" << appended.x << ", joined "
            << joined.error << "/" << joined.used << "/" << joined.x;
        if (joined.error == 0) {
          if (least == 0) least = capacity;
          EXPECT_EQ(joined.x, c.result) << c.what << " in " << capacity;
        } else if (joined.error > 0 && c.peak > 0) {
          EXPECT_EQ(joined.error, NumberOf(RunError::OutOfStringSpace)) << c.what << " in " << capacity;
          EXPECT_EQ(joined.x, c.x) << c.what << ": a failed append changes nothing";
        }
        if (capacity == LARGEST_CAPACITY && c.peak == 0) {
          EXPECT_EQ(joined.error, NumberOf(RunError::StringFormulaTooComplex)) << c.what;
        }
      }
      // Making room costs the doubled value beside the value itself.
      const auto x_length = static_cast<int32_t>(c.x.size());
      const int32_t room_peak =
          roomy ? TextPool::CostOf(2 * x_length) + TextPool::CostOf(x_length) : 0;
      EXPECT_EQ(least, c.peak == 0 ? 0 : std::max(c.peak, room_peak))
          << c.what << (roomy ? " (roomy)" : "");
    }
  }
  // The length limit: 5 both ways, before any space is taken.
  for (bool in_place : {false, true}) {
    TextBench s(100000);
    const std::string full(32767, 'x');
    s.x.Assign(std::string_view(full));
    int error = s.Outcome([&] {
      if (in_place) {
        s.x.AssignConcatenation("y");
      } else {
        s.x.Assign(s.rt.text.Concatenate(s.x, "y"));
      }
    });
    EXPECT_EQ(error, NumberOf(RunError::IllegalFunctionCall)) << (in_place ? "in place" : "joined");
    EXPECT_EQ(s.rt.pool.used(), 32770) << (in_place ? "in place" : "joined");
    EXPECT_EQ(s.x.length(), 32767) << (in_place ? "in place" : "joined");
  }
}

TEST(TextPoolTest, WritersReleaseTheResultsTheyAreGiven) {
  TextBench s;
  s.rt.console.ConsoleWrite(s.rt.text.Blanks(5));
  s.rt.console.ConsoleWriteLine(s.rt.text.Concatenate("a", "b"));
  EXPECT_EQ(s.host.standard_output(), "     ab\r\n");
  EXPECT_EQ(s.rt.pool.used(), 0);
  EXPECT_EQ(s.rt.pool.temporaries(), 0);
}

}  // namespace
}  // namespace calshift
