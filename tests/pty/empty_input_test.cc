// An empty input is deleted, on a terminal, while another process fills
// it: every byte that process wrote while the file had its name is still in
// a file of that name after the run, in every run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "tests/e2e/file_tree.h"
#include "tests/pty/pty_session.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

const std::string LINE = "BEGIN:VCALENDAR\r\n";

// A process that starts writing lines into `path` after `delay` and goes on
// until it is told to stop; it counts the lines it wrote while the file
// still had a name (a look at its own handle after each write).
class Writer {
 public:
  Writer(const std::string& path, std::chrono::microseconds delay, bool reopen_each_line) {
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("pipe failed");
    child_ = fork();
    if (child_ == 0) {
      close(report[0]);
      std::this_thread::sleep_for(delay);
      int written = 0;
      int file = -1;
      for (int round = 0; round < 2000 && !stop_requested; ++round) {
        if (file < 0) file = open(path.c_str(), O_WRONLY | O_APPEND);
        if (file < 0) break;  // the name is gone
        if (write(file, LINE.data(), LINE.size()) != static_cast<ssize_t>(LINE.size())) break;
        struct stat status;
        if (fstat(file, &status) != 0 || status.st_nlink == 0) break;
        ++written;
        if (reopen_each_line) {
          close(file);
          file = -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      if (write(report[1], &written, sizeof written) != sizeof written) _exit(1);
      _exit(0);
    }
    close(report[1]);
    report_ = report[0];
  }
  ~Writer() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(report_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Stops it; the lines it wrote while the file had its name.
  int Stop() {
    kill(child_, SIGUSR1);
    int written = -1;
    if (read(report_, &written, sizeof written) != sizeof written) written = -1;
    waitpid(child_, nullptr, 0);
    child_ = -1;
    return written;
  }

  static void OnStop(int) { stop_requested = 1; }
  static inline volatile sig_atomic_t stop_requested = 0;

 private:
  pid_t child_ = -1;
  int report_ = -1;
};

TEST(EmptyInput, IsDeletedOnlyWithNothingWrittenIntoItMeanwhile) {
  signal(SIGUSR1, Writer::OnStop);
  // How long a run takes to its end with nobody writing: the writers start
  // at random moments within that, so that some meet the delete.
  const auto started = std::chrono::steady_clock::now();
  {
    TempDir dir;
    WriteFile(dir / "in.ics", "");
    PtyOptions options;
    options.stdin_from_null = true;
    PtySession run(dir.path(), {"in.ics", "out.vcs"}, options);
    ASSERT_TRUE(run.PumpUntil([&] { return !run.Running(); }, milliseconds(20000)));
    ASSERT_FALSE(Exists(dir / "in.ics"));
  }
  const auto run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
  std::mt19937 random(20080217);
  std::uniform_int_distribution<int> delay_us(0, static_cast<int>(run_us));
  int deleted = 0;
  int kept = 0;
  for (bool reopen_each_line : {true, false}) {
    for (int round = 0; round < 60; ++round) {
      const std::string what =
          std::string(reopen_each_line ? "reopening" : "holding") + " run " + std::to_string(round);
      TempDir dir;
      WriteFile(dir / "in.ics", "");
      PtyOptions options;
      options.stdin_from_null = true;  // no key prompt after the stop
      PtySession run(dir.path(), {"in.ics", "out.vcs"}, options);
      Writer writer(dir / "in.ics", std::chrono::microseconds(delay_us(random)), reopen_each_line);
      const int status = run.Finish(milliseconds(20000));
      const int written = writer.Stop();
      ASSERT_GE(written, 0) << what;
      // A stop, or a conversion of what had arrived once the input was
      // probed (no calendar but its first lines).
      EXPECT_TRUE(status == 0 || status == 1 || status == 3) << what << ": " << status;
      if (Exists(dir / "in.ics")) {
        ++kept;
        const std::string left = ReadFile(dir / "in.ics");
        EXPECT_GE(left.size(), written * LINE.size()) << what;
      } else {
        ++deleted;
        EXPECT_EQ(written, 0) << what << ": lines written into the deleted file";
      }
      EXPECT_TRUE(run.SettingsAsBefore()) << what;
    }
  }
  // Both outcomes occur, so the writer met the delete.
  EXPECT_GT(deleted, 0);
  EXPECT_GT(kept, 0);
  RecordProperty("deleted", deleted);
  RecordProperty("kept", kept);
}

}  // namespace
}  // namespace e2e
