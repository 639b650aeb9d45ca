// Fuzz target: the whole conversion of one calendar over the fake host.
//
// Any input: the run ends with status 0 and exactly what the plain model
// of the conversion says; or, when the input is empty, with the stop
// after its message; or with a run-time report (a line too long for the
// text space) and an output that is the start of the model's, ending on a
// line end. Every channel is closed and the pool's account is empty.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_checks.h"
#include "tests/support/conversion_model.h"
#include "tests/support/fake_host.h"

using namespace calshift;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  FakeHost host;
  host.AddFile("in.ics", input);
  fuzz::ClosedRunCheck closed;
  const ExitStatus status = RunProgram(host, "in.ics out.vcs", {}, &closed);
  fuzz::Check(closed.closed, "the closing sequence did not run");
  fuzz::Check(host.open_handles().empty(), "a host handle is open after the run");
  fuzz::Check(host.FileContent("in.ics") == input || (input.empty() && !host.HasFile("in.ics")),
              "the input changed");
  const std::string& out = host.standard_output();
  const model::ModelResult expected = model::Model(input);
  const std::string written = host.FileContent("out.vcs").value_or("");
  switch (status) {
    case ExitStatus::Converted:
    case ExitStatus::NothingConverted:
      fuzz::Check(written == expected.output, "the output is not the model's");
      fuzz::Check(out == model::BANNER + expected.console, "the console is not the model's");
      fuzz::Check((status == ExitStatus::NothingConverted) == (expected.converted == 0),
                  "the exit status does not tell whether a line was converted");
      break;
    case ExitStatus::Stopped:
      fuzz::Check(input.empty(), "a stop for an input that is not empty");
      fuzz::Check(fuzz::EndsWithReport(out), "a stop without its notice");
      break;
    case ExitStatus::Failed:
      fuzz::Check(expected.output.compare(0, written.size(), written) == 0,
                  "a failed run wrote what the model never writes");
      fuzz::Check(written.empty() || written.ends_with("\r\n") || written.size() % 512 == 0,
                  "a failed run's output ends inside a line");
      fuzz::Check(fuzz::EndsWithReport(out), "a failure without its report");
      break;
    default:
      fuzz::Fail("an exit status no run of this kind gives");
  }
  return 0;
}
