#include "host/host_path.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace calshift {
namespace {

TEST(HostPathTest, NormalisesLexically) {
  struct Case {
    const char* working;
    const char* path;
    const char* expected;
  } cases[] = {
      {"/home/ann", "a.ics", "/home/ann/a.ics"},
      {"/home/ann", "", "/home/ann"},
      {"/home/ann", "/etc/a.ics", "/etc/a.ics"},
      {"/home/ann", "/", "/"},
      {"/", "a.ics", "/a.ics"},
      {"/", "", "/"},
      {"/home/ann", "./x/./y", "/home/ann/x/y"},
      {"/home/ann", "x/../y", "/home/ann/y"},
      {"/home/ann", "x/..", "/home/ann"},
      {"/home/ann", "..", "/home"},
      {"/home/ann", "../bob/a.ics", "/home/bob/a.ics"},
      {"/home/ann", "../../../../a.ics", "/a.ics"},
      {"/home/ann", "/../a.ics", "/a.ics"},
      {"/home/ann", "/..", "/"},
      {"/home/ann", "a//b/", "/home/ann/a/b/"},
      {"/home/ann", "a.ics/.", "/home/ann/a.ics/"},
      {"/home/ann", ".", "/home/ann/"},
      {"/home/ann", "../", "/home/"},
      {"/home/ann", "../..//", "/"},
      {"/home/ann", "//a", "/a"},
      {"/home/ann/", "a", "/home/ann/a"},
      {"/home/ann", "...", "/home/ann/..."},
      {"/home/ann", ".x/..y", "/home/ann/.x/..y"},
      {"/home/ann", "a b.ics", "/home/ann/a b.ics"},
      {"/home/ann", "a\\b.ics", "/home/ann/a\\b.ics"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalisePath(c.working, c.path), c.expected)
        << c.working << " + " << c.path;
  }
}

TEST(HostPathTest, SplitsPaths) {
  struct Case {
    const char* path;
    const char* directory;
    const char* last;
  } cases[] = {
      {"*.ics", "", "*.ics"},
      {"/x.ics", "/", "x.ics"},
      {"/", "/", ""},
      {"d/e/*.ics", "d/e", "*.ics"},
      {"d/", "d", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const PathSplit split = SplitLastComponent(c.path);
    EXPECT_EQ(split.directory, c.directory) << c.path;
    EXPECT_EQ(split.last, c.last) << c.path;
  }

  struct ComponentCase {
    const char* path;
    std::vector<std::string_view> expected;
  } component_cases[] = {
      {"/", {}},
      {"/a", {"a"}},
      {"/home/ann/a.ics", {"home", "ann", "a.ics"}},
  };
  for (const ComponentCase& c : component_cases) {
    EXPECT_EQ(PathComponents(c.path), c.expected) << c.path;
  }
}

TEST(HostPathTest, FoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"a.ics", "A.ICS", true},
      {"Mixed Case", "mIXED cASE", true},
      {"az", "AZ", true},
      {"ab", "abc", false},
      {"a.ics", "a.icx", false},
      {"[", "{", false},         // differ only by 0x20 but are no letters
      {"@", "`", false},
      {"^", "~", false},
      {"\x84", "\x8E", false},   // code page 850 a and A with diaeresis
      {"\xC3\xA9", "\xC3\x89", false},  // UTF-8 e and E with acute
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  }
}

TEST(HostPathTest, PicksExactSpellingElseFirstInByteOrder) {
  struct Case {
    const char* typed;
    std::vector<std::string> entries;
    std::optional<std::string> expected;
  } cases[] = {
      {"cal.ics", {"Cal.ics", "cal.ICS", "cal.ics"}, "cal.ics"},
      {"cal.ICS", {"cal.ics", "Cal.ics", "cal.ICS"}, "cal.ICS"},
      {"CAL.ICS", {"cal.ics", "cal.ICS", "Cal.ics"}, "Cal.ics"},
      {"cAl.iCs", {"cal.ics", "Cal.ics"}, "Cal.ics"},
      {"zZ", {"zz", "Zz", "ZZ"}, "ZZ"},
      {"x", {"y", "xx", "X"}, "X"},
      {"x", {"y", "xx"}, std::nullopt},
      {"x", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PickCaseMatch(c.typed, c.entries), c.expected) << c.typed;
  }
}

TEST(HostPathTest, MatchesWildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"a.ics", "a.ics", true},
      {"a.ics", "A.ICS", true},
      {"a.ics", "a.icsx", false},
      {"*.ics", "cal.ics", true},
      {"*.ICS", "cal.ics", true},
      {"*.ics", ".ics", true},
      {"*.ics", "cal.icsx", false},
      {"*.ics", "cal.ics.bak", false},
      {"?.ics", "a.ics", true},
      {"?.ics", "ab.ics", false},
      {"?.ics", ".ics", false},
      {"a?", "a", false},
      {"?", "\x84", true},
      {"*", "", true},
      {"*", "anything at all", true},
      {"", "", true},
      {"", "a", false},
      {"**a", "a", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYcZ", false},
      {"*a*b", "xaxxbxb", true},
      {"*a*b", "xaxxbxc", false},
      {"*.*", "noextension", false},
      {"[ab]", "a", false},
      {"[ab]", "[AB]", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches)
        << c.pattern << " vs " << c.name;
  }
}

}  // namespace
}  // namespace calshift
