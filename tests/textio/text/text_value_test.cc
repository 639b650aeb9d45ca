// Text values at their edges, and the text pool's accounts: what each
// value costs, when space is taken and given back, and which error ends
// the run when it does not fit.
#include "textio/text/text_value.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/fake_host.h"
#include "tests/support/test_names.h"
#include "textio/run/run_errors.h"
#include "textio/runtime.h"

namespace calshift {
namespace {

// A run with its own pool and the variables a case works on.
struct Scene {
  explicit Scene(int32_t capacity = TEXT_POOL_BYTES)
      : rt(host, capacity), x(rt.pool), y(rt.pool), z(rt.pool) {}

  FakeHost host;
  Runtime rt;
  TextValue x;
  TextValue y;
  TextValue z;
  std::vector<Temporary> held;  // intermediate results kept alive
};

// Runs `body`; the run-time error that ended the run, or 0.
int ErrorOf(Scene& s, const std::function<void()>& body) { return RunErrorOf(s.rt, body); }

// The bytes a result stands for, as a variable that takes it over holds them.
std::string Bytes(Scene& s, Temporary result) {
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
    Scene s;
    EXPECT_EQ(Bytes(s, s.rt.text.CommandTail(c.tail)), c.text) << Escaped(c.tail);
    EXPECT_EQ(s.rt.pool.used(), 0) << Escaped(c.tail);
  }
}

TEST(TextValueTest, CommandTailLongerThanAnyTextDoesNotFit) {
  for (size_t length : {size_t{32767}, size_t{32768}}) {
    Scene s(100000);
    std::string tail(length, 'a');
    Temporary result;
    int error = ErrorOf(s, [&] { result = s.rt.text.CommandTail(tail); });
    EXPECT_EQ(error, length > 32767 ? ERR_OUT_OF_STRING_SPACE : 0) << length;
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
  };
  for (const auto& c : cases) {
    Scene s;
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
    Scene s;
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
    Scene s;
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
    Scene s;
    s.x.Assign(c.a);
    s.y.Assign(c.b);
    TextOps& t = s.rt.text;
    EXPECT_EQ(t.TextEquals(t.LowerCase(s.x), t.LowerCase(s.y)), c.equal)
        << "lower-cased " << Escaped(c.a) << " " << Escaped(c.b);
    EXPECT_EQ(t.TextEquals(t.LowerCase(c.a), t.LowerCase(c.b)), c.equal)
        << "lower-cased fixed " << Escaped(c.a) << " " << Escaped(c.b);
  }
  Scene s;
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
    std::function<Temporary(TextOps&, Scene&)> make;
    std::string_view bytes;
  } cases[] = {
      {"of a variable", [](TextOps& t, Scene& s) { return t.LowerCase(s.x); }, "begin:vevent \x8E"},
      {"of a fixed text", [](TextOps& t, Scene&) { return t.LowerCase("SUMMARY"); }, "summary"},
      {"of a join",
       [](TextOps& t, Scene& s) { return t.LowerCase(t.Concatenate(s.x, "END")); },
       "begin:vevent \x8E" "end"},
      {"part of it",
       [](TextOps& t, Scene& s) { return t.LeftPart(t.LowerCase(s.x), 5); }, "begin"},
      {"trimmed",
       [](TextOps& t, Scene& s) { return t.TrimTrailing(t.MiddlePart(t.LowerCase(s.x), 7, 7)); },
       "vevent"},
      {"joined to a fixed text",
       [](TextOps& t, Scene& s) { return t.Concatenate(t.LowerCase(s.y), ":"); }, "dtstart:"},
      {"joined after a fixed text",
       [](TextOps& t, Scene& s) { return t.Concatenate("X", t.LowerCase(s.y)); }, "Xdtstart"},
      {"two joined",
       [](TextOps& t, Scene& s) { return t.Concatenate(t.LowerCase(s.y), t.LowerCase(s.y)); },
       "dtstartdtstart"},
      {"lower-cased twice",
       [](TextOps& t, Scene& s) { return t.LowerCase(t.LowerCase(s.y)); }, "dtstart"},
  };
  for (const auto& c : cases) {
    Scene s;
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
  Scene s;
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
    Scene s;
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
    Scene s;
    s.x.Assign("abc");
    EXPECT_EQ(ErrorOf(s, [&] { c.call(s.rt.text, s.x); }), ERR_ILLEGAL_FUNCTION_CALL) << c.what;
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
    Scene s;
    int16_t result = 0;
    int error = ErrorOf(s, [&] { result = s.rt.text.PositionAdd(c.position, c.delta); });
    EXPECT_EQ(error, c.overflow ? ERR_OVERFLOW : 0) << c.position << " + " << c.delta;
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
    Scene s;
    Temporary joined = s.rt.text.Concatenate(half, rest);
    EXPECT_EQ(joined.length(), 32767);
    EXPECT_EQ(s.rt.pool.used(), 32770);
  }
  // One byte more is refused before any space is taken: 5, not 14, even
  // in a pool that could not hold the result anyway.
  const struct {
    const char* what;
    int32_t capacity;
    std::function<void(Scene&)> join;
    int32_t used_before;
  } cases[] = {
      {"fixed texts, ample pool", 100000,
       [&](Scene& s) { s.rt.text.Concatenate(half, half); }, 0},
      {"fixed texts, pool of 4 bytes", 4, [&](Scene& s) { s.rt.text.Concatenate(half, half); }, 0},
      {"variable and one byte", 100000,
       [&](Scene& s) {
         s.x.Assign(std::string_view(whole_text));
         s.rt.text.Concatenate(s.x, "c");
       },
       32770},
      {"two intermediate results", 100000,
       [&](Scene& s) {
         s.held.push_back(s.rt.text.Blanks(16384));
         s.held.push_back(s.rt.text.Blanks(16384));
         s.rt.text.Concatenate(std::move(s.held[0]), std::move(s.held[1]));
       },
       2 * 16386},
  };
  for (const auto& c : cases) {
    Scene s(c.capacity);
    EXPECT_EQ(ErrorOf(s, [&] { c.join(s); }), ERR_ILLEGAL_FUNCTION_CALL) << c.what;
    EXPECT_EQ(s.rt.pool.used(), c.used_before) << c.what;
  }
  // At the limit the result must fit the pool, byte for byte.
  for (int32_t capacity : {32769, 32770}) {
    Scene s(capacity);
    int error = ErrorOf(s, [&] { s.x.Assign(s.rt.text.Concatenate(half, rest)); });
    EXPECT_EQ(error, capacity < 32770 ? ERR_OUT_OF_STRING_SPACE : 0) << capacity;
  }
}

