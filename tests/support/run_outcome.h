// A whole run of the program on a fake host, as the tests that compare two
// ways of running the same input see it: what it printed, the output file
// it left and its exit status.
#pragma once

#include <ostream>
#include <string>

#include "tests/support/fake_host.h"
#include "run/exit_status.h"
#include "runtime/runtime.h"

namespace calshift {

struct RunOutcome {
  std::string console;
  std::string file;  // OUT.VCS as the run left it, "<none>" when it made none
  ExitStatus status;
  bool operator==(const RunOutcome&) const = default;
};
// Lets GoogleTest show the three parts of an outcome, bytes escaped.
void PrintTo(const RunOutcome& outcome, std::ostream* out);

// Runs "in.ics out.vcs" on `host`, which holds the input and any trouble
// the test has set up.
RunOutcome ConvertOn(FakeHost& host, const RunSettings& settings = {});

}  // namespace calshift
