// End-to-end: which file names the program refuses, and which host file a
// name it accepts reaches (typed spelling, case, drives, "." and "..",
// absolute names, the 129-byte limit of a full name).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "tests/e2e/expected_output.h"
#include "tests/e2e/file_tree.h"
#include "tests/e2e/run_binary.h"

namespace e2e {
namespace {

// Converts to itself: every line is kept and the event has its end date.
const std::string CALENDAR =
    CrLf({"BEGIN:VEVENT", "DTSTART:20080217T100000Z", "DTEND:20080217T110000Z",
          "SUMMARY:Termin", "END:VEVENT", "END:VCALENDAR"});
const std::string CONVERTED = ".\r\n" + Summary(1, 5, 5);

TEST(FileNames, RefusedNamesChangeNothing) {
  // The files exist, so a refusal cannot be the input's absence.
  const std::map<std::string, std::string> files = {
      {"in.ics", CALENDAR},     {"calendar2008.ics", CALENDAR}, {".ics", CALENDAR},
      {"a+b.ics", CALENDAR},    {"a;b.ics", CALENDAR},          {"a,b.ics", CALENDAR},
      {"a=b.ics", CALENDAR},    {"a[b].ics", CALENDAR},         {"a|b.ics", CALENDAR},
      {"a<b.ics", CALENDAR},    {"a>b.ics", CALENDAR},          {"a\"b.ics", CALENDAR},
      {"a.b.ics", CALENDAR},    {"a\tb.ics", CALENDAR},
  };
  struct {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      // More than eight bytes before the dot: CALENDAR.2008, then a second dot.
      {{"calendar2008.ics"}, BAD_FILE_NAME},
      {{".ics"}, BAD_FILE_NAME},
      {{"a+b.ics"}, BAD_FILE_NAME},
      {{"a;b.ics"}, BAD_FILE_NAME},
      {{"a,b.ics"}, BAD_FILE_NAME},
      {{"a=b.ics"}, BAD_FILE_NAME},
      {{"a[b].ics"}, BAD_FILE_NAME},
      {{"a|b.ics"}, BAD_FILE_NAME},
      {{"a<b.ics"}, BAD_FILE_NAME},
      {{"a>b.ics"}, BAD_FILE_NAME},
      {{"a\"b.ics"}, BAD_FILE_NAME},
      {{"a.b.ics"}, BAD_FILE_NAME},
      {{"a\tb.ics"}, BAD_FILE_NAME},
      {{"*.ics"}, BAD_FILE_NAME},
      {{"in.?cs"}, BAD_FILE_NAME},
      {{"...\\in.ics"}, BAD_FILE_NAME},
      {{"C:\\..\\in.ics"}, BAD_FILE_NAME},
      {{"\\..\\in.ics"}, BAD_FILE_NAME},
      {{"in.ics", "calendar2008.ics"}, BAD_FILE_NAME},
      // LONGOUTP.UTNA, and the dot among the dropped bytes is a second one.
      {{"in.ics", "longoutputname.vcs"}, BAD_FILE_NAME},
      {{"in.ics", "out+.vcs"}, BAD_FILE_NAME},
      {{"in.ics", "*.vcs"}, BAD_FILE_NAME},
      // Other drives hold no files, and have no current directory.
      {{"D:\\X\\in.ics"}, PATH_NOT_FOUND},
      {{"d:/in.ics"}, PATH_NOT_FOUND},
      {{"in.ics", "D:\\X\\out.vcs"}, PATH_NOT_FOUND},
      {{"D:in.ics"}, DEVICE_UNAVAILABLE},
      {{"z:in.ics"}, DEVICE_UNAVAILABLE},
      {{"in.ics", "D:out.vcs"}, DEVICE_UNAVAILABLE},
      // A trailing separator makes the name a directory's, and no such
      // directory is there.
      {{"in.ics\\"}, PATH_NOT_FOUND},
      {{"in.ics/."}, PATH_NOT_FOUND},
      {{"in.ics", "out.vcs\\"}, PATH_NOT_FOUND},
      // The devices refuse the modes a conversion opens them with.
      {{"KYBD:"}, BAD_FILE_MODE},
      {{"kybd:"}, BAD_FILE_MODE},
      {{"SCRN:"}, BAD_FILE_MODE},
      {{"CONS:"}, BAD_FILE_MODE},
      {{"LPT1:"}, BAD_FILE_MODE},
      {{"LPT3:9600"}, BAD_FILE_MODE},
      {{"PIPE:"}, DEVICE_UNAVAILABLE},
      {{"in.ics", "KYBD:"}, BAD_FILE_MODE},
      {{"in.ics", "SCRN:"}, BAD_FILE_MODE},
      {{"in.ics", "LPT2:"}, BAD_FILE_MODE},
      {{"in.ics", "PIPE:"}, DEVICE_UNAVAILABLE},
  };
  for (const auto& c : cases) {
    std::string what = ::testing::PrintToString(c.args);
    TempDir dir;
    MakeTree(dir.path(), files);
    RunResult run = RunCalshift(dir.path(), c.args);
    EXPECT_EQ(MaskAddresses(run.out), Banner() + RunError(c.text)) << what;
    EXPECT_EQ(run.status, 2) << what;
    EXPECT_EQ(TreeOf(dir.path()), files) << what;
  }
}

TEST(FileNames, AcceptedNamesReachTheTypedHostFiles) {
  struct {
    const char* what;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;
    std::string cwd;  // below the directory; empty: the directory itself
    std::string output;  // where the converted calendar lands
  } cases[] = {
      {"a long name opens the host file of that name", {{"longcalendar", CALENDAR}},
       {"longcalendar"}, "", "calshift.DUM"},
      {"a long output name is created as typed", {{"longcalendar", CALENDAR}},
       {"longcalendar", "longoutputname"}, "", "longoutputname"},
      {"the words after the first form the output name", {{"in.ics", CALENDAR}},
       {"in.ics", "a", "b.ics"}, "", "a b.ics"},
      {"blank runs in the output name collapse", {{"in.ics", CALENDAR}},
       {"in.ics", "a   b.ics"}, "", "a b.ics"},
      {"bytes past the extension are dropped only from the full name", {{"in.ics", CALENDAR}},
       {"in.ics", "out.vcs", "extra"}, "", "out.vcs extra"},
      {"typed case of a created file", {{"in.ics", CALENDAR}}, {"IN.ICS", "Out.VCS"}, "",
       "Out.VCS"},
      {"a parent by backslash", {{"in.ics", CALENDAR}, {"sub/", ""}}, {"..\\in.ics", "out.vcs"},
       "sub", "sub/out.vcs"},
      {"a parent by slash, output beside the input",
       {{"in.ics", CALENDAR}, {"sub/", ""}}, {"../in.ics", "..\\out.vcs"}, "sub", "out.vcs"},
      {"dots inside a path", {{"in.ics", CALENDAR}, {"sub/", ""}},
       {".\\..\\sub\\..\\in.ics", "..\\sub\\.\\o.vcs"}, "sub", "sub/o.vcs"},
      {"directory components in another case", {{"Sub/", ""}, {"Sub/In.ics", CALENDAR}},
       {"SUB\\IN.ICS", "sub\\Out.vcs"}, "", "Sub/Out.vcs"},
      {"C: before a relative name", {{"in.ics", CALENDAR}}, {"C:in.ics", "c:out.vcs"}, "",
       "out.vcs"},
      {"C:\\ stands for the root", {{"in.ics", CALENDAR}, {"sub/", ""}},
       {"{DIR}\\in.ics", "{DIR}\\out.vcs"}, "sub", "out.vcs"},
      {"C:/ stands for the root", {{"in.ics", CALENDAR}, {"sub/", ""}},
       {"{DIR/}/in.ics", "{DIR/}/sub/out.vcs"}, "sub", "sub/out.vcs"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    MakeTree(dir.path(), c.files);
    RunOptions options;
    if (!c.cwd.empty()) options.cwd = dir / c.cwd;
    RunResult run = RunCalshift(dir.path(), Expand(c.args, dir.path()), options);
    EXPECT_EQ(run.out, Banner() + CONVERTED) << c.what;
    EXPECT_EQ(run.status, 0) << c.what;
    std::map<std::string, std::string> after = c.files;
    after[c.output] = CALENDAR;
    EXPECT_EQ(TreeOf(dir.path()), after) << c.what;
  }
}

TEST(FileNames, AbsoluteNamesWorkFromAnyDirectory) {
  // From the root, "\..." without a drive and C:\... reach the same files.
  struct {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"{DIR}\\in.ics", "{DIR}\\out.vcs"}, "out.vcs"},
      {{"{DIR/}/sub/../in.ics", "{DIR}\\sub\\..\\SUB/o.vcs"}, "sub/o.vcs"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    MakeTree(dir.path(), {{"in.ics", CALENDAR}, {"sub/", ""}});
    std::vector<std::string> args = Expand(c.args, dir.path());
    args[1] = args[1].substr(2);  // the output without its drive
    RunOptions options;
    options.cwd = "/";
    RunResult run = RunCalshift(dir.path(), args, options);
    std::string what = ::testing::PrintToString(args);
    EXPECT_EQ(run.out, Banner() + CONVERTED) << what;
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_EQ(ReadFile(dir / c.output), CALENDAR) << what;
  }
}

// A working directory removed under the process has no name: relative
// names have no drive to stand on (68), absolute ones still work.
TEST(FileNames, ARemovedWorkingDirectoryIsNoDrive) {
  TempDir dir;
  MakeTree(dir.path(), {{"in.ics", CALENDAR}, {"gone/", ""}});
  RunOptions options;
  options.cwd = dir / "gone";
  options.remove_working_directory = true;
  RunResult relative = RunCalshift(dir.path(), {"in.ics", "out.vcs"}, options);
  EXPECT_EQ(MaskAddresses(relative.out), Banner() + RunError(DEVICE_UNAVAILABLE));
  EXPECT_EQ(relative.status, 2);

  MakeTree(dir.path(), {{"gone/", ""}});
  RunResult absolute =
      RunCalshift(dir.path(), {"C:" + dir.path() + "/in.ics", "C:" + dir.path() + "/out.vcs"},
                  options);
  EXPECT_EQ(absolute.out, Banner() + CONVERTED);
  EXPECT_EQ(ReadFile(dir / "out.vcs"), CALENDAR);
}

TEST(FileNames, AnExistingComponentIsFoundWhateverItsCase) {
  const std::string OTHER_CALENDAR = CrLf({"SUMMARY:other", "END:VCALENDAR"});
  struct {
    const char* what;
    std::map<std::string, std::string> files;
    std::string typed;
    std::string converted;  // the content of the file read
  } cases[] = {
      {"only a variant exists", {{"IN.ICS", CALENDAR}}, "in.ics", CALENDAR},
      {"the exact spelling wins", {{"IN.ICS", OTHER_CALENDAR}, {"in.ics", CALENDAR}}, "in.ics",
       CALENDAR},
      {"else the first in byte order", {{"In.ics", OTHER_CALENDAR}, {"IN.ICS", CALENDAR}}, "in.ics",
       CALENDAR},
  };
  for (const auto& c : cases) {
    TempDir dir;
    MakeTree(dir.path(), c.files);
    RunResult run = RunCalshift(dir.path(), {c.typed, "out.vcs"});
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(ReadFile(dir / "out.vcs"), c.converted) << c.what;
    std::map<std::string, std::string> after = c.files;
    after["out.vcs"] = c.converted;
    EXPECT_EQ(TreeOf(dir.path()), after) << c.what;
  }
}

TEST(FileNames, MessagesShowTheNamesInCapitals) {
  struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    std::string report;
  } cases[] = {
      {{"Missing.Ics"}, {}, InputMissing("MISSING.ICS")},
      {{"missing.ics", "Out.vcs"}, {}, InputMissing("MISSING.ICS")},
      {{"sub\\Missing.ics"}, {{"sub/", ""}}, InputMissing("SUB\\MISSING.ICS")},
      {{"./a/b.ics"}, {{"a/", ""}}, InputMissing("./A/B.ICS")},
      // Only a to z change: other bytes stand as typed.
      {{"caf\x82.ics"}, {}, InputMissing("CAF\x82.ICS")},
      {{"KYBD"}, {}, InputMissing("KYBD")},
      {{"in.ics", "Exists.Vcs"}, {{"in.ics", CALENDAR}, {"exists.vcs", "x"}},
       OutputExists("EXISTS.VCS")},
      {{"in.ics", "a", "b.vcs"}, {{"in.ics", CALENDAR}, {"a b.vcs", "x"}},
       OutputExists("A B.VCS")},
      {{"in.ics"}, {{"in.ics", CALENDAR}, {"calshift.DUM", "x"}}, OutputExists("calshift.DUM")},
      {{"in.ics"}, {{"in.ics", CALENDAR}, {"CALSHIFT.DUM", "x"}}, OutputExists("calshift.DUM")},
  };
  for (const auto& c : cases) {
    std::string what = ::testing::PrintToString(c.args);
    TempDir dir;
    MakeTree(dir.path(), c.files);
    RunResult run = RunCalshift(dir.path(), c.args);
    EXPECT_EQ(MaskAddresses(run.out), Banner() + c.report) << what;
    EXPECT_EQ(run.status, 1) << what;
    EXPECT_EQ(TreeOf(dir.path()), c.files) << what;
  }
}

TEST(FileNames, AFullNameHoldsAtMost129Bytes) {
  // In the working directory W, the full name of a.ics is C: \ W \ A.ICS,
  // W without its leading slash: W's length plus 8 bytes.
  struct {
    size_t full_input;   // bytes in the input's full name
    std::string output;  // the output name typed
    std::string report;
    int status;
  } cases[] = {
      {129, "b.vcs", CONVERTED, 0},
      {129, "bb.vcs", RunError(BAD_FILE_NAME), 2},
      {130, "b.vcs", RunError(BAD_FILE_NAME), 2},
      // The directory alone is already too deep for any name in it.
      {200, "b.vcs", RunError(BAD_FILE_NAME), 2},
  };
  for (const auto& c : cases) {
    std::string what = std::to_string(c.full_input) + " " + c.output;
    TempDir dir;
    std::string base = std::filesystem::canonical(dir.path()).string();
    size_t working_length = c.full_input - 8;
    ASSERT_GT(working_length, base.size() + 1) << "temporary directory too deep: " << base;
    std::string component(working_length - base.size() - 1, 'd');
    MakeTree(base, {{component + "/", ""}, {component + "/a.ics", CALENDAR}});
    RunOptions options;
    options.cwd = base + "/" + component;
    RunResult run = RunCalshift(dir.path(), {"a.ics", c.output}, options);
    EXPECT_EQ(MaskAddresses(run.out), Banner() + c.report) << what;
    EXPECT_EQ(run.status, c.status) << what;
    std::map<std::string, std::string> after = {{component + "/", ""},
                                                {component + "/a.ics", CALENDAR}};
    if (c.status == 0) after[component + "/" + c.output] = CALENDAR;
    EXPECT_EQ(TreeOf(base), after) << what;
  }
}

}  // namespace
}  // namespace e2e