TEST(TextPoolTest, CostOfAValue) {
  const struct {
    size_t length;
    int32_t cost;
  } cases[] = {
      {0, 0}, {1, 4}, {2, 4}, {3, 6}, {4, 6}, {75, 78}, {32766, 32768}, {32767, 32770},
  };
  for (const auto& c : cases) {
    Scene s(100000);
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
      {12, 10, 0},  {12, 9, 0},   {11, 10, ERR_OUT_OF_STRING_SPACE},
      {12, 11, ERR_OUT_OF_STRING_SPACE},  {0, 0, 0},    {0, 1, ERR_OUT_OF_STRING_SPACE},
      {TEXT_POOL_BYTES, 32767, 0},
  };
  for (const auto& c : cases) {
    Scene s(c.capacity);
    EXPECT_EQ(ErrorOf(s, [&] { s.rt.pool.TakeTemporary(c.length); }), c.error)
        << c.length << " bytes in " << c.capacity;
    Scene t(c.capacity);
    EXPECT_EQ(ErrorOf(t, [&] { t.held.push_back(t.rt.text.Blanks(c.length)); }), c.error)
        << "Blanks " << c.length << " in " << c.capacity;
    Scene u(c.capacity);
    const std::string copy(static_cast<size_t>(c.length), 'c');
    EXPECT_EQ(ErrorOf(u, [&] { u.x.Assign(std::string_view(copy)); }),
              c.error)
        << "copy of " << c.length << " in " << c.capacity;
    if (c.error != 0) {
      EXPECT_TRUE(u.x.empty()) << "a failed copy leaves the variable as it was";
    }
  }
  // The full pool of 60218 bytes holds two texts of 30106 bytes (30108
  // each) but not two of 30107 (30110 each).
  for (size_t length : {size_t{30106}, size_t{30107}}) {
    Scene s;
    const std::string big(length, 'x');
    s.x.Assign(std::string_view(big));
    int error = ErrorOf(s, [&] { s.y.Assign(std::string_view(big)); });
    EXPECT_EQ(error, length > 30106 ? ERR_OUT_OF_STRING_SPACE : 0) << length;
    EXPECT_EQ(s.y.length(), length > 30106 ? 0 : 30106) << length;
  }
}

