// Text values at their edges: what each operation gives, which calls end
// the run, and that no operation changes its operands.
#include "text/text_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/bench.h"
#include "tests/support/case_printers.h"
#include "run/run_errors.h"

namespace calshift {
namespace {

// The bytes a result stands for, as a variable that takes it over holds them.
std::string Bytes(TextBench& s, Temporary result) {
  TextValue value(s.rt.pool);
  value.Assign(std::move(result));
  return std::string(value.view());
}

TEST(TextValueTest, CommandTail) {
  const struct {
    std::string_view tail;
    std::string_view text;
  } cases[] = {
      {" a.ics  b.vcs \r", "A.ICS  B.VCS "},
      {"   a.ics", "A.ICS"},
      {"\ta.ics", "\tA.ICS"},
      {" \t a.ics", "\t A.ICS"},
      {"\x84.ics", "\x84.ICS"},
      {"\x84\x94\x81", "\x84\x94\x81"},
      {"az AZ @[`{", "AZ AZ @[`{"},
      {"ab\rcd", "AB"},
      {std::string_view("ab\0cd", 5), "AB"},
      {std::string_view(" \0ab", 4), ""},
      {"\r", ""},
      {"", ""},
      {"    ", ""},
      {"a\nb", "A\nB"},
  };
  for (const auto& c : cases) {
    TextBench s;
    EXPECT_EQ(Bytes(s, s.rt.text.CommandTail(c.tail)), c.text) << Escaped(c.tail);
    EXPECT_EQ(s.rt.pool.used(), 0) << Escaped(c.tail);
  }
}

TEST(TextValueTest, CommandTailLongerThanAnyTextDoesNotFit) {
  for (size_t length : {size_t{32767}, size_t{32768}}) {
    TextBench s(100000);
    std::string tail(length, 'a');
    Temporary result;
    int error = s.Outcome([&] { result = s.rt.text.CommandTail(tail); });
    EXPECT_EQ(error, length > 32767 ? NumberOf(RunError::OutOfStringSpace) : 0) << length;
    EXPECT_EQ(result.length(), length > 32767 ? 0 : 32767) << length;
  }
}

TEST(TextValueTest, PositionOf) {
  const struct {
    std::string_view text;
    std::string_view pattern;
    int position;
  } cases[] = {
      {"DTSTART:2008", ":", 8}, {":x", ":", 1},    {"A B", "  ", 0},    {"", "x", 0},
      {"", "", 0},              {"x", "", 1},      {"ab", "abc", 0},    {"abc", "abc", 1},
      {"abc", "c", 3},          {"aab", "ab", 2},  {"abcabc", "ca", 3}, {"Begin", "b", 0},
      {"a:b:c", ":", 2},        {"A  B  C", "  ", 2},
      // A byte searched sixteen at a time, then one by one in the tail.
      {"X-A-PROPERTY-NAME:value", ":", 18}, {"0123456789ABCDEF:", ":", 17},
      {"0123456789ABCDE:", ":", 16},       {"0123456789ABCDEF0123", ":", 0},
  };
  for (const auto& c : cases) {
    TextBench s;
    s.x.Assign(c.text);
    EXPECT_EQ(s.rt.text.PositionOf(s.x, c.pattern), c.position)
        << Escaped(c.text) << " " << Escaped(c.pattern);
  }
}

TEST(TextValueTest, Parts) {
  const struct {
    const char* what;
    std::function<Temporary(TextOps&, const TextValue&)> part;
    std::string_view text;
    std::string_view result;
  } cases[] = {
      {"LeftPart 0", [](TextOps& t, const TextValue& v) { return t.LeftPart(v, 0); }, "abc", ""},
      {"LeftPart 1", [](TextOps& t, const TextValue& v) { return t.LeftPart(v, 1); }, "abc", "a"},
      {"LeftPart 3", [](TextOps& t, const TextValue& v) { return t.LeftPart(v, 3); }, "abc", "abc"},
      {"LeftPart 5", [](TextOps& t, const TextValue& v) { return t.LeftPart(v, 5); }, "abc", "abc"},
      {"LeftPart of empty", [](TextOps& t, const TextValue& v) { return t.LeftPart(v, 4); }, "", ""},
      {"MiddlePart 2 rest",
       [](TextOps& t, const TextValue& v) { return t.MiddlePart(v, 2, REST_OF_TEXT); }, "abc",
       "bc"},
      {"MiddlePart 1 2", [](TextOps& t, const TextValue& v) { return t.MiddlePart(v, 1, 2); },
       "abc", "ab"},
      {"MiddlePart 2 1", [](TextOps& t, const TextValue& v) { return t.MiddlePart(v, 2, 1); },
       "abc", "b"},
      {"MiddlePart 3 5", [](TextOps& t, const TextValue& v) { return t.MiddlePart(v, 3, 5); },
       "abc", "c"},
      {"MiddlePart 3 0", [](TextOps& t, const TextValue& v) { return t.MiddlePart(v, 3, 0); },
       "abc", ""},
      {"MiddlePart 4 rest (one past the end)",
       [](TextOps& t, const TextValue& v) { return t.MiddlePart(v, 4, REST_OF_TEXT); }, "abc", ""},
      {"MiddlePart 5 1", [](TextOps& t, const TextValue& v) { return t.MiddlePart(v, 5, 1); },
       "abc", ""},
      {"MiddlePart of empty",
       [](TextOps& t, const TextValue& v) { return t.MiddlePart(v, 1, REST_OF_TEXT); }, "", ""},
      {"TrimLeading blank tab x", [](TextOps& t, const TextValue& v) { return t.TrimLeading(v); },
       " \tx", "\tx"},
      {"TrimLeading keeps trailing", [](TextOps& t, const TextValue& v) { return t.TrimLeading(v); },
       "  a b  ", "a b  "},
      {"TrimLeading blanks only", [](TextOps& t, const TextValue& v) { return t.TrimLeading(v); },
       "   ", ""},
      {"TrimLeading of empty", [](TextOps& t, const TextValue& v) { return t.TrimLeading(v); }, "",
       ""},
      {"TrimLeading leaves 0xFF", [](TextOps& t, const TextValue& v) { return t.TrimLeading(v); },
       "\xFFx", "\xFFx"},
      {"TrimTrailing x blank tab", [](TextOps& t, const TextValue& v) { return t.TrimTrailing(v); },
       "x \t", "x \t"},
      {"TrimTrailing keeps leading",
       [](TextOps& t, const TextValue& v) { return t.TrimTrailing(v); }, "  a b  ", "  a b"},
      {"TrimTrailing blanks only", [](TextOps& t, const TextValue& v) { return t.TrimTrailing(v); },
       "   ", ""},
      {"TrimTrailing of empty", [](TextOps& t, const TextValue& v) { return t.TrimTrailing(v); },
       "", ""},
      {"LowerCase name with parameter",
       [](TextOps& t, const TextValue& v) { return t.LowerCase(v); }, "DTSTART;TZID=Europe/Berlin",
       "dtstart;tzid=europe/berlin"},
      {"LowerCase leaves 0x8E", [](TextOps& t, const TextValue& v) { return t.LowerCase(v); },
       "\x8E" "BC", "\x8E" "bc"},
      {"LowerCase only A to Z", [](TextOps& t, const TextValue& v) { return t.LowerCase(v); },
       "@AZ[`az{\x84", "@az[`az{\x84"},
      {"LowerCase of empty", [](TextOps& t, const TextValue& v) { return t.LowerCase(v); }, "", ""},
      {"Blanks 0", [](TextOps& t, const TextValue&) { return t.Blanks(0); }, "", ""},
      {"Blanks 3", [](TextOps& t, const TextValue&) { return t.Blanks(3); }, "", "   "},
  };
  for (const auto& c : cases) {
    TextBench s;
    s.x.Assign(c.text);
    EXPECT_EQ(Bytes(s, c.part(s.rt.text, s.x)), c.result) << c.what;
    EXPECT_EQ(s.x.view(), c.text) << c.what << ": the operand changed";
  }
}

TEST(TextValueTest, TextEquals) {
  const struct {
    std::string_view a;
    std::string_view b;
    bool equal;
  } cases[] = {
      {"begin", "begin", true}, {"begin", "begin ", false}, {"Begin", "begin", false},
      {"", "", true},           {"a", "b", false},          {"ab", "a", false},
      {"\x84", "\x8E", false},  {"a\tb", "a b", false},
  };
  for (const auto& c : cases) {
    TextBench s;
    s.x.Assign(c.a);
    s.y.Assign(c.b);
    EXPECT_EQ(s.rt.text.TextEquals(s.x, s.y), c.equal) << Escaped(c.a) << " " << Escaped(c.b);
    EXPECT_EQ(s.rt.text.TextEquals(c.a, c.b), c.equal) << Escaped(c.a) << " " << Escaped(c.b);
  }
  // Both sides lower-cased: only A to Z fold.
  const struct {
    std::string_view a;
    std::string_view b;
    bool equal;
  } lowered[] = {
      {"BEGIN", "begin", true}, {"Begin", "bEGIN", true}, {"VEVENT", "VEVENT", true},
      {"A[", "a{", false},      {"\x8E", "\x84", false},  {"ab", "ABC", false},
  };
  for (const auto& c : lowered) {
    TextBench s;
    s.x.Assign(c.a);
    s.y.Assign(c.b);
    TextOps& t = s.rt.text;
    EXPECT_EQ(t.TextEquals(t.LowerCase(s.x), t.LowerCase(s.y)), c.equal)
        << "lower-cased " << Escaped(c.a) << " " << Escaped(c.b);
    EXPECT_EQ(t.TextEquals(t.LowerCase(c.a), t.LowerCase(c.b)), c.equal)
        << "lower-cased fixed " << Escaped(c.a) << " " << Escaped(c.b);
  }
  TextBench s;
  EXPECT_TRUE(s.rt.text.TextEquals("", s.rt.text.Blanks(0)));
  EXPECT_TRUE(s.rt.text.TextEquals("   ", s.rt.text.Blanks(s.rt.text.LengthOf("   "))));
  EXPECT_FALSE(s.rt.text.TextEquals("  x", s.rt.text.Blanks(s.rt.text.LengthOf("  x"))));
  EXPECT_EQ(s.rt.pool.used(), 0);
}

// Lower-casing may be left pending inside a result; nothing outside may
// notice: not a comparison, not a writer, not a variable, not the operand.
TEST(TextValueTest, LowerCasedResultsCompareAndPrintAsTheirBytes) {
  const struct {
    const char* what;
    std::function<Temporary(TextOps&, TextBench&)> make;
    std::string_view bytes;
  } cases[] = {
      {"of a variable", [](TextOps& t, TextBench& s) { return t.LowerCase(s.x); },
       "begin:vevent \x8E"},
      {"of a fixed text", [](TextOps& t, TextBench&) { return t.LowerCase("SUMMARY"); }, "summary"},
      {"of a join",
       [](TextOps& t, TextBench& s) { return t.LowerCase(t.Concatenate(s.x, "END")); },
       "begin:vevent \x8E" "end"},
      {"part of it",
       [](TextOps& t, TextBench& s) { return t.LeftPart(t.LowerCase(s.x), 5); }, "begin"},
      {"trimmed",
       [](TextOps& t, TextBench& s) {
         return t.TrimTrailing(t.MiddlePart(t.LowerCase(s.x), 7, 7));
       },
       "vevent"},
      {"joined to a fixed text",
       [](TextOps& t, TextBench& s) { return t.Concatenate(t.LowerCase(s.y), ":"); }, "dtstart:"},
      {"joined after a fixed text",
       [](TextOps& t, TextBench& s) { return t.Concatenate("X", t.LowerCase(s.y)); }, "Xdtstart"},
      {"two joined",
       [](TextOps& t, TextBench& s) { return t.Concatenate(t.LowerCase(s.y), t.LowerCase(s.y)); },
       "dtstartdtstart"},
      {"lower-cased twice",
       [](TextOps& t, TextBench& s) { return t.LowerCase(t.LowerCase(s.y)); }, "dtstart"},
  };
  for (const auto& c : cases) {
    TextBench s;
    s.x.Assign("BEGIN:VEvent \x8E");
    s.y.Assign("DTSTART");
    TextOps& t = s.rt.text;
    const std::string_view expected = c.bytes;
    const std::string longer = std::string(expected) + " ";
    EXPECT_TRUE(t.TextEquals(c.make(t, s), expected)) << c.what;
    EXPECT_TRUE(t.TextEquals(expected, c.make(t, s))) << c.what;
    EXPECT_FALSE(t.TextEquals(c.make(t, s), std::string_view(longer))) << c.what;
    EXPECT_EQ(t.PositionOf(c.make(t, s), expected), expected.empty() ? 0 : 1) << c.what;
    EXPECT_EQ(t.LengthOf(c.make(t, s)), static_cast<int16_t>(expected.size())) << c.what;
    EXPECT_EQ(Bytes(s, c.make(t, s)), expected) << c.what;
    s.z.Assign(c.make(t, s));
    EXPECT_EQ(s.z.view(), expected) << c.what;
    s.rt.console.ConsoleWrite(c.make(t, s));
    EXPECT_EQ(s.host.standard_output(), expected) << c.what;
    EXPECT_EQ(s.x.view(), "BEGIN:VEvent \x8E") << c.what << ": the operand changed";
    EXPECT_EQ(s.y.view(), "DTSTART") << c.what << ": the operand changed";
    EXPECT_EQ(s.rt.pool.temporaries(), 0) << c.what;
  }
  // Lower-casing a variable into itself, and appending its lower case.
  TextBench s;
  s.x.Assign("AbC");
  s.y.Assign("DeF");
  s.x.AssignConcatenation(s.rt.text.LowerCase(s.y));
  EXPECT_EQ(s.x.view(), "AbCdef");
  s.x.Assign(s.rt.text.LowerCase(s.x));
  EXPECT_EQ(s.x.view(), "abcdef");
  EXPECT_EQ(s.y.view(), "DeF");
  EXPECT_EQ(s.rt.pool.used(), TextPool::CostOf(6) + TextPool::CostOf(3));
}

TEST(TextValueTest, NoOperationChangesItsOperands) {
  const struct {
    const char* what;
    std::function<void(TextOps&, const TextValue&, const TextValue&)> use;
  } cases[] = {
      {"PositionOf", [](TextOps& t, const TextValue& a, const TextValue& b) { t.PositionOf(a, b); }},
      {"LeftPart", [](TextOps& t, const TextValue& a, const TextValue&) { t.LeftPart(a, 3); }},
      {"MiddlePart", [](TextOps& t, const TextValue& a, const TextValue&) { t.MiddlePart(a, 2, 4); }},
      {"TrimLeading", [](TextOps& t, const TextValue& a, const TextValue&) { t.TrimLeading(a); }},
      {"TrimTrailing", [](TextOps& t, const TextValue& a, const TextValue&) { t.TrimTrailing(a); }},
      {"LowerCase then written",
       [](TextOps& t, const TextValue& a, const TextValue&) {
         TextValue lowered(t.pool());
         lowered.Assign(t.LowerCase(a));
       }},
      {"LowerCase of a part, joined",
       [](TextOps& t, const TextValue& a, const TextValue& b) {
         TextValue joined(t.pool());
         joined.Assign(t.Concatenate(t.LowerCase(t.LeftPart(a, 4)), t.LowerCase(b)));
       }},
      {"TextEquals lowered",
       [](TextOps& t, const TextValue& a, const TextValue& b) {
         t.TextEquals(t.LowerCase(a), t.LowerCase(b));
       }},
      {"Concatenate", [](TextOps& t, const TextValue& a, const TextValue& b) { t.Concatenate(a, b); }},
      {"Concatenate with itself",
       [](TextOps& t, const TextValue& a, const TextValue&) { t.Concatenate(a, a); }},
      {"LengthOf", [](TextOps& t, const TextValue& a, const TextValue&) { t.LengthOf(a); }},
  };
  for (const auto& c : cases) {
    TextBench s;
    s.x.Assign("  Begin:VEVENT \x8E ");
    s.y.Assign("DTSTART;X=Y");
    c.use(s.rt.text, s.x, s.y);
    EXPECT_EQ(s.x.view(), "  Begin:VEVENT \x8E ") << c.what;
    EXPECT_EQ(s.y.view(), "DTSTART;X=Y") << c.what;
    EXPECT_EQ(s.rt.pool.used(), TextPool::CostOf(18) + TextPool::CostOf(11)) << c.what;
    EXPECT_EQ(s.rt.pool.temporaries(), 0) << c.what;
  }
}

TEST(TextValueTest, IllegalCallsEndTheRunWithFive) {
  const struct {
    const char* what;
    std::function<void(TextOps&, const TextValue&)> call;
  } cases[] = {
      {"LeftPart count -1", [](TextOps& t, const TextValue& v) { t.LeftPart(v, -1); }},
      {"LeftPart count -32768", [](TextOps& t, const TextValue& v) { t.LeftPart(v, -32768); }},
      {"MiddlePart start 0", [](TextOps& t, const TextValue& v) { t.MiddlePart(v, 0, 1); }},
      {"MiddlePart start -1", [](TextOps& t, const TextValue& v) { t.MiddlePart(v, -1, 1); }},
      {"MiddlePart length -1", [](TextOps& t, const TextValue& v) { t.MiddlePart(v, 1, -1); }},
      {"MiddlePart start past the end, length -1",
       [](TextOps& t, const TextValue& v) { t.MiddlePart(v, 9, -1); }},
      {"MiddlePart of empty, start 0",
       [](TextOps& t, const TextValue&) { t.MiddlePart("", 0, REST_OF_TEXT); }},
      {"Blanks -1", [](TextOps& t, const TextValue&) { t.Blanks(-1); }},
  };
  for (const auto& c : cases) {
    TextBench s;
    s.x.Assign("abc");
    EXPECT_EQ(s.Outcome([&] { c.call(s.rt.text, s.x); }), NumberOf(RunError::IllegalFunctionCall)) << c.what;
    EXPECT_EQ(s.rt.run.report_kind(), ReportKind::RunError) << c.what;
    EXPECT_EQ(s.rt.pool.used(), TextPool::CostOf(3)) << c.what;
    EXPECT_EQ(s.x.view(), "abc") << c.what;
  }
}

TEST(TextValueTest, PositionArithmetic) {
  const struct {
    int32_t position;
    int32_t delta;
    int result;  // 0 with overflow set: error 6
    bool overflow;
  } cases[] = {
      {1, -1, 0, false},      {8, 1, 9, false},           {32766, 1, 32767, false},
      {32767, 1, 0, true},    {-32767, -1, -32768, false}, {-32768, -1, 0, true},
      {0, -1, -1, false},     {32767, -1, 32766, false},
  };
  for (const auto& c : cases) {
    TextBench s;
    int16_t result = 0;
    int error = s.Outcome([&] { result = s.rt.text.PositionAdd(c.position, c.delta); });
    EXPECT_EQ(error, c.overflow ? NumberOf(RunError::Overflow) : 0) << c.position << " + " << c.delta;
    if (!c.overflow) {
      EXPECT_EQ(result, c.result) << c.position << " + " << c.delta;
    }
  }
}

TEST(TextValueTest, ConcatenateUpToTheLengthLimit) {
  const std::string half_text(16384, 'a');
  const std::string rest_text(16383, 'b');
  const std::string whole_text = half_text + rest_text;
  const std::string_view half = half_text;
  const std::string_view rest = rest_text;
  {
    TextBench s;
    Temporary joined = s.rt.text.Concatenate(half, rest);
    EXPECT_EQ(joined.length(), 32767);
    EXPECT_EQ(s.rt.pool.used(), 32770);
  }
  // One byte more is refused before any space is taken: 5, not 14, even
  // in a pool that could not hold the result anyway.
  const struct {
    const char* what;
    int32_t capacity;
    std::function<void(TextBench&)> join;
    int32_t used_before;
  } cases[] = {
      {"fixed texts, ample pool", 100000,
       [&](TextBench& s) { s.rt.text.Concatenate(half, half); }, 0},
      {"fixed texts, pool of 4 bytes", 4,
       [&](TextBench& s) { s.rt.text.Concatenate(half, half); }, 0},
      {"variable and one byte", 100000,
       [&](TextBench& s) {
         s.x.Assign(std::string_view(whole_text));
         s.rt.text.Concatenate(s.x, "c");
       },
       32770},
      {"two intermediate results", 100000,
       [&](TextBench& s) {
         s.held.push_back(s.rt.text.Blanks(16384));
         s.held.push_back(s.rt.text.Blanks(16384));
         s.rt.text.Concatenate(std::move(s.held[0]), std::move(s.held[1]));
       },
       2 * 16386},
  };
  for (const auto& c : cases) {
    TextBench s(c.capacity);
    EXPECT_EQ(s.Outcome([&] { c.join(s); }), NumberOf(RunError::IllegalFunctionCall)) << c.what;
    EXPECT_EQ(s.rt.pool.used(), c.used_before) << c.what;
  }
  // At the limit the result must fit the pool, byte for byte.
  for (int32_t capacity : {32769, 32770}) {
    TextBench s(capacity);
    int error = s.Outcome([&] { s.x.Assign(s.rt.text.Concatenate(half, rest)); });
    EXPECT_EQ(error, capacity < 32770 ? NumberOf(RunError::OutOfStringSpace) : 0) << capacity;
  }
}

// The fused comparison accounts exactly as the expression it stands for.
TEST(TextValueTest, LowerCaseEqualsAccountsLikeTextEqualsOfLowerCase) {
  struct {
    std::string_view text;
    std::string_view keyword;
    bool equal;
  } cases[] = {
      {"BEGIN", "begin", true},   {"Begin", "begin", true}, {"begin ", "begin", false},
      {"BEGI", "begin", false},   {"", "", true},           {"\x8E" "X", "\x8E" "x", true},
      {"VEVENT", "vcalendar", false},
  };
  for (const auto& c : cases) {
    for (int32_t capacity = 0; capacity <= 24; ++capacity) {
      TextBench fused(capacity), plain(capacity);
      int held_a = fused.Outcome([&] { fused.x.Assign(c.text); });
      int held_b = plain.Outcome([&] { plain.x.Assign(c.text); });
      ASSERT_EQ(held_a, held_b);
      if (held_a != 0) continue;
      bool equal_a = false, equal_b = false;
      int error_a =
          fused.Outcome([&] { equal_a = fused.rt.text.LowerCaseEquals(fused.x, c.keyword); });
      int error_b = plain.Outcome([&] {
        equal_b = plain.rt.text.TextEquals(plain.rt.text.LowerCase(plain.x), c.keyword);
      });
      EXPECT_EQ(error_a, error_b) << Escaped(c.text) << " capacity " << capacity;
      EXPECT_EQ(fused.rt.pool.used(), plain.rt.pool.used()) << Escaped(c.text);
      EXPECT_EQ(fused.rt.pool.temporaries(), 0) << Escaped(c.text);
      if (error_a == 0) {
        EXPECT_EQ(equal_a, c.equal) << Escaped(c.text);
        EXPECT_EQ(equal_b, c.equal) << Escaped(c.text);
      }
    }
  }
}

// A line handed out as a view into an input block: the values made from it
// view the same bytes, and keep them once pinned, whatever the block then
// holds. Joining to a view, and a value that takes a copy, leave the block.
TEST(TextValueTest, ViewsOfAnInputBlockKeepTheirBytesOncePinned) {
  TextBench s;
  char block[] = "DTSTART:20080217T100000Z";
  const int32_t length = static_cast<int32_t>(sizeof block - 1);
  s.rt.pool.TakeTemporary(length);
  s.x.Assign(Temporary::ViewOfBlock(s.rt.pool, block, length));
  s.y.Assign(s.x);
  s.z.Assign(s.rt.text.MiddlePart(s.x, 9, REST_OF_TEXT));
  EXPECT_TRUE(s.x.borrowed());
  EXPECT_TRUE(s.y.borrowed());
  EXPECT_TRUE(s.z.borrowed());
  const int32_t used = s.rt.pool.used();
  EXPECT_EQ(used, 2 * TextPool::CostOf(length) + TextPool::CostOf(16));
  EXPECT_EQ(s.rt.pool.temporaries(), 0);

  s.y.AssignConcatenation(" ");
  EXPECT_FALSE(s.y.borrowed());
  s.rt.pool.PinBorrowedBytes();
  std::fill(std::begin(block), std::end(block), '#');
  EXPECT_FALSE(s.x.borrowed());
  EXPECT_EQ(s.x.view(), "DTSTART:20080217T100000Z");
  EXPECT_EQ(s.y.view(), "DTSTART:20080217T100000Z ");
  EXPECT_EQ(s.z.view(), "20080217T100000Z");
  EXPECT_EQ(s.rt.pool.used(), used - TextPool::CostOf(length) + TextPool::CostOf(length + 1));
}

}  // namespace
}  // namespace calshift
