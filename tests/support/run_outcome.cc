/*
 * Runs the program once on a fake host and gathers its results into one value that tests can
 * compare and print.
 */
#include "tests/support/run_outcome.h"

#include "frontend/driver.h"
#include "tests/support/case_printers.h"

namespace calshift {

void PrintTo(const RunOutcome& outcome, std::ostream* out) {
  *out << "console " << Escaped(outcome.console) << ", file " << Escaped(outcome.file)
       << ", status " << static_cast<int>(outcome.status);
}

RunOutcome ConvertOn(FakeHost& host, const RunSettings& settings) {
  // The run comes first, as the output and the file are read from the host afterwards.
  const ExitStatus status = RunProgram(host, "in.ics out.vcs", settings);
  return {host.standard_output(), host.FileContent("out.vcs").value_or("<none>"), status};
}

}  // namespace calshift