TEST(TextPoolTest, TwentyIntermediateResultsAtMost) {
  const struct {
    const char* what;
    int32_t capacity;
    int alive;
    std::function<void(Scene&)> make;
    int error;
  } cases[] = {
      {"the 20th", 1000, 19, [](Scene& s) { s.held.push_back(s.rt.text.Blanks(1)); }, 0},
      {"the 21st", 1000, 20, [](Scene& s) { s.held.push_back(s.rt.text.Blanks(1)); },
       ERR_STRING_FORMULA_TOO_COMPLEX},
      // Counting comes before space: a full pool still answers 16.
      {"the 21st in a full pool", 80, 20, [](Scene& s) { s.held.push_back(s.rt.text.Blanks(1)); },
       ERR_STRING_FORMULA_TOO_COMPLEX},
      {"a 21st join", 1000, 20,
       [](Scene& s) { s.held.push_back(s.rt.text.Concatenate("a", "b")); },
       ERR_STRING_FORMULA_TOO_COMPLEX},
      {"a 21st part of a variable", 1000, 20,
       [](Scene& s) {
         s.x.Assign("abc");
         s.held.push_back(s.rt.text.LeftPart(s.x, 2));
       },
       ERR_STRING_FORMULA_TOO_COMPLEX},
      {"the empty text is no intermediate result", 1000, 20,
       [](Scene& s) {
         s.held.push_back(s.rt.text.Blanks(0));
         s.held.push_back(s.rt.text.LeftPart("abc", 0));
         s.held.push_back(s.rt.text.Concatenate("", ""));
       },
       0},
      {"a copy into a variable is none either", 1000, 20, [](Scene& s) { s.x.Assign("abc"); }, 0},
      {"one consumed makes room", 1000, 20,
       [](Scene& s) {
         s.held.back() = s.rt.text.Blanks(0);
         s.held.push_back(s.rt.text.Blanks(1));
       },
       0},
  };
  for (const auto& c : cases) {
    Scene s(c.capacity);
    for (int i = 0; i < c.alive; ++i) s.held.push_back(s.rt.text.Blanks(1));
    ASSERT_EQ(s.rt.pool.temporaries(), c.alive) << c.what;
    EXPECT_EQ(ErrorOf(s, [&] { c.make(s); }), c.error) << c.what;
  }
}

