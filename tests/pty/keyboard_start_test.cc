// The keyboard without its watch: a watch that cannot start, and a
// terminal that is the input while no watch reads it. (Keys typed while
// the program asks the terminal for its cursor: under_load/.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/file_tree.h"
#include "tests/pty/calendar_feed.h"
#include "tests/pty/pty_session.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

const std::string PROMPT_ROW = "Beliebige Taste zum Fortsetzen drücken";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

bool ShowsRowWith(const PtySession& run, const std::string& text) {
  for (const std::string& row : run.Rows()) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// Without room for the keyboard thread's stack the run goes on with the
// terminal as it was: Ctrl+C raises SIGINT, the break.
TEST(KeyboardStart, WithoutTheKeyboardThreadCtrlCStillBreaksTheRun) {
  if (SANITIZED) GTEST_SKIP() << "a sanitizer build cannot start under an address-space limit";
  TempDir dir;
  FifoFeed fifo(dir / "in.ics");
  PtyOptions options;
  options.in_child = [] {
    // A thread's stack is as large as the stack limit; the address space
    // holds the program but not that.
    const rlimit stack = {64 << 20, 64 << 20};
    const rlimit space = {32 << 20, 32 << 20};
    if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &space) != 0) _exit(121);
  };
  PtySession run(dir.path(), {"in.ics", "out.vcs"}, options);
  // The banner first: the cursor question is answered meanwhile, in time.
  ASSERT_TRUE(run.WaitForText("Siehe auch"));
  fifo.Open();
  fifo.Write("BEGIN:VCALENDAR\r\n" + Events(3));
  ASSERT_TRUE(run.WaitForText(".."));
  run.Pump(milliseconds(150));
  // Running: the terminal has its own settings, and the run goes on.
  EXPECT_TRUE(run.SettingsAsBefore());
  EXPECT_FALSE(run.CursorVisible());
  fifo.Write(Events(2));
  ASSERT_TRUE(run.WaitForText("...."));
  run.Pump(milliseconds(150));
  run.Type("\x03");
  EXPECT_EQ(run.Finish(), 130);
  // The terminal itself echoes the key as ^C before the break's report.
  EXPECT_TRUE(ShowsRowWith(run, "....^C*Unterbrochen*")) << run.Row(4);
  EXPECT_EQ(Count(ReadFile(dir / "out.vcs"), "END:VEVENT\r\n"), 4u);
  EXPECT_TRUE(run.SettingsAsBefore());
  EXPECT_TRUE(run.CursorVisible());
}

// The terminal as the input, with standard input elsewhere: no keyboard
// watch reads it, so it keeps its signal keys and Ctrl+C breaks the run.
TEST(KeyboardStart, ATerminalAsTheInputThatNoWatchReadsKeepsCtrlC) {
  TempDir dir;
  PtyOptions options;
  options.stdin_from_null = true;
  PtySession run(dir.path(), {"/dev/tty", "out.vcs"}, options);
  ASSERT_TRUE(run.WaitForText("Siehe auch"));
  run.Pump(milliseconds(200));
  // Raw transfer, its signal keys kept.
  const termios during = run.SettingsNow();
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
  EXPECT_TRUE(during.c_lflag & ISIG);
  // Typed as a user types, Enter giving CR; the third event's end waits
  // for the next line.
  std::string typed;
  for (char byte : "BEGIN:VCALENDAR\r\n" + Events(3)) {
    if (byte != '\n') typed += byte;
  }
  run.Type(typed);
  ASSERT_TRUE(run.WaitForText(".."));
  run.Pump(milliseconds(150));
  run.Type("\x03");
  EXPECT_EQ(run.Finish(), 130);
  EXPECT_TRUE(ShowsRowWith(run, "..*Unterbrochen*"));
  EXPECT_EQ(Count(ReadFile(dir / "out.vcs"), "END:VEVENT\r\n"), 2u);
  EXPECT_TRUE(run.SettingsAsBefore());
  EXPECT_TRUE(run.CursorVisible());
}

}  // namespace
}  // namespace e2e
