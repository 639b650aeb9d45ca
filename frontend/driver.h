// The program's main sequence: start-up, banner, command line, file
// checks, conversion, report, close; every end through the closing
// sequence.
#pragma once

#include <string_view>

#include "host/host.h"
#include "run/exit_status.h"
#include "runtime/runtime.h"

namespace calshift {

inline constexpr std::string_view VERSION_TEXT = "1.0";

// Shown a run once its closing sequence is over, before the run is gone:
// for checks of what a run leaves behind.
class RunObserver {
 public:
  virtual void Closed(const Runtime& rt) = 0;

 protected:
  ~RunObserver() = default;
};

// Runs one conversion run on `host` with the command tail `raw_tail` (the
// arguments joined by single blanks) and returns the exit status. A memory
// shortage before the run begins is the start-up failure below; once it
// runs, run-time error 7, with every channel closed.
ExitStatus RunProgram(Host& host, std::string_view raw_tail, const RunSettings& settings = {},
                      RunObserver* observer = nullptr);

// The start-up failure for a memory too small: a line end, its text and a
// line end, nothing else. Needs no memory.
ExitStatus ReportStartUpMemoryShortage(ConsoleHost& host);

}  // namespace calshift