TEST(TextPoolTest, AssignTakesOverAResultButCopiesAValue) {
  // x holds 10 bytes (12) and y 3 bytes (6) before each assignment, so
  // the set-up alone needs 18; the new value is made before the old one
  // goes.
  const struct {
    const char* what;
    std::function<void(Scene&)> assign;
    int32_t peak;   // the least capacity that lets it succeed
    int32_t after;  // pool use once it has
    std::string_view x;
  } cases[] = {
      {"a result of 10 bytes", [](Scene& s) { s.x.Assign(s.rt.text.Blanks(10)); }, 30, 18,
       "          "},
      {"a fixed text of 10 bytes", [](Scene& s) { s.x.Assign("bbbbbbbbbb"); }, 30, 18,
       "bbbbbbbbbb"},
      {"a fixed text of 3 bytes", [](Scene& s) { s.x.Assign("bbb"); }, 24, 12, "bbb"},
      {"the empty text", [](Scene& s) { s.x.Assign(""); }, 18, 6, ""},
      {"an empty result", [](Scene& s) { s.x.Assign(s.rt.text.Blanks(0)); }, 18, 6, ""},
      {"a copy of itself", [](Scene& s) { s.x.Assign(s.x); }, 30, 18, "aaaaabbbbb"},
      {"a part of itself", [](Scene& s) { s.x.Assign(s.rt.text.LeftPart(s.x, 4)); }, 24, 12,
       "aaaa"},
      {"its own trailing part",
       [](Scene& s) { s.x.Assign(s.rt.text.MiddlePart(s.x, 7, REST_OF_TEXT)); }, 24, 12, "bbbb"},
      {"another variable", [](Scene& s) { s.x.Assign(s.y); }, 24, 12, "yyy"},
      {"a copy into an empty variable", [](Scene& s) { s.z.Assign(s.x); }, 30, 30, "aaaaabbbbb"},
      {"a result into an empty variable", [](Scene& s) { s.z.Assign(s.rt.text.Blanks(10)); }, 30,
       30, "aaaaabbbbb"},
  };
  for (const auto& c : cases) {
    for (int32_t capacity : {c.peak - 1, c.peak, c.peak + 1}) {
      if (capacity < 18) continue;  // the set-up itself does not fit
      Scene s(capacity);
      s.x.Assign("aaaaabbbbb");
      s.y.Assign("yyy");
      int error = ErrorOf(s, [&] { c.assign(s); });
      EXPECT_EQ(error, capacity < c.peak ? ERR_OUT_OF_STRING_SPACE : 0)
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
      Scene s(capacity);
      Temporary result;
      int error = ErrorOf(s, [&] { result = c.make(s.rt.text); });
      EXPECT_EQ(error, capacity < c.peak ? ERR_OUT_OF_STRING_SPACE : 0)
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
      Scene s(capacity);
      TextValue& pending = s.x;
      TextValue& name = s.y;
      TextValue& value = s.z;
      pending.Assign(line);
      name.Assign(c.old_name);
      value.Assign(c.old_value);
      TextOps& t = s.rt.text;
      int error = ErrorOf(s, [&] {
        int16_t colon = t.PositionOf(pending, ":");
        name.Assign(t.LeftPart(pending, t.PositionAdd(colon, -1)));
        value.Assign(t.TrimTrailing(
            t.TrimLeading(t.MiddlePart(pending, t.PositionAdd(colon, 1), REST_OF_TEXT))));
      });
      EXPECT_EQ(error, capacity < c.peak ? ERR_OUT_OF_STRING_SPACE : 0)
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
  enum class Tail { Fixed, Variable, Result, Lowered, Itself, Empty };
  // The set-up: x as given, y = "KLMNO" (8), and `held` results of one
  // byte (4 each).
  const struct {
    const char* what;
    std::string_view x;
    Tail tail;
    int held;
    int32_t peak;  // least capacity that succeeds; 0: none does
    std::string_view result;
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
  };
  struct Outcome {
    int error;  // -1: the set-up did not fit
    int32_t used;
    int temporaries;
    std::string x;
    bool operator==(const Outcome&) const = default;
  };
  auto attempt = [](const auto& c, int32_t capacity, bool in_place) {
    Scene s(capacity);
    int error = ErrorOf(s, [&] {
      s.x.Assign(c.x);
      s.y.Assign("KLMNO");
      for (int i = 0; i < c.held; ++i) s.held.push_back(s.rt.text.Blanks(1));
    });
    if (error != 0) return Outcome{-1, 0, 0, ""};
    TextOps& t = s.rt.text;
    auto append = [&](TextArg tail) {
      if (in_place) {
        s.x.AssignConcatenation(tail);
      } else {
        s.x.Assign(t.Concatenate(s.x, tail));
      }
    };
    error = ErrorOf(s, [&] {
      switch (c.tail) {
        case Tail::Fixed: append("klmno"); break;
        case Tail::Variable: append(s.y); break;
        case Tail::Result: append(t.Blanks(5)); break;
        case Tail::Lowered: append(t.LowerCase(s.y)); break;
        case Tail::Itself: append(s.x); break;
        case Tail::Empty: append(""); break;
      }
    });
    return Outcome{error, s.rt.pool.used(), s.rt.pool.temporaries(), std::string(s.x.view())};
  };
  constexpr int32_t kLargest = 160;
  for (const auto& c : cases) {
    int32_t least = 0;
    for (int32_t capacity = 0; capacity <= kLargest; ++capacity) {
      Outcome joined = attempt(c, capacity, false);
      Outcome appended = attempt(c, capacity, true);
      EXPECT_EQ(appended, joined) << c.what << " in " << capacity << ": in place "
                                  << appended.error << "/" << appended.used << "/"
                                  << appended.x << ", joined " << joined.error << "/"
                                  << joined.used << "/" << joined.x;
      if (joined.error == 0) {
        if (least == 0) least = capacity;
        EXPECT_EQ(joined.x, c.result) << c.what << " in " << capacity;
      } else if (joined.error > 0 && c.peak > 0) {
        EXPECT_EQ(joined.error, ERR_OUT_OF_STRING_SPACE) << c.what << " in " << capacity;
        EXPECT_EQ(joined.x, c.x) << c.what << ": a failed append changes nothing";
      }
      if (capacity == kLargest && c.peak == 0) {
        EXPECT_EQ(joined.error, ERR_STRING_FORMULA_TOO_COMPLEX) << c.what;
      }
    }
    EXPECT_EQ(least, c.peak) << c.what;
  }
  // The length limit: 5 both ways, before any space is taken.
  for (bool in_place : {false, true}) {
    Scene s(100000);
    const std::string full(32767, 'x');
    s.x.Assign(std::string_view(full));
    int error = ErrorOf(s, [&] {
      if (in_place) {
        s.x.AssignConcatenation("y");
      } else {
        s.x.Assign(s.rt.text.Concatenate(s.x, "y"));
      }
    });
    EXPECT_EQ(error, ERR_ILLEGAL_FUNCTION_CALL) << (in_place ? "in place" : "joined");
    EXPECT_EQ(s.rt.pool.used(), 32770) << (in_place ? "in place" : "joined");
    EXPECT_EQ(s.x.length(), 32767) << (in_place ? "in place" : "joined");
  }
}

TEST(TextPoolTest, WritersReleaseTheResultsTheyAreGiven) {
  Scene s;
  s.rt.console.ConsoleWrite(s.rt.text.Blanks(5));
  s.rt.console.ConsoleWriteLine(s.rt.text.Concatenate("a", "b"));
  EXPECT_EQ(s.host.standard_output(), "     ab\r\n");
  EXPECT_EQ(s.rt.pool.used(), 0);
  EXPECT_EQ(s.rt.pool.temporaries(), 0);
}

}  // namespace
}  // namespace calshift

