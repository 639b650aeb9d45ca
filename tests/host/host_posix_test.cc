#include "host/host_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_printers.h"
#include "tests/support/pseudo_terminal.h"

namespace calshift {

namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;

HostName OnC(std::string path) { return HostName{'C', std::move(path)}; }

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string FileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Listing(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Runs `body` in a forked child. Returns what the body reported ("" when
// all its checks held), plus a note when the child did not end normally.
std::string RunInChild(const std::function<std::string()>& body) {
  int report_pipe[2];
  if (pipe(report_pipe) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(report_pipe[0]);
    const std::string report = body();
    size_t written = 0;
    while (written < report.size()) {
      const ssize_t count =
          write(report_pipe[1], report.data() + written, report.size() - written);
      if (count <= 0) _exit(3);
      written += static_cast<size_t>(count);
    }
    _exit(0);
  }
  close(report_pipe[1]);
  std::string report;
  char buffer[256];
  ssize_t count;
  while ((count = read(report_pipe[0], buffer, sizeof buffer)) > 0) {
    report.append(buffer, static_cast<size_t>(count));
  }
  close(report_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    report += "child killed by signal " + std::to_string(WTERMSIG(status));
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    report += "child did not end normally";
  }
  return report;
}

// Collects the failed checks of a forked child as text.
class ChildReport {
 public:
  template <typename T>
  void Equal(const T& actual, const T& expected, const std::string& what) {
    if (actual == expected) return;
    out_ << what << ": got " << ::testing::PrintToString(actual) << ", expected "
         << ::testing::PrintToString(expected) << "\n";
  }
  void True(bool condition, const std::string& what) {
    if (!condition) out_ << what << "\n";
  }
  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

class PosixHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original_directory_ = fs::current_path();
    char pattern[] = "/tmp/calshift-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }

  void TearDown() override {
    ASSERT_EQ(chdir(original_directory_.c_str()), 0);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The whole content of the file `name` as the host reads it; the answer
  // of the open when it fails.
  std::string ReadThroughHost(const std::string& name) {
    HostHandle handle = -1;
    const HostAnswer answer = host_.OpenExisting(OnC(name), FileAccess::Read, &handle);
    if (answer != HostAnswer::Ok) return "<" + ::testing::PrintToString(answer) + ">";
    std::string content;
    char buffer[64];
    size_t delivered = 0;
    while (host_.Read(handle, buffer, sizeof buffer, &delivered) == HostAnswer::Ok &&
           delivered > 0) {
      content.append(buffer, delivered);
    }
    host_.Close(handle);
    return content;
  }

  PosixHost host_;
  FileIdentity made_;
  std::string original_directory_;
  std::string root_;
};

TEST_F(PosixHostTest, FindsExistingNamesWhateverTheirCase) {
  WriteFile("Cal.ics", "Cal.ics");
  WriteFile("cal.ICS", "cal.ICS");
  WriteFile("cal.ics", "cal.ics");
  ASSERT_TRUE(fs::create_directory("Sub"));
  WriteFile("Sub/Deep.txt", "Sub/Deep.txt");

  struct Case {
    std::string typed;
    std::string reached;
  } cases[] = {
      {"cal.ics", "cal.ics"},
      {"cal.ICS", "cal.ICS"},
      {"Cal.ics", "Cal.ics"},
      {"CAL.ICS", "Cal.ics"},
      {"cAL.iCs", "Cal.ics"},
      {"sub/deep.txt", "Sub/Deep.txt"},
      {"./SUB/../sub/DEEP.TXT", "Sub/Deep.txt"},
      {"Sub/./deep.TXT", "Sub/Deep.txt"},
      // A trailing separator names a directory, which the file is not.
      {"Sub/./deep.TXT/", "<PathNotFound>"},
      {"sub/deep.txt/.", "<PathNotFound>"},
      {Upper(root_) + "/SUB/DEEP.TXT", "Sub/Deep.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadThroughHost(c.typed), c.reached) << c.typed;
  }
}

TEST_F(PosixHostTest, CreatesNewFilesInTheTypedCase) {
  const mode_t old_mask = umask(022);
  ASSERT_TRUE(fs::create_directory("Sub"));
  WriteFile("old.vcs", "old content");

  struct Case {
    std::string typed;
    std::string created;
  } cases[] = {
      {"New.VCS", "New.VCS"},
      {"calshift.DUM", "calshift.DUM"},
      {"SUB/Out.Vcs", "Sub/Out.Vcs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_.Create(OnC(c.typed), &made_), HostAnswer::Ok) << c.typed;
    struct stat status;
    ASSERT_EQ(stat(c.created.c_str(), &status), 0) << c.typed;
    EXPECT_TRUE(S_ISREG(status.st_mode)) << c.typed;
    EXPECT_EQ(status.st_size, 0) << c.typed;
    EXPECT_EQ(status.st_mode & 0777, 0644u) << c.typed;
  }
  umask(old_mask);
  EXPECT_EQ(Listing("."), (std::vector<std::string>{"New.VCS", "Sub", "calshift.DUM",
                                                    "old.vcs"}));
  EXPECT_EQ(Listing("Sub"), (std::vector<std::string>{"Out.Vcs"}));
}

// Creating makes only a name that is not there: it neither empties a file
// that exists nor follows a dangling link to make a file elsewhere.
TEST_F(PosixHostTest, CreatesOnlyNamesThatAreNotThere) {
  WriteFile("old.vcs", "old content");
  ASSERT_TRUE(fs::create_directory("elsewhere"));
  ASSERT_EQ(symlink("elsewhere/victim", "planted.vcs"), 0);
  for (const char* typed : {"OLD.VCS", "old.vcs", "planted.vcs"}) {
    EXPECT_EQ(host_.Create(OnC(typed), &made_), HostAnswer::AccessDenied) << typed;
  }
  EXPECT_EQ(FileContent("old.vcs"), "old content");
  EXPECT_FALSE(fs::exists("elsewhere/victim"));
}

TEST_F(PosixHostTest, TellsAMissingPathFromAMissingFile) {
  WriteFile("plain.txt", "x");
  ASSERT_TRUE(fs::create_directory("Sub"));

  struct Case {
    HostName name;
    HostAnswer expected;
  } cases[] = {
      {OnC("missing.ics"), HostAnswer::FileNotFound},
      {OnC("SUB/missing.ics"), HostAnswer::FileNotFound},
      {OnC(root_ + "/missing.ics"), HostAnswer::FileNotFound},
      {OnC("nodir/missing.ics"), HostAnswer::PathNotFound},
      {OnC(root_ + "/nodir/missing.ics"), HostAnswer::PathNotFound},
      {OnC("plain.txt/missing.ics"), HostAnswer::PathNotFound},
      {OnC("nodir/../missing.ics"), HostAnswer::FileNotFound},
      {HostName{'D', "plain.txt"}, HostAnswer::PathNotFound},
      {HostName{'D', "/plain.txt"}, HostAnswer::PathNotFound},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(1, c.name.drive) + ":" + c.name.path;
    HostHandle handle = -1;
    for (FileAccess access : {FileAccess::Read, FileAccess::Write, FileAccess::ReadWrite}) {
      EXPECT_EQ(host_.OpenExisting(c.name, access, &handle), c.expected)
          << label << " access " << static_cast<int>(access);
    }
    EXPECT_EQ(host_.Delete(c.name), c.expected) << label;
    EXPECT_EQ(host_.IdentityOf(c.name), std::nullopt) << label;
    if (c.expected == HostAnswer::PathNotFound) {
      EXPECT_EQ(host_.Create(c.name, &made_), HostAnswer::PathNotFound) << label;
    }
  }
  EXPECT_EQ(Listing("."), (std::vector<std::string>{"Sub", "plain.txt"}));
  EXPECT_EQ(Listing("Sub"), std::vector<std::string>{});
}

TEST_F(PosixHostTest, RefusesADirectoryAsAccessDenied) {
  ASSERT_TRUE(fs::create_directory("Sub"));
  for (const char* name : {"Sub", "sub", ".", "Sub/..", "/"}) {
    HostHandle handle = -1;
    for (FileAccess access : {FileAccess::Read, FileAccess::Write, FileAccess::ReadWrite}) {
      EXPECT_EQ(host_.OpenExisting(OnC(name), access, &handle), HostAnswer::AccessDenied)
          << name << " access " << static_cast<int>(access);
    }
  }
  EXPECT_EQ(host_.Create(OnC("SUB"), &made_), HostAnswer::AccessDenied);
  EXPECT_EQ(host_.Delete(OnC("SUB")), HostAnswer::AccessDenied);
  EXPECT_TRUE(fs::is_directory("Sub"));
}

TEST_F(PosixHostTest, WritesReadsCutsAndMeasures) {
  ASSERT_EQ(host_.Create(OnC("data.bin"), &made_), HostAnswer::Ok);
  HostHandle handle = -1;
  ASSERT_EQ(host_.OpenExisting(OnC("DATA.BIN"), FileAccess::ReadWrite, &handle),
            HostAnswer::Ok);
  EXPECT_FALSE(host_.IsCharacterDevice(handle));
  EXPECT_EQ(host_.SetRawTransfer(handle), HostAnswer::Ok);

  const std::string head("ab\0\x1a\r\n", 6);
  const std::string bulk(70000, 'x');
  size_t accepted = 0;
  EXPECT_EQ(host_.Write(handle, head.data(), head.size(), &accepted), HostAnswer::Ok);
  EXPECT_EQ(accepted, head.size());
  EXPECT_EQ(host_.Write(handle, bulk.data(), bulk.size(), &accepted), HostAnswer::Ok);
  EXPECT_EQ(accepted, bulk.size());

  int64_t length = -1;
  EXPECT_EQ(host_.Length(handle, &length), HostAnswer::Ok);
  EXPECT_EQ(length, 70006);
  // Asking the length must leave the position at the end.
  EXPECT_EQ(host_.Write(handle, "!", 1, &accepted), HostAnswer::Ok);
  EXPECT_EQ(host_.Length(handle, &length), HostAnswer::Ok);
  EXPECT_EQ(length, 70007);

  EXPECT_EQ(host_.Seek(handle, 4), HostAnswer::Ok);
  EXPECT_EQ(host_.Truncate(handle), HostAnswer::Ok);
  EXPECT_EQ(host_.Length(handle, &length), HostAnswer::Ok);
  EXPECT_EQ(length, 4);
  // The cut leaves the position where it was: a write there appends.
  EXPECT_EQ(host_.Write(handle, "yz", 2, &accepted), HostAnswer::Ok);

  EXPECT_EQ(host_.Seek(handle, 1), HostAnswer::Ok);
  char buffer[16];
  size_t delivered = 0;
  EXPECT_EQ(host_.Read(handle, buffer, sizeof buffer, &delivered), HostAnswer::Ok);
  EXPECT_EQ(std::string(buffer, delivered), std::string("b\0\x1ayz", 5));
  EXPECT_EQ(host_.Read(handle, buffer, sizeof buffer, &delivered), HostAnswer::Ok);
  EXPECT_EQ(delivered, 0u);
  EXPECT_EQ(host_.Close(handle), HostAnswer::Ok);
  EXPECT_EQ(FileContent("data.bin"), std::string("ab\0\x1ayz", 6));
}

// Reads smaller than the read-ahead get exactly what they ask for, in
// order, and a seek reads from its new position, not from what was read
// ahead before it.
TEST_F(PosixHostTest, SmallReadsTakeWhatTheyAskForAndASeekStartsAfresh) {
  std::string content;
  for (int i = 0; i < 200; ++i) content += static_cast<char>('a' + i % 26);
  WriteFile("small.bin", content);
  HostHandle handle = -1;
  ASSERT_EQ(host_.OpenExisting(OnC("small.bin"), FileAccess::Read, &handle), HostAnswer::Ok);
  // Room beyond what is asked for, which must stay untouched.
  std::string buffer(96, '#');
  size_t delivered = 0;
  ASSERT_EQ(host_.Read(handle, buffer.data(), 64, &delivered), HostAnswer::Ok);
  EXPECT_EQ(buffer.substr(0, delivered), content.substr(0, 64));
  EXPECT_EQ(buffer.substr(64), std::string(32, '#'));
  ASSERT_EQ(host_.Read(handle, buffer.data(), 64, &delivered), HostAnswer::Ok);
  EXPECT_EQ(buffer.substr(0, delivered), content.substr(64, 64));
  ASSERT_EQ(host_.Seek(handle, 150), HostAnswer::Ok);
  ASSERT_EQ(host_.Read(handle, buffer.data(), 64, &delivered), HostAnswer::Ok);
  EXPECT_EQ(buffer.substr(0, delivered), content.substr(150));
  EXPECT_EQ(host_.Close(handle), HostAnswer::Ok);
}

TEST_F(PosixHostTest, IdentityFollowsLinks) {
  WriteFile("target.txt", "t");
  WriteFile("other.txt", "o");
  ASSERT_EQ(symlink("target.txt", "link.txt"), 0);
  ASSERT_EQ(link("target.txt", "hard.txt"), 0);
  ASSERT_EQ(symlink("nowhere.txt", "dangling.txt"), 0);

  const std::optional<FileIdentity> target = host_.IdentityOf(OnC("target.txt"));
  ASSERT_TRUE(target.has_value());
  HostHandle handle = -1;
  ASSERT_EQ(host_.OpenExisting(OnC("LINK.TXT"), FileAccess::Read, &handle), HostAnswer::Ok);
  EXPECT_EQ(host_.IdentityOf(handle), target);
  host_.Close(handle);

  struct Case {
    const char* name;
    bool same;
  } cases[] = {
      {"link.txt", true},    {"Link.Txt", true}, {"hard.txt", true},
      {"./TARGET.TXT", true}, {"other.txt", false},
  };
  for (const Case& c : cases) {
    const std::optional<FileIdentity> identity = host_.IdentityOf(OnC(c.name));
    ASSERT_TRUE(identity.has_value()) << c.name;
    EXPECT_EQ(*identity == *target, c.same) << c.name;
  }
  EXPECT_EQ(host_.IdentityOf(OnC("dangling.txt")), std::nullopt);
}

TEST_F(PosixHostTest, FindsRegularFilesByWildcard) {
  for (const char* name : {"a.ics", "B.ICS", "ab.ics", "c.txt"}) WriteFile(name, "x");
  ASSERT_TRUE(fs::create_directory("d.ics"));
  ASSERT_TRUE(fs::create_directory("Sub"));
  WriteFile("Sub/s.ics", "x");
  ASSERT_EQ(symlink("a.ics", "l.ics"), 0);
  ASSERT_EQ(symlink("nowhere", "x.ics"), 0);
  ASSERT_EQ(mkfifo("f.ics", 0666), 0);

  struct Case {
    std::string pattern;
    std::vector<std::string> expected;
  } cases[] = {
      // A symbolic link is no ordinary file, even when it names one.
      {"*.ics", {"B.ICS", "a.ics", "ab.ics"}},
      {"*.ICS", {"B.ICS", "a.ics", "ab.ics"}},
      {"?.ics", {"B.ICS", "a.ics"}},
      {"A*", {"a.ics", "ab.ics"}},
      {"c.TXT", {"c.txt"}},
      {"l.ics", {}},
      {"*", {"B.ICS", "a.ics", "ab.ics", "c.txt"}},
      {"SUB/*.ICS", {"s.ics"}},
      {root_ + "/sub/?.ics", {"s.ics"}},
      {"sub/../b.*", {"B.ICS"}},
      {"*.none", {}},
      {"d.ics", {}},
      {"Sub", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = {"stale"};
    EXPECT_EQ(host_.FindFiles(OnC(c.pattern), &names), HostAnswer::Ok) << c.pattern;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.expected) << c.pattern;
  }

  struct Refusal {
    HostName pattern;
    HostAnswer expected;
  } refusals[] = {
      {OnC("nodir/*.ics"), HostAnswer::PathNotFound},
      {OnC("c.txt/*"), HostAnswer::PathNotFound},
      {HostName{'D', "*.ics"}, HostAnswer::PathNotFound},
  };
  for (const Refusal& r : refusals) {
    std::vector<std::string> names;
    EXPECT_EQ(host_.FindFiles(r.pattern, &names), r.expected) << r.pattern.path;
    EXPECT_TRUE(names.empty()) << r.pattern.path;
  }
}

// Deleting: a file the user may not write stays, though the directory would
// allow the unlink; a writable one goes.
std::string CheckDeleteAsUser() {
  ChildReport report;
  PosixHost host;
  report.Equal(host.Delete(OnC("READONLY.TXT")), HostAnswer::AccessDenied, "read-only");
  report.True(fs::exists("readonly.txt"), "read-only file was removed");
  report.Equal(host.Delete(OnC("Writable.txt")), HostAnswer::Ok, "writable");
  report.True(!fs::exists("writable.txt"), "writable file stayed");
  return report.str();
}

TEST_F(PosixHostTest, DeleteRefusesAFileTheUserMayNotWrite) {
  WriteFile("readonly.txt", "r");
  WriteFile("writable.txt", "w");
  ASSERT_EQ(chmod("readonly.txt", 0444), 0);
  ASSERT_EQ(chmod("writable.txt", 0666), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(CheckDeleteAsUser(), "");
    return;
  }
  // The superuser may write anything, so the check runs as an ordinary user
  // in a directory that lets that user unlink both files.
  ASSERT_EQ(chmod(root_.c_str(), 0777), 0);
  EXPECT_EQ(RunInChild([] {
              if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0 || geteuid() != NOBODY) {
                return std::string("cannot become an ordinary user");
              }
              return CheckDeleteAsUser();
            }),
            "");
}

// A plain name finds what opening it would find: the exact spelling, else
// the first match in byte order; never every name that differs in case.
TEST_F(PosixHostTest, APlainNameFindsOneFile) {
  for (const char* name : {"x.ics", "X.ICS", "y.ICS"}) WriteFile(name, "x");
  struct {
    std::string pattern;
    std::vector<std::string> expected;
  } cases[] = {
      {"x.ics", {"x.ics"}},
      {"X.ICS", {"X.ICS"}},
      {"X.ics", {"X.ICS"}},
      {"y.ics", {"y.ICS"}},
      {"z.ics", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(host_.FindFiles(OnC(c.pattern), &names), HostAnswer::Ok) << c.pattern;
    EXPECT_EQ(names, c.expected) << c.pattern;
  }
}

// Deleting through a link would remove the link (think of /dev/stdin),
// not the file it names: a link is no ordinary file to delete.
TEST_F(PosixHostTest, DeleteLeavesSymbolicLinksAlone) {
  WriteFile("empty.ics", "");
  ASSERT_EQ(symlink("empty.ics", "link.ics"), 0);
  EXPECT_EQ(host_.Delete(OnC("link.ics")), HostAnswer::FileNotFound);
  EXPECT_TRUE(fs::is_symlink("link.ics"));
  EXPECT_TRUE(fs::exists("empty.ics"));
}

TEST_F(PosixHostTest, WriteUnderAFileSizeLimitAcceptsFewerBytes) {
  ASSERT_EQ(host_.Create(OnC("limited.txt"), &made_), HostAnswer::Ok);
  EXPECT_EQ(RunInChild([] {
              ChildReport report;
              const rlimit limit = {100, 100};
              if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit");
              // The host itself must keep the limit from killing the process.
              signal(SIGXFSZ, SIG_DFL);
              PosixHost host;
              HostHandle handle = -1;
              report.Equal(host.OpenExisting(OnC("limited.txt"), FileAccess::Write, &handle),
                           HostAnswer::Ok, "open");
              const std::string bytes(300, 'x');
              size_t accepted = 0;
              report.Equal(host.Write(handle, bytes.data(), bytes.size(), &accepted),
                           HostAnswer::FewerBytesAccepted, "write");
              report.Equal(accepted, size_t{100}, "accepted");
              report.Equal(host.Write(handle, "y", 1, &accepted),
                           HostAnswer::FewerBytesAccepted, "write at the limit");
              report.Equal(accepted, size_t{0}, "accepted at the limit");
              host.Close(handle);
              return report.str();
            }),
            "");
  EXPECT_EQ(FileContent("limited.txt"), std::string(100, 'x'));
}

TEST_F(PosixHostTest, WriteToAClosedPipeIsARefusal) {
  EXPECT_EQ(RunInChild([] {
              ChildReport report;
              signal(SIGPIPE, SIG_DFL);
              PosixHost host;
              int ends[2];
              if (pipe(ends) != 0) return std::string("pipe");
              close(ends[0]);
              report.True(host.IsCharacterDevice(ends[1]), "a pipe is a character device");
              size_t accepted = 1;
              report.Equal(host.Write(ends[1], "x", 1, &accepted), HostAnswer::OtherRefusal,
                           "write");
              report.Equal(accepted, size_t{0}, "accepted");
              return report.str();
            }),
            "");
}

// Only a device with nothing there yet and its sender still present would
// make a read wait.
TEST_F(PosixHostTest, AReadWouldWaitOnlyForBytesStillToCome) {
  WriteFile("plain.ics", "x");
  HostHandle plain = -1;
  ASSERT_EQ(host_.OpenExisting(OnC("plain.ics"), FileAccess::Read, &plain), HostAnswer::Ok);
  EXPECT_FALSE(host_.ReadWouldWait(plain)) << "a disk file";

  ASSERT_EQ(mkfifo("w.fifo", 0666), 0);
  const int sender = open("w.fifo", O_RDWR);
  ASSERT_GE(sender, 0);
  HostHandle fifo = -1;
  ASSERT_EQ(host_.OpenExisting(OnC("w.fifo"), FileAccess::Read, &fifo), HostAnswer::Ok);
  EXPECT_TRUE(host_.ReadWouldWait(fifo)) << "nothing sent yet";
  ASSERT_EQ(write(sender, "ab", 2), 2);
  EXPECT_FALSE(host_.ReadWouldWait(fifo)) << "bytes there";
  char buffer[8];
  size_t delivered = 0;
  ASSERT_EQ(host_.Read(fifo, buffer, sizeof buffer, &delivered), HostAnswer::Ok);
  EXPECT_EQ(delivered, 2u);
  EXPECT_TRUE(host_.ReadWouldWait(fifo)) << "all read, the sender still there";
  close(sender);
  EXPECT_FALSE(host_.ReadWouldWait(fifo)) << "the sender gone: the end is there";
  EXPECT_EQ(host_.Close(fifo), HostAnswer::Ok);
  EXPECT_EQ(host_.Close(plain), HostAnswer::Ok);
}

TEST_F(PosixHostTest, ReportsTheCurrentDirectory) {
  ASSERT_TRUE(fs::create_directories("Mixed Case.d/sub"));
  const std::string nested = root_ + "/Mixed Case.d/sub";
  std::string expected_nested = Upper(root_.substr(1)) + "\\MIXED CASE.D\\SUB";
  std::replace(expected_nested.begin(), expected_nested.end(), '/', '\\');

  struct Case {
    std::string directory;
    std::string expected;
  } cases[] = {
      {"/", ""},
      {nested, expected_nested},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(chdir(c.directory.c_str()), 0) << c.directory;
    std::string reported = "stale";
    EXPECT_EQ(host_.CurrentDirectory('C', &reported), HostAnswer::Ok) << c.directory;
    EXPECT_EQ(reported, c.expected) << c.directory;
  }
  EXPECT_EQ(host_.CurrentDrive(), 'C');
  std::string reported;
  EXPECT_EQ(host_.CurrentDirectory('D', &reported), HostAnswer::PathNotFound);
  EXPECT_EQ(host_.CurrentDirectory('A', &reported), HostAnswer::PathNotFound);

  // A working directory removed under the process.
  ASSERT_EQ(chdir(nested.c_str()), 0);
  ASSERT_EQ(rmdir(nested.c_str()), 0);
  EXPECT_EQ(host_.CurrentDirectory('C', &reported), HostAnswer::OtherRefusal);
  EXPECT_EQ(host_.Create(OnC("new.txt"), &made_), HostAnswer::PathNotFound);
  HostHandle handle = -1;
  EXPECT_EQ(host_.OpenExisting(OnC("/tmp"), FileAccess::Read, &handle),
            HostAnswer::AccessDenied);
}

TEST_F(PosixHostTest, RawTransferOnATerminalIsUndoneAtClose) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  termios before;
  ASSERT_EQ(tcgetattr(terminal.slave(), &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);

  HostHandle handle = -1;
  ASSERT_EQ(host_.OpenExisting(OnC(terminal.slave_name()), FileAccess::ReadWrite, &handle),
            HostAnswer::Ok);
  EXPECT_TRUE(host_.IsCharacterDevice(handle));
  EXPECT_EQ(host_.SetRawTransfer(handle), HostAnswer::Ok);
  EXPECT_EQ(host_.SetRawTransfer(handle), HostAnswer::Ok);
  termios during;
  ASSERT_EQ(tcgetattr(terminal.slave(), &during), 0);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
  EXPECT_FALSE(during.c_oflag & OPOST);
  // No keyboard watch reads this terminal: Ctrl+C typed there still raises
  // SIGINT, the break.
  EXPECT_TRUE(during.c_lflag & ISIG);

  EXPECT_EQ(host_.Close(handle), HostAnswer::Ok);
  termios after;
  ASSERT_EQ(tcgetattr(terminal.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST_F(PosixHostTest, NullDeviceIsACharacterDeviceWithNothingToSwitch) {
  HostHandle handle = -1;
  ASSERT_EQ(host_.OpenExisting(OnC("/DEV/NULL"), FileAccess::ReadWrite, &handle),
            HostAnswer::Ok);
  EXPECT_TRUE(host_.IsCharacterDevice(handle));
  EXPECT_EQ(host_.SetRawTransfer(handle), HostAnswer::Ok);
  EXPECT_EQ(host_.Close(handle), HostAnswer::Ok);
}

TEST_F(PosixHostTest, TerminalColumnsComeFromTheFirstTerminalStream) {
  PseudoTerminal narrow;
  PseudoTerminal wide;
  ASSERT_TRUE(narrow.ok() && wide.ok());
  narrow.SetColumns(40);
  wide.SetColumns(132);
  const int null = open("/dev/null", O_RDWR);
  ASSERT_GE(null, 0);

  struct Case {
    const char* label;
    int input;
    int output;
    int error;
    int columns;
  } cases[] = {
      {"output narrow, error wide", null, narrow.slave(), wide.slave(), 40},
      {"error wide, input narrow", narrow.slave(), null, wide.slave(), 132},
      {"input narrow only", narrow.slave(), null, null, 40},
      {"no terminal", null, null, null, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunInChild([&c] {
                ChildReport report;
                if (dup2(c.input, 0) < 0 || dup2(c.output, 1) < 0 || dup2(c.error, 2) < 0) {
                  return std::string("dup2");
                }
                PosixHost host;
                report.Equal(host.TerminalColumns(), c.columns, "columns");
                report.Equal(host.StandardInputIsTerminal(), isatty(c.input) == 1, "input");
                report.Equal(host.StandardOutputIsTerminal(), isatty(c.output) == 1,
                             "output");
                return report.str();
              }),
              "")
        << c.label;
  }
  close(null);
}

TEST_F(PosixHostTest, StandardOutputGetsEveryByte) {
  ASSERT_EQ(host_.Create(OnC("stdout.txt"), &made_), HostAnswer::Ok);
  std::string bytes(100000, 'z');
  bytes[0] = '\0';
  bytes[1] = '\x1a';
  EXPECT_EQ(RunInChild([&bytes] {
              const int file = open("stdout.txt", O_WRONLY);
              if (file < 0 || dup2(file, 1) < 0) return std::string("redirect");
              PosixHost host;
              host.WriteStandardOutput(bytes);
              return std::string();
            }),
            "");
  EXPECT_EQ(FileContent("stdout.txt"), bytes);
}

TEST_F(PosixHostTest, ReadsTheEnvironment) {
  ASSERT_EQ(setenv("CALSHIFT_HOST_TEST", "value 1", 1), 0);
  EXPECT_EQ(host_.Environment("CALSHIFT_HOST_TEST"), "value 1");
  ASSERT_EQ(unsetenv("CALSHIFT_HOST_TEST"), 0);
  EXPECT_EQ(host_.Environment("CALSHIFT_HOST_TEST"), std::nullopt);
}

}  // namespace
}  // namespace calshift

namespace calshift {
namespace {

TEST_F(PosixHostTest, OpenSameFileRefusesALinkOrAnotherFileInThePlaceOfTheOneSeen) {
  WriteFile("out.vcs", "");
  WriteFile("victim.txt", "VICTIM");
  HostHandle handle = -1;
  ASSERT_EQ(host_.OpenExisting(OnC("out.vcs"), FileAccess::ReadWrite, &handle), HostAnswer::Ok);
  const FileIdentity seen = *host_.IdentityOf(handle);
  host_.Close(handle);

  // The same file, directly and through a link to it.
  ASSERT_EQ(host_.OpenSameFile(OnC("out.vcs"), FileAccess::Write, seen, &handle), HostAnswer::Ok);
  host_.Close(handle);
  ASSERT_EQ(symlink("out.vcs", "same.vcs"), 0);
  ASSERT_EQ(host_.OpenSameFile(OnC("same.vcs"), FileAccess::Write, seen, &handle), HostAnswer::Ok);
  host_.Close(handle);

  // A link to another file, and another file, put in its place.
  ASSERT_EQ(rename("out.vcs", "kept.vcs"), 0);
  ASSERT_EQ(symlink("victim.txt", "out.vcs"), 0);
  EXPECT_EQ(host_.OpenSameFile(OnC("out.vcs"), FileAccess::Write, seen, &handle),
            HostAnswer::AccessDenied);
  ASSERT_EQ(unlink("out.vcs"), 0);
  WriteFile("out.vcs", "");
  EXPECT_EQ(host_.OpenSameFile(OnC("out.vcs"), FileAccess::Write, seen, &handle),
            HostAnswer::AccessDenied);
  EXPECT_EQ(ReadThroughHost("victim.txt"), "VICTIM");
}

// A pending break is for the whole process and stays until it ends, so
// each of these runs in a child of its own.

TEST_F(PosixHostTest, APendingBreakEndsReadsAndWritesThatWait) {
  ASSERT_EQ(mkfifo("silent.fifo", 0666), 0);
  WriteFile("plain.txt", "some bytes");
  EXPECT_EQ(RunInChild([this] {
              ChildReport report;
              // No writer: the open itself does not wait.
              HostHandle fifo = -1;
              report.Equal(host_.OpenExisting(OnC("silent.fifo"), FileAccess::Read, &fifo),
                           HostAnswer::Ok, "open of a FIFO without a writer");
              HostHandle plain = -1;
              report.Equal(host_.OpenExisting(OnC("plain.txt"), FileAccess::Read, &plain),
                           HostAnswer::Ok, "open of a file");
              // A pipe that nobody reads, filled up.
              int ends[2];
              report.True(pipe(ends) == 0, "pipe");
              fcntl(ends[1], F_SETFL, O_NONBLOCK);
              std::string page(4096, 'x');
              while (write(ends[1], page.data(), page.size()) > 0) {
              }
              fcntl(ends[1], F_SETFL, 0);
              HostHandle full = -1;
              report.Equal(host_.OpenExisting(OnC("/proc/self/fd/" + std::to_string(ends[1])),
                                              FileAccess::Write, &full),
                           HostAnswer::Ok, "open of the full pipe");
              std::thread breaker([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                host_.NoteBreakPending();
              });
              char buffer[16];
              size_t delivered = 99;
              report.Equal(host_.Read(fifo, buffer, sizeof buffer, &delivered),
                           HostAnswer::Interrupted, "a read that waits");
              report.Equal(delivered, size_t{0}, "bytes delivered");
              breaker.join();
              size_t accepted = 99;
              report.Equal(host_.Write(full, page.data(), page.size(), &accepted),
                           HostAnswer::Interrupted, "a write that waits");
              report.Equal(accepted, size_t{0}, "bytes accepted");
              report.Equal(host_.Read(plain, buffer, sizeof buffer, &delivered),
                           HostAnswer::Interrupted, "a read once a break is pending");
              for (HostHandle handle : {fifo, plain, full}) host_.Close(handle);
              return report.str();
            }),
            "");
}

TEST_F(PosixHostTest, ASecondSignalWhileABreakIsPendingExitsAtOnceWithTheTerminalBack) {
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    termios before;
    ASSERT_EQ(tcgetattr(terminal.slave(), &before), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HostHandle handle = -1;
      if (host_.OpenExisting(OnC(terminal.slave_name()), FileAccess::Read, &handle) !=
              HostAnswer::Ok ||
          host_.SetRawTransfer(handle) != HostAnswer::Ok) {
        _exit(3);
      }
      host_.NoteBreakPending();
      raise(number);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(number);
    EXPECT_EQ(WEXITSTATUS(status), 130) << strsignal(number);
    termios after;
    ASSERT_EQ(tcgetattr(terminal.slave(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << strsignal(number);
    EXPECT_EQ(after.c_iflag, before.c_iflag) << strsignal(number);
    EXPECT_EQ(after.c_oflag, before.c_oflag) << strsignal(number);
  }
}

// Once the break has been taken (the run is closing through it), a signal
// is a new request: the closing goes on; only a signal after that one,
// while it waits to be taken, ends the process at once.
TEST_F(PosixHostTest, ASignalAfterTheBreakWasTakenIsANewRequest) {
  // Notes each signal as the statement poll does.
  class NotingSink final : public SignalSink {
   public:
    explicit NotingSink(PosixHost& host) : host_(host) {}
    void NoteSignal(RunSignal) override { host_.NoteBreakPending(); }

   private:
    PosixHost& host_;
  };
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    int survived[2];
    ASSERT_EQ(pipe(survived), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(survived[0]);
      NotingSink sink(host_);
      host_.WatchSignals(&sink);
      raise(number);
      host_.NoteBreakTaken();
      raise(number);
      if (write(survived[1], "S", 1) != 1) _exit(5);
      raise(number);
      _exit(4);
    }
    close(survived[1]);
    char mark = 0;
    EXPECT_EQ(read(survived[0], &mark, 1), 1) << strsignal(number);
    close(survived[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(number);
    EXPECT_EQ(WEXITSTATUS(status), 130) << strsignal(number);
  }
}

}  // namespace
}  // namespace calshift
