// Keys typed while the program asks the terminal for its cursor, on a
// machine whose processors are all busy: the keyboard thread may start
// long after the run has ended, and a key typed before must still count.
// A binary of its own, which ctest runs alone: the load it makes would
// slow every test running beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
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

bool AwaitCursorQuestion(PtySession& run) {
  return run.PumpUntil([&] { return run.transcript().find("\x1b[6n") != std::string::npos; });
}

bool ShowsRowWith(const PtySession& run, const std::string& text) {
  for (const std::string& row : run.Rows()) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// Every processor kept busy while it lives, as on a loaded machine.
class BusyProcessors {
 public:
  BusyProcessors() {
    const long count = 2 * sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < count; ++i) {
      const pid_t child = fork();
      if (child == 0) {
        // A spin the compiler keeps: each round reads and writes memory.
        volatile unsigned long spin = 0;
        static_cast<void>(spin);
        for (;;) spin = spin + 1;
      }
      if (child > 0) children_.push_back(child);
    }
  }
  ~BusyProcessors() {
    for (pid_t child : children_) kill(child, SIGKILL);
    for (pid_t child : children_) waitpid(child, nullptr, 0);
  }
  BusyProcessors(const BusyProcessors&) = delete;
  BusyProcessors& operator=(const BusyProcessors&) = delete;

 private:
  std::vector<pid_t> children_;
};

// A Ctrl+C typed while the program waits for the cursor answer, alone or
// right behind the answer, breaks even a run that is over in a moment, on a
// machine whose processors are all busy.
TEST(UnderLoad, CtrlCTypedDuringTheCursorQuestionBreaksEvenAShortRun) {
  constexpr int RUNS = 20;
  const struct {
    const char* what;
    std::string typed;
  } cases[] = {
      {"Ctrl+C alone", "\x03"},
      {"Ctrl+C after the answer", "\x1b[1;1R\x03"},
  };
  BusyProcessors busy;
  for (const auto& c : cases) {
    int broken = 0;
    for (int i = 0; i < RUNS; ++i) {
      TempDir dir;
      WriteFile(dir / "cal.ics", Calendar(1));
      PtyOptions options;
      options.answers_cursor_question = false;
      PtySession run(dir.path(), {"cal.ics", "out.vcs"}, options);
      ASSERT_TRUE(AwaitCursorQuestion(run)) << c.what;
      run.Type(c.typed);
      if (!run.WaitForText(PROMPT_ROW, milliseconds(10000))) {
        EXPECT_TRUE(ShowsRowWith(run, "*Unterbrochen*")) << c.what << " run " << i;
        run.Finish(milliseconds(10000));
        continue;
      }
      run.Pump(milliseconds(200));
      run.Type("k");
      if (run.Finish(milliseconds(10000)) == 130 && ShowsRowWith(run, "*Unterbrochen*")) {
        ++broken;
      }
      EXPECT_TRUE(run.SettingsAsBefore()) << c.what << " run " << i;
    }
    EXPECT_EQ(broken, RUNS) << c.what << ": runs that ended with the break";
  }
}

}  // namespace
}  // namespace e2e
