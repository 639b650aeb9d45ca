// How a run ends.
//
// Every end of a run goes through RunState: the normal end, the two stops
// of the file checks, a numbered run-time error, the internal failure of
// the text pool and the break. Each of these writes its report to standard
// output (German, code page 850, never through the console writer), records
// what ended the run, and throws RunEnded. The driver catches RunEnded in
// exactly one place and runs the closing sequence (FinishRun, driver.cc).
// No operation that ends the run returns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/run/exit_status.h"

namespace calshift {

class Host;
class Console;

// Where in the program a step is: its source file and line.
struct ProgramStep {
  const char* file = "";
  unsigned line = 0;
};

enum class ReportKind : uint8_t {
  None,  // running, or the normal end
  Stop,
  RunError,
  InternalFailure,
  Break,
  StartupFailure,
};

// Thrown by every operation that ends the run; caught once, by the driver.
struct RunEnded {};

// The report written when the run ended, without its location part.
inline constexpr std::string_view STOP_TEXT = "STOP";
inline constexpr std::string_view BREAK_TEXT = "*Unterbrochen*";
inline constexpr std::string_view INTERNAL_FAILURE_TEXT =
    "Zeichenkettenbereich besch\x84" "digt";
inline constexpr std::string_view MODULE_NAME = "CALSHIFT";

class RunState {
 public:
  explicit RunState(Host& host) : host_(host) {}
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  // The console is told about every line end a report writes.
  void AttachConsole(Console* console) { console_ = console; }

  // Records the step about to run; the location part of a report names it.
  void MarkStep(const char* file, unsigned line) {
    step_.file = file;
    step_.line = line;
  }

  [[noreturn]] void EndRun();
  [[noreturn]] void StopRun();
  [[noreturn]] void RaiseRunError(int number);
  [[noreturn]] void ReportInternalFailure();
  [[noreturn]] void BreakRun();
  // A start-up check failed: line end, the text, line end; no location.
  [[noreturn]] void StartupFailure(std::string_view text);

  // From here on the run is closing its channels: a failure is reported
  // only once more.
  void BeginClosing() { closing_ = true; }

  ReportKind report_kind() const { return kind_; }
  int error_number() const { return error_number_; }
  ExitStatus exit_status() const;

  // The nine bytes "SSSS:OOOO" of the location part for the current step.
  std::string LocationAddress() const;

 private:
  void WriteLineEnd(std::string& out);
  void WriteLocationPart(std::string& out) const;
  [[noreturn]] void End(ReportKind kind);

  Host& host_;
  Console* console_ = nullptr;
  ProgramStep step_;
  ReportKind kind_ = ReportKind::None;
  int error_number_ = 0;
  bool closing_ = false;
  bool closing_failure_reported_ = false;
};

}  // namespace calshift
