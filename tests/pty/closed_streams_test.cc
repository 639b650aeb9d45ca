// Standard streams that are closed when the program starts, on a
// terminal that stays the controlling one: what the program writes to the
// console goes nowhere, never into a file or a pipe of its own, and the
// run ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/file_tree.h"
#include "tests/pty/calendar_feed.h"
#include "tests/pty/pty_session.h"
#include "tests/pty/refused_files.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// More dots than a pipe holds: a console that wrote into a pipe nobody
// reads would stand still before the end.
constexpr int EVENTS = 70000;

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

TEST(ClosedStreams, WithDevNullRefusedTheConsoleGoesNowhereAndTheRunEnds) {
  if (!CanRefuseFiles()) GTEST_SKIP() << "this kernel cannot refuse files to a process";
  const std::vector<std::vector<int>> closed_cases = {{0, 1}, {0, 1, 2}, {1}, {0}};
  for (const std::vector<int>& closed : closed_cases) {
    TempDir dir;
    WriteFile(dir / "cal.ics", Calendar(EVENTS));
    const std::string run_dir = dir.path();
    PtyOptions options;
    options.in_child = [closed, run_dir] {
      // The program's own folder and the libraries, but nothing in /dev.
      const bool refused = RefuseFilesOutside(
          {"/usr", "/lib", "/lib64", "/etc", "/proc", "/sys", Folder(CALSHIFT_BINARY)},
          {run_dir});
      if (!refused) _exit(121);
      for (int descriptor : closed) close(descriptor);
    };
    std::string label;
    for (int descriptor : closed) label += std::to_string(descriptor) + " ";
    PtySession run(dir.path(), {"cal.ics", "out.vcs"}, options);
    EXPECT_EQ(run.Finish(milliseconds(60000)), 0) << "closed: " << label;
    const std::string output = ReadFile(dir / "out.vcs");
    EXPECT_EQ(output.rfind("BEGIN:VCALENDAR\r\n", 0), 0u) << label;
    EXPECT_EQ(Count(output, "END:VEVENT\r\n"), static_cast<size_t>(EVENTS)) << label;
    EXPECT_EQ(output.find("CALSHIFT"), std::string::npos) << label;
    EXPECT_EQ(output.find('.'), std::string::npos) << label;
    // Only the input and the output: nothing else was made for the streams.
    EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"cal.ics", "out.vcs"})) << label;
    // Standard output was no terminal: nothing was drawn on it.
    if (closed.size() >= 2) {
      EXPECT_EQ(run.transcript(), "") << label;
    }
    EXPECT_TRUE(run.SettingsAsBefore()) << label;
  }
}

}  // namespace
}  // namespace e2e
