// Fuzz target: the command tail, with the file names in it, over a fake
// host that holds a calendar, an empty file, a directory and a device.
//
// Any tail: the run ends with the usage text, a summary, the stop notice
// or a run-time report, with the exit status that belongs to it; every
// channel is closed, the pool's account is empty, and the files that were
// there keep their bytes (only the empty input may be deleted).
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_checks.h"
#include "tests/support/fake_host.h"

using namespace calshift;

namespace {

const std::string CALENDAR =
    "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:s\r\nDTSTART:1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string tail(reinterpret_cast<const char*>(data), size);
  FakeHost host;
  host.set_current_directory("DATA");
  host.AddFile("C:\\DATA\\in.ics", CALENDAR);
  host.AddFile("C:\\DATA\\old.vcs", "OLD\r\n");
  host.AddFile("C:\\DATA\\empty.ics", "");
  host.AddDirectory("C:\\DATA\\SUB");
  host.AddCharacterDevice("C:\\DEV\\NULL");
  fuzz::ClosedRunCheck closed;
  const ExitStatus status = RunProgram(host, tail, {}, &closed);
  fuzz::Check(closed.closed, "the closing sequence did not run");
  fuzz::Check(host.open_handles().empty(), "a host handle is open after the run");
  fuzz::Check(host.FileContent("C:\\DATA\\in.ics") == CALENDAR, "the calendar changed");
  fuzz::Check(host.FileContent("C:\\DATA\\old.vcs") == std::string("OLD\r\n"),
              "an existing output changed");
  fuzz::Check(host.HasDirectory("C:\\DATA\\SUB"), "the directory went");
  const std::string& out = host.standard_output();
  const bool summary =
      out.ends_with("  converted)\r\n") || out.ends_with("Level error: Entries are not OK!\r\n");
  const bool usage = out.find("inputfile [outputfile]") != std::string::npos;
  switch (status) {
    case ExitStatus::Converted:
      fuzz::Check(summary || usage, "status 0 without a summary or the usage text");
      break;
    case ExitStatus::NothingConverted:
      fuzz::Check(summary && out.find("( 0  converted)") != std::string::npos,
                  "status 3 without a summary of nothing converted");
      break;
    case ExitStatus::Stopped:
    case ExitStatus::Failed:
      fuzz::Check(fuzz::EndsWithReport(out), "an end without its report");
      break;
    default:
      fuzz::Fail("an exit status no run of this kind gives");
  }
  return 0;
}
