// End-to-end: the file checks before a conversion and the channel failures
// a user can meet: what the console shows, the exit status, and every file
// in the directory afterwards, byte for byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "tests/e2e/expected_output.h"
#include "tests/e2e/file_tree.h"
#include "tests/e2e/run_binary.h"

namespace e2e {
namespace {

// An event that converts to itself: 96 bytes in and out (numbered with
// three digits, from 000 again after 999).
std::string Event(int n) {
  char summary[32];
  std::snprintf(summary, sizeof summary, "SUMMARY:Termin %03d", n % 1000);
  return CrLf({"BEGIN:VEVENT", "DTSTART:20080217T100000Z", "DTEND:20080217T110000Z", summary,
               "END:VEVENT"});
}

// A calendar of `events` events and a final line; its conversion is itself.
std::string Calendar(int events) {
  std::string calendar;
  for (int n = 1; n <= events; ++n) calendar += Event(n);
  return calendar + CrLf({"END:VCALENDAR"});
}

const std::string CALENDAR = Calendar(1);
const std::string CONVERTED = ".\r\n" + Summary(1, 5, 5);
const std::string EMPTY_CONVERTED = "\r\n" + Summary(0, 0, 0);

using Prepare = std::function<void(const std::string& dir)>;

Prepare Mode(const std::string& name, mode_t mode) {
  return [=](const std::string& dir) { ASSERT_EQ(chmod((dir + "/" + name).c_str(), mode), 0); };
}

// A conversion with these arguments has run in the directory before.
Prepare RunBefore(std::vector<std::string> args) {
  return [=](const std::string& dir) { ASSERT_EQ(RunCalshift(dir, args).status, 0); };
}

// One run in a fresh directory: the files before it, and all that can be
// seen after it.
struct Scenario {
  const char* what;
  Tree files;                       // directories, files and symbolic links
  std::vector<std::string> args;    // "{DIR}" and "{DIR/}" stand for the directory
  std::string report;               // standard output after the banner
  int status;
  Tree after;                       // every entry afterwards, with its content
  Prepare prepare = nullptr;        // hard links, modes, an earlier run
  bool unprivileged = false;        // the refusal must reach even root
  std::optional<long> file_size_limit = std::nullopt;
};

void Check(const Scenario& s) {
  TempDir dir;
  MakeTree(dir.path(), s.files);
  if (s.prepare) s.prepare(dir.path());
  RunOptions options;
  // Root may write a file whatever its mode; the user nobody may not.
  if (s.unprivileged && RunningAsRoot()) options.as_user = NOBODY;
  options.file_size_limit = s.file_size_limit;
  RunResult run = RunCalshift(dir.path(), Expand(s.args, dir.path()), options);
  EXPECT_EQ(MaskAddresses(run.out), Banner() + s.report) << s.what;
  EXPECT_EQ(run.status, s.status) << s.what;
  // Modes are no part of the outcome; an unreadable file must be read too.
  for (const std::string& entry : ListTree(dir.path())) {
    std::error_code ignored;
    std::filesystem::permissions(dir / entry, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::add, ignored);
  }
  EXPECT_EQ(TreeOf(dir.path()), s.after) << s.what;
}

TEST(FileChecks, OutcomesOfTheTwoProbes) {
  const Tree input = {{"in.ics", CALENDAR}};
  auto with = [&](Tree more) {
    more.insert(input.begin(), input.end());
    return more;
  };
  const Scenario cases[] = {
      {"input missing: neither name is created", {}, {"in.ics", "out.vcs"},
       InputMissing("IN.ICS"), 1, {}},
      {"input missing, default output", {}, {"in.ics"}, InputMissing("IN.ICS"), 1, {}},
      {"input empty: deleted", {{"in.ics", ""}}, {"in.ics", "out.vcs"}, InputMissing("IN.ICS"), 1,
       {}},
      {"input empty, default output: deleted, nothing created", {{"in.ics", ""}}, {"in.ics"},
       InputMissing("IN.ICS"), 1, {}},
      {"input empty, named in another case: deleted", {{"in.ics", ""}}, {"IN.ICS"},
       InputMissing("IN.ICS"), 1, {}},
      // The empty input is deleted by the name that found it.
      {"input empty: a name that differs from it only in case stays",
       {{"e.ics", ""}, {"E.ICS", "data"}}, {"e.ics", "o.vcs"}, InputMissing("E.ICS"), 1,
       {{"E.ICS", "data"}}},
      {"input of the end mark alone passes and gives one empty line", {{"in.ics", "\x1A"}},
       {"in.ics", "out.vcs"}, EMPTY_CONVERTED, 3, {{"in.ics", "\x1A"}, {"out.vcs", "\r\n"}}},
      {"output missing: created in the typed case", input, {"In.ics", "Out.VCS"}, CONVERTED, 0,
       with({{"Out.VCS", CALENDAR}})},
      {"default output missing: created as calshift.DUM", input, {"in.ics"}, CONVERTED, 0,
       with({{"calshift.DUM", CALENDAR}})},
      {"output empty: written over", with({{"out.vcs", ""}}), {"in.ics", "out.vcs"}, CONVERTED,
       0, with({{"out.vcs", CALENDAR}})},
      {"output empty in another case: that file is written over", with({{"OUT.VCS", ""}}),
       {"in.ics", "out.vcs"}, CONVERTED, 0, with({{"OUT.VCS", CALENDAR}})},
      {"output with content: unchanged", with({{"out.vcs", "x"}}), {"in.ics", "out.vcs"},
       OutputExists("OUT.VCS"), 1, with({{"out.vcs", "x"}})},
      {"output of the end mark alone exists", with({{"out.vcs", "\x1A"}}), {"in.ics", "out.vcs"},
       OutputExists("OUT.VCS"), 1, with({{"out.vcs", "\x1A"}})},
      {"output of a whole line exists", with({{"out.vcs", "old\r\n"}}), {"in.ics", "out.vcs"},
       OutputExists("OUT.VCS"), 1, with({{"out.vcs", "old\r\n"}})},
      {"output with content in another case", with({{"Out.Vcs", "old\r\n"}}),
       {"in.ics", "OUT.VCS"}, OutputExists("OUT.VCS"), 1, with({{"Out.Vcs", "old\r\n"}})},
      {"default output in capitals exists", with({{"CALSHIFT.DUM", "x"}}), {"in.ics"},
       OutputExists("calshift.DUM"), 1, with({{"CALSHIFT.DUM", "x"}})},
      {"default output of an earlier run stops a second one", input, {"in.ics"},
       OutputExists("calshift.DUM"), 1, with({{"calshift.DUM", CALENDAR}}),
       RunBefore({"in.ics"})},
      // Length 1 passes the probe; nothing to read gives one empty line.
      {"input a character device", {}, {"/dev/null", "out.vcs"}, EMPTY_CONVERTED, 3,
       {{"out.vcs", "\r\n"}}},
      {"input a character device by its drive name", {}, {"C:\\DEV\\NULL", "out.vcs"},
       EMPTY_CONVERTED, 3, {{"out.vcs", "\r\n"}}},
      {"output a character device: exists", input, {"in.ics", "/dev/null"},
       OutputExists("/DEV/NULL"), 1, input},
      {"read-only input: converted", input, {"in.ics", "out.vcs"}, CONVERTED, 0,
       with({{"out.vcs", CALENDAR}}), Mode("in.ics", 0444), true},
      {"read-only empty input: the delete is refused and it stays", {{"in.ics", ""}},
       {"in.ics", "out.vcs"}, RunError(PATH_FILE_ACCESS), 2, {{"in.ics", ""}},
       Mode("in.ics", 0444), true},
  };
  for (const Scenario& s : cases) Check(s);
}

// The stop for a missing input and the stop for an existing output are
// two places in the program: the same segment, different offsets.
TEST(FileChecks, TheTwoStopsNameDifferentSteps) {
  TempDir dir;
  RunResult missing = RunCalshift(dir.path(), {"cal.ics"});
  WriteFile(dir / "cal.ics", "x");
  WriteFile(dir / "out.vcs", "x");
  RunResult exists = RunCalshift(dir.path(), {"cal.ics", "out.vcs"});
  auto address = [](const std::string& out) { return out.substr(out.rfind("Adresse ") + 8, 9); };
  EXPECT_EQ(address(missing.out).substr(0, 5), address(exists.out).substr(0, 5));
  EXPECT_NE(address(missing.out), address(exists.out));
}

TEST(FileChecks, StandardInputAsTheInputName) {
  // A pipe or a socket is a character device: a byte 0x1A is data there,
  // while a disk file behind the same name ends at it.
  const std::string input = CrLf({"SUMMARY:a", "X\x1AY"});
  enum class Source { Pipe, Socket, File };
  struct {
    const char* what;
    Source source;
    std::string bytes;
    std::string report;
    std::string output;
    int status;
  } cases[] = {
      {"a pipe", Source::Pipe, input, "\r\n" + Summary(0, 1, 1), input, 0},
      {"an empty pipe", Source::Pipe, "", EMPTY_CONVERTED, "\r\n", 3},
      {"a socket", Source::Socket, input, "\r\n" + Summary(0, 1, 1), input, 0},
      {"a regular file", Source::File, input, "\r\n" + Summary(0, 1, 1), CrLf({"SUMMARY:a", "X"}),
       0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TempDir source;  // keeps the standard input file out of the listing
    RunOptions options;
    if (c.source == Source::File) {
      WriteFile(source / "cal.ics", c.bytes);
      options.stdin_file = source / "cal.ics";
    } else {
      options.stdin_bytes = c.bytes;
      options.stdin_socket = c.source == Source::Socket;
    }
    RunResult run = RunCalshift(dir.path(), {"/dev/stdin", "out.vcs"}, options);
    EXPECT_EQ(run.out, Banner() + c.report) << c.what;
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(TreeOf(dir.path()), (Tree{{"out.vcs", c.output}})) << c.what;
    if (c.source == Source::File) {
      EXPECT_EQ(ReadFile(source / "cal.ics"), c.bytes) << c.what;
    }
  }
}

TEST(FileChecks, CreatedFilesGetTheUsualModeLessTheMask) {
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    TempDir dir;
    WriteFile(dir / "in.ics", CALENDAR);
    mode_t saved = umask(mask);  // the run inherits it
    RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"});
    umask(saved);
    EXPECT_EQ(run.status, 0) << mask;
    struct stat status;
    ASSERT_EQ(stat((dir / "out.vcs").c_str(), &status), 0) << mask;
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << mask;
  }
}

TEST(FileFailures, RefusedOpensChangeNothing) {
  const Tree input = {{"in.ics", CALENDAR}};
  auto with = [&](Tree more) {
    more.insert(input.begin(), input.end());
    return more;
  };
  auto hard_link = [](const char* existing, const char* name) -> Prepare {
    return [=](const std::string& dir) {
      ASSERT_EQ(link((dir + "/" + existing).c_str(), (dir + "/" + name).c_str()), 0);
    };
  };
  const Scenario cases[] = {
      {"input in a missing directory", input, {"nodir\\in.ics", "out.vcs"},
       RunError(PATH_NOT_FOUND), 2, input},
      {"input in a missing directory, slash", input, {"nodir/in.ics"}, RunError(PATH_NOT_FOUND),
       2, input},
      {"input below a file", input, {"in.ics\\x.ics"}, RunError(PATH_NOT_FOUND), 2, input},
      {"output in a missing directory", input, {"in.ics", "nodir\\out.vcs"},
       RunError(PATH_NOT_FOUND), 2, input},
      {"output below a file", input, {"in.ics", "in.ics/out.vcs"}, RunError(PATH_NOT_FOUND), 2,
       input},
      {"input a directory", with({{"sub/", ""}}), {"sub", "out.vcs"}, RunError(PATH_FILE_ACCESS),
       2, with({{"sub/", ""}})},
      {"output a directory", with({{"sub/", ""}}), {"in.ics", "sub"}, RunError(PATH_FILE_ACCESS),
       2, with({{"sub/", ""}})},
      {"output a directory in another case", with({{"sub/", ""}}), {"in.ics", "SUB"},
       RunError(PATH_FILE_ACCESS), 2, with({{"sub/", ""}})},
      {"input unreadable", input, {"in.ics", "out.vcs"}, RunError(PATH_FILE_ACCESS), 2, input,
       Mode("in.ics", 0200), true},
      {"read-only empty output", with({{"out.vcs", ""}}), {"in.ics", "out.vcs"},
       RunError(PATH_FILE_ACCESS), 2, with({{"out.vcs", ""}}), Mode("out.vcs", 0444), true},
      // The append probe opens before it asks the length.
      {"read-only output with content", with({{"out.vcs", "x"}}), {"in.ics", "out.vcs"},
       RunError(PATH_FILE_ACCESS), 2, with({{"out.vcs", "x"}}), Mode("out.vcs", 0444), true},
      {"output in a directory that may not be written", with({{"locked/", ""}}),
       {"in.ics", "locked\\out.vcs"}, RunError(PATH_FILE_ACCESS), 2, with({{"locked/", ""}}),
       Mode("locked", 0555), true},
      // Creating through a dangling link would make a file the user never
      // named.
      {"a dangling symbolic link as the output is not followed",
       with({{"elsewhere/", ""}, {"out.vcs", LINK_MARK + "elsewhere/victim"}}),
       {"in.ics", "out.vcs"}, RunError(PATH_FILE_ACCESS), 2,
       with({{"elsewhere/", ""}, {"out.vcs", LINK_MARK + "elsewhere/victim"}})},
      // Deleting an empty input by a link's name would remove the link
      // (think of /dev/stdin), not the empty file: a link is no ordinary
      // file to delete, so the delete finds nothing and both stay.
      {"an empty input behind a symbolic link is not deleted",
       {{"empty.ics", ""}, {"link.ics", LINK_MARK + "empty.ics"}}, {"link.ics", "out.vcs"},
       RunError(FILE_NOT_FOUND), 2, {{"empty.ics", ""}, {"link.ics", LINK_MARK + "empty.ics"}}},
      {"the same name", input, {"in.ics", "in.ics"}, RunError(FILE_ALREADY_OPEN), 2, input},
      {"the same name in capitals", input, {"in.ics", "IN.ICS"}, RunError(FILE_ALREADY_OPEN), 2,
       input},
      {"the same name after .\\", input, {"in.ics", ".\\in.ics"}, RunError(FILE_ALREADY_OPEN),
       2, input},
      {"the same name after ./", input, {"in.ics", "./in.ics"}, RunError(FILE_ALREADY_OPEN), 2,
       input},
      {"the same name through a directory and ..", with({{"sub/", ""}}),
       {"in.ics", "sub\\..\\in.ics"}, RunError(FILE_ALREADY_OPEN), 2, with({{"sub/", ""}})},
      // C:\TMP\CALSHIFT.-E2E\IN.ICS and C:\TMP\CALSHIFT-E2E-...\IN.ICS are
      // different full names of one host file.
      {"the input under its absolute name", input, {"in.ics", "{DIR/}/in.ics"},
       RunError(FILE_ALREADY_OPEN), 2, input},
      {"a symbolic link to the input", with({{"link.vcs", LINK_MARK + "in.ics"}}),
       {"in.ics", "link.vcs"}, RunError(FILE_ALREADY_OPEN), 2,
       with({{"link.vcs", LINK_MARK + "in.ics"}})},
      {"a hard link to the input", input, {"in.ics", "hard.vcs"}, RunError(FILE_ALREADY_OPEN), 2,
       with({{"hard.vcs", CALENDAR}}), hard_link("in.ics", "hard.vcs")},
      {"the null device twice", {}, {"/dev/null", "/dev/null"}, RunError(FILE_ALREADY_OPEN), 2,
       {}},
  };
  for (const Scenario& s : cases) Check(s);
}

TEST(FileFailures, ADiskThatFillsKeepsWhatTheHostAccepted) {
  // Output goes out in blocks of 512 bytes, each when its 513th byte
  // arrives; an event is 96 bytes and ends with its dot.
  const std::string calendar = Calendar(40);
  struct {
    long limit;
    int dots;  // events whose last byte came before the refused block filled
    size_t kept;
  } cases[] = {
      {511, 5, 511},     // the first block is cut short
      {512, 10, 512},    // the second is refused whole
      {1000, 10, 1000},  // the second is cut short
      {1024, 16, 1024},  // the third is refused whole
  };
  for (const auto& c : cases) {
    Scenario s{"disk fills", {{"in.ics", calendar}}, {"in.ics", "out.vcs"},
               std::string(static_cast<size_t>(c.dots), '.') + RunError(DISK_FULL), 2,
               {{"in.ics", calendar}, {"out.vcs", calendar.substr(0, c.kept)}}};
    s.file_size_limit = c.limit;
    std::string what = "limit " + std::to_string(c.limit);
    s.what = what.c_str();
    Check(s);
  }
}

TEST(FileFailures, ADiskThatFillsAtAnySizeEndsWhereItsBlockWentOut) {
  // However the output reaches the host, the run ends where the 512-byte
  // block that the host did not take whole went out: when its 513th byte
  // arrived, after the dots of the events written by then.
  // More than one large block of output: 287,919 bytes.
  constexpr int EVENTS = 2999;
  constexpr size_t EVENT_BYTES = 96;
  const std::string calendar = Calendar(EVENTS);
  // The last whole block ends at 287,744 bytes.
  for (long limit : {1L, 511L, 512L, 513L, 4095L, 4096L, 4097L, 65535L, 65536L, 65537L, 262143L,
                     262144L, 262145L, 287231L, 287232L, 287743L}) {
    const size_t block = static_cast<size_t>(limit) / 512;
    const size_t dots = std::min<size_t>(EVENTS, 512 * (block + 1) / EVENT_BYTES);
    std::string console;
    for (size_t i = 0; i < dots; ++i) console += i > 0 && i % 80 == 0 ? "\r\n." : ".";
    std::string what = "limit " + std::to_string(limit);
    Scenario s{what.c_str(), {{"in.ics", calendar}}, {"in.ics", "out.vcs"},
               console + RunError(DISK_FULL), 2,
               {{"in.ics", calendar}, {"out.vcs", calendar.substr(0, static_cast<size_t>(limit))}}};
    s.file_size_limit = limit;
    Check(s);
  }
}

TEST(FileFailures, TheFinalCloseCanFillTheDisk) {
  // Fewer than 512 bytes wait until the close at the normal end; the
  // summary is written by then, and the failure is reported once.
  ASSERT_EQ(CALENDAR.size(), 111u);
  struct {
    long limit;
    std::string report;
    int status;
  } cases[] = {
      {0, CONVERTED + RunError(DISK_FULL), 2},
      {50, CONVERTED + RunError(DISK_FULL), 2},
      {110, CONVERTED + RunError(DISK_FULL), 2},
      {111, CONVERTED, 0},
  };
  for (const auto& c : cases) {
    std::string what = "limit " + std::to_string(c.limit);
    Scenario s{what.c_str(), {{"in.ics", CALENDAR}}, {"in.ics", "out.vcs"}, c.report, c.status,
               {{"in.ics", CALENDAR},
                {"out.vcs", CALENDAR.substr(0, static_cast<size_t>(c.limit))}}};
    s.file_size_limit = c.limit;
    Check(s);
  }
}

TEST(FileFailures, AFailedRunStillReportsTheDiskFillingAtItsClose) {
  // A line too long for the text space ends the run while the lines of
  // the event before it still wait to be written; the close that writes
  // them can fail too, and that failure is reported after the first.
  const std::string event = Event(1);
  const std::string input = event + std::string(40000, 'X') + "\r\nEND:VCALENDAR\r\n";
  const std::string written = event.substr(0, event.size() - std::string("END:VEVENT\r\n").size());
  struct {
    long limit;
    std::string report;
  } cases[] = {
      {0, RunError(OUT_OF_STRING_SPACE) + RunError(DISK_FULL)},
      {static_cast<long>(written.size()) - 1, RunError(OUT_OF_STRING_SPACE) + RunError(DISK_FULL)},
      {static_cast<long>(written.size()), RunError(OUT_OF_STRING_SPACE)},
  };
  for (const auto& c : cases) {
    std::string what = "limit " + std::to_string(c.limit);
    Scenario s{what.c_str(),
               {{"in.ics", input}},
               {"in.ics", "out.vcs"},
               c.report,
               2,
               {{"in.ics", input}, {"out.vcs", written.substr(0, static_cast<size_t>(c.limit))}}};
    s.file_size_limit = c.limit;
    Check(s);
  }
}

// Stops a run that has not ended after a few seconds, so that a fault
// shows as a failure, not as a test that never ends.
void KillAfter(pid_t child, std::chrono::seconds limit) {
  // The harness reaps the child later: until then an ended run is a zombie.
  auto ended = [child] {
    std::string stat = ReadFile("/proc/" + std::to_string(child) + "/stat");
    size_t state = stat.rfind(") ");
    return state == std::string::npos || stat[state + 2] == 'Z';
  };
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ended()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(child, SIGKILL);
}

// A FIFO's writer may be done before the conversion starts reading: the
// input is read through the channel that found it, so nothing is lost.
TEST(FileChecks, ANamedPipeAsTheInputConverts) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "in.ics").c_str(), 0666), 0);
  RunOptions options;
  std::string fifo = dir / "in.ics";
  options.interact = [fifo](pid_t child, int) {
    std::thread writer([fifo] {
      int fd = open(fifo.c_str(), O_WRONLY);  // waits for the program to open it
      if (fd < 0) return;
      std::string calendar = "BEGIN:VEVENT\r\nSUMMARY:a\r\nEND:VEVENT\r\nX\r\n";
      ssize_t written = write(fd, calendar.data(), calendar.size());
      (void)written;
      close(fd);
    });
    KillAfter(child, std::chrono::seconds(10));
    writer.detach();
  };
  RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"}, options);
  EXPECT_EQ(run.out, Banner() + ".\r\n" + Summary(1, 3, 3));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir / "out.vcs"), "BEGIN:VEVENT\r\nSUMMARY:a\r\nDTEND:\r\nEND:VEVENT\r\nX\r\n");
}

// A FIFO that may only be written and has no reader is no device to write
// to; the run ends at once instead of waiting for a reader.
TEST(FileFailures, AWriteOnlyNamedPipeAsTheOutputDoesNotWait) {
  TempDir dir;
  WriteFile(dir / "in.ics", "SUMMARY:a\r\nX\r\n");
  // Write-only for its owner too: the tests may run as the user who made it.
  ASSERT_EQ(mkfifo((dir / "out.vcs").c_str(), 0222), 0);
  ASSERT_EQ(chmod((dir / "out.vcs").c_str(), 0222), 0);
  RunOptions options;
  // Root could open it for reading and writing; the user nobody may not.
  if (RunningAsRoot()) options.as_user = NOBODY;
  options.interact = [](pid_t child, int) { KillAfter(child, std::chrono::seconds(10)); };
  RunResult run = RunCalshift(dir.path(), {"in.ics", "out.vcs"}, options);
  EXPECT_EQ(MaskAddresses(run.out), Banner() + RunError(DEVICE_UNAVAILABLE));
  EXPECT_EQ(run.status, 2);
}

}  // namespace
}  // namespace e2e
