#include "frontend/driver.h"

#include <new>
#include <optional>
#include <string>

#include "convert/completion_report.h"
#include "convert/conversion_pass.h"
#include "frontend/command_line.h"
#include "frontend/file_checks.h"
#include "run/run_errors.h"
#include "runtime/runtime.h"

namespace calshift {
namespace {

constexpr std::string_view BANNER_TITLE = "CALSHIFT - convert ICS to VCS (only basic data).";
constexpr std::string_view BANNER_MAKER = "Made by the calshift developers, version ";
constexpr std::string_view BANNER_DATE = " vom 17. Februar 2008.";
constexpr std::string_view BANNER_SEE_ALSO = "Siehe auch https://calshift.example.org/";

constexpr const char* FLOATING_POINT_VARIABLE = "NO87";

// 0x84 is the a with diaeresis of code page 850.
constexpr std::string_view START_UP_MEMORY_REPORT =
    "\r\nSpeicherkapazit\x84t reicht nicht aus\r\n";

// The value of NO87, without its leading blanks, is echoed before
// anything else when it is not empty.
void EchoFloatingPointSetting(ConsoleHost& host) {
  std::optional<std::string> value = host.Environment(FLOATING_POINT_VARIABLE);
  if (!value) return;
  // Only leading blanks go: "  a b " is echoed as "a b " and a line end. A value of nothing but
  // blanks prints nothing.
  size_t first = value->find_first_not_of(' ');
  if (first == std::string::npos) return;
  host.WriteStandardOutput(value->substr(first) + "\r\n");
}

void ConvertOnce(Runtime& rt, std::string_view raw_tail) {
  const StageParts stage{rt.poll, rt.console, rt.text};
  StatementPoll& poll = rt.poll;
  TextOps& t = rt.text;
  poll();
  rt.console.ConsoleWriteLine(BANNER_TITLE);
  poll();
  rt.console.ConsoleWriteLine(t.Concatenate(t.Concatenate(BANNER_MAKER, VERSION_TEXT), BANNER_DATE));
  poll();
  rt.console.ConsoleWriteLine(BANNER_SEE_ALSO);

  CommandNames names(rt.pool);
  poll();
  if (!ParseCommandLine(stage, raw_tail, names)) {
    poll();
    rt.channels.CloseAllChannels();
    poll();
    rt.run.EndRun();
  }
  poll();
  CheckFiles(stage, rt.channels, rt.run, names);
  rt.FileChecksDone();
  ConversionState state(rt.pool);
  poll();
  RunConversionPass(stage, {rt.lines, rt.channels, rt.pool, rt.settings.charge_every_request},
                    state);
  poll();
  ReportCompletion(stage, state);
  poll();
  rt.channels.CloseAllChannels();
  poll();
  rt.run.EndRun(CounterEquals(state.ConvertedCount, 0) ? ExitStatus::NothingConverted : ExitStatus::Converted);
}

}  // namespace

ExitStatus ReportStartUpMemoryShortage(ConsoleHost& host) {
  host.WriteStandardOutput(START_UP_MEMORY_REPORT);
  return ExitStatus::Failed;
}

ExitStatus RunProgram(Host& host, std::string_view raw_tail, const RunSettings& settings,
                      RunObserver* observer) {
  std::optional<Runtime> runtime;
  try {
    EchoFloatingPointSetting(host);
    runtime.emplace(host, settings);
    runtime->Start();
  } catch (const std::bad_alloc&) {
    return ReportStartUpMemoryShortage(host);
  }
  Runtime& rt = *runtime;
  try {
    ConvertOnce(rt, raw_tail);
  } catch (const RunEnded&) {
  } catch (const std::bad_alloc&) {
    // The machine itself ran out of memory: reported like a full data area.
    try {
      rt.run.RaiseRunError(RunError::OutOfMemory);
    } catch (const RunEnded&) {
    }
  }
  const ExitStatus status = rt.Finish();
  if (observer != nullptr) observer->Closed(rt);
  return status;
}

}  // namespace calshift