namespace calshift {
namespace {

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
      FakeHost host_a, host_b;
      Runtime fused(host_a, capacity), plain(host_b, capacity);
      TextValue a(fused.pool), b(plain.pool);
      int held_a = RunErrorOf(fused, [&] { a.Assign(c.text); });
      int held_b = RunErrorOf(plain, [&] { b.Assign(c.text); });
      ASSERT_EQ(held_a, held_b);
      if (held_a != 0) continue;
      bool equal_a = false, equal_b = false;
      int error_a = RunErrorOf(fused, [&] { equal_a = fused.text.LowerCaseEquals(a, c.keyword); });
      int error_b = RunErrorOf(plain, [&] {
        equal_b = plain.text.TextEquals(plain.text.LowerCase(b), c.keyword);
      });
      EXPECT_EQ(error_a, error_b) << Escaped(c.text) << " capacity " << capacity;
      EXPECT_EQ(fused.pool.used(), plain.pool.used()) << Escaped(c.text);
      EXPECT_EQ(fused.pool.temporaries(), 0) << Escaped(c.text);
      if (error_a == 0) {
        EXPECT_EQ(equal_a, c.equal) << Escaped(c.text);
        EXPECT_EQ(equal_b, c.equal) << Escaped(c.text);
      }
    }
  }
}

}  // namespace
}  // namespace calshift
