// A run of the program's run-time system on a fake host, for the unit
// tests that drive channels, line input and text values directly.
//
// Every step is run through RunErrorOf, so that a run-time error comes
// back as its number instead of ending the test: a bench answers 0 when
// the step returns, the error number when it ends the run with one, and
// -1 when it ends the run any other way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_host.h"
#include "run/channel_mode.h"
#include "runtime/runtime.h"
#include "text/text_value.h"

namespace calshift {

// 0 when `step` returns, the run-time error number when it ends the run
// with one, -1 when it ends the run any other way.
int RunErrorOf(Runtime& rt, const std::function<void()>& step);

// Returns once `poll` stands paused: for a thread that plays the keyboard
// watch while the test's own thread waits in the poll.
void AwaitPause(const StatementPoll& poll);

// One run on a fake host. Names are passed as judged, with no typed
// spelling of their own.
struct Bench {
  explicit Bench(int32_t pool_capacity = TEXT_POOL_BYTES) : rt(host, RunSettings{pool_capacity}) {}
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  int Outcome(const std::function<void()>& step) { return RunErrorOf(rt, step); }

  // --- Channels ---------------------------------------------------------
  int Open(ChannelMode mode, int number, std::string_view name);
  int Write(int number, std::string_view text);
  int Close(int number);
  int Length(int number, int32_t* length);
  int Delete(std::string_view pattern);
  // What the run does before it shows anything more: the output due by
  // now reaches the host.
  int Commit();

  // --- Line input -------------------------------------------------------
  // Channel 1 for input on IN.ICS holding `content`; fails the test when
  // the open does not succeed.
  void OpenInput(std::string_view content);
  int ReadLine(int number, std::string* line);
  int AtEnd(int number, bool* at_end);
  // Reads channel `number` to its end as the conversion does, the end test
  // before each line, appending the lines to `lines`; the first failure of
  // either step, 0 when none.
  int ReadToEnd(int number, std::vector<std::string>* lines);

  // --- What the host saw ------------------------------------------------
  // A file's bytes, or "<no file>".
  std::string Content(std::string_view path) const;
  // The host calls since the last ClearCalls that open or create.
  std::vector<std::string> Opens() const;
  // The reads asked of the host since the last ClearCalls ("read 512").
  std::vector<std::string> Reads() const;

  FakeHost host;
  Runtime rt;
};

// A bench with three text variables on its pool, and a place to keep
// intermediate results alive while a case works.
struct TextBench : Bench {
  explicit TextBench(int32_t pool_capacity = TEXT_POOL_BYTES)
      : Bench(pool_capacity), x(rt.pool), y(rt.pool), z(rt.pool) {}

  TextValue x;
  TextValue y;
  TextValue z;
  std::vector<Temporary> held;
};

}  // namespace calshift
