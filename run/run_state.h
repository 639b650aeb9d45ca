// How a run ends.
//
// Every end of a run goes through RunState: the normal end, the two stops
// of the file checks, a numbered run-time error, the internal failure of
// the text pool and the break. Each of these writes its report to standard
// output (German, code page 850, never through the console writer), records
// what ended the run, and throws RunEnded. The driver catches RunEnded in
// exactly one place (RunProgram, frontend/driver.cc), which then runs the
// closing sequence (Runtime::Finish, runtime/runtime.h). No operation that
// ends the run returns.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "run/delivery.h"
#include "run/exit_status.h"
#include "run/program_step.h"
#include "run/run_errors.h"

namespace calshift {

enum class ReportKind : uint8_t {
  None,  // running, or the normal end
  Stop,
  RunError,
  InternalFailure,
  Break,
};

// Thrown by every operation that ends the run; caught once, by the driver.
struct RunEnded {};

// The report written when the run ended, without its location part.
inline constexpr std::string_view STOP_TEXT = "STOP";
inline constexpr std::string_view BREAK_TEXT = "*Unterbrochen*";
inline constexpr std::string_view INTERNAL_FAILURE_TEXT =
    "Zeichenkettenbereich besch\x84" "digt";
inline constexpr std::string_view MODULE_NAME = "CALSHIFT";
inline constexpr std::string_view KEY_PROMPT_TEXT =
    "Beliebige Taste zum Fortsetzen dr\x81" "cken";

// A report line as it is built: a fixed area, so that reporting a memory
// shortage needs no memory. Bytes beyond its room are dropped (no report
// comes near it).
class ReportText {
 public:
  void Append(std::string_view bytes) {
    size_t n = std::min(bytes.size(), sizeof bytes_ - length_);
    std::memcpy(bytes_ + length_, bytes.data(), n);
    length_ += n;
  }
  std::string_view View() const { return {bytes_, length_}; }
  void Clear() { length_ = 0; }

 private:
  char bytes_[256];
  size_t length_ = 0;
};

class RunState {
 public:
  // `host` and `delivery` must outlive this RunState. Every report goes
  // out through `delivery`, after all it holds.
  RunState(ConsoleHost& host, Delivery& delivery) : host_(host), delivery_(delivery) {}
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  // Records the step about to run; the location part of a report names it.
  // A failure found late puts back the step recorded where it would have
  // struck.
  void MarkStep(const ProgramStep& step) { step_ = step; }
  const ProgramStep& step() const { return step_; }

  // Ends the run with a hand-over to the host that did not go through: at
  // the step of its write-out point, through the break or with its error.
  [[noreturn]] void FailDelivery(const OutputFailure& failure);
  // Ends the run with `failure`, if there is one.
  void Check(const MaybeFailure& failure) {
    if (failure) [[unlikely]] FailDelivery(*failure);
  }

  // The normal end; `status` is the one a clean close leaves: the usage
  // text and a conversion leave ExitStatus::Converted, a conversion that converted
  // nothing ExitStatus::NothingConverted. A failure while closing still wins.
  [[noreturn]] void EndRun(ExitStatus status = ExitStatus::Converted);
  [[noreturn]] void StopRun();
  [[noreturn]] void RaiseRunError(RunError error);
  [[noreturn]] void ReportInternalFailure();
  [[noreturn]] void BreakRun();

  // The key prompt's two writes: a line end and the prompt text, then the
  // line end after the key.
  void WriteKeyPrompt();
  void WriteKeyPromptEnd();

  // From here on the run is closing its channels: a failure is reported
  // only once more.
  void BeginClosing() {
    BeginEnding();
    closing_ = true;
  }

  // Counts a run signal noted; safe from a signal handler.
  void CountSignal() { signals_.fetch_add(1, std::memory_order_relaxed); }
  // Whether a run signal has come since the run began to end (its first
  // report, or the normal end): the user asking again.
  bool SignalSinceEnding() const {
    return signals_at_ending_.has_value() &&
           signals_.load(std::memory_order_relaxed) != *signals_at_ending_;
  }

  ReportKind report_kind() const { return kind_; }
  RunError error() const { return error_; }
  ExitStatus exit_status() const;

  // The nine bytes "SSSS:OOOO" of the location part for the current step.
  std::string LocationAddress() const;

 private:
  void WriteLineEnd(ReportText& out);
  void WriteLocationPart(ReportText& out) const;
  // The nine address bytes into `address`.
  void FormatAddress(char (&address)[9]) const;
  // A report of one line, its text and the location part between two line
  // ends; then the end of the run.
  [[noreturn]] void Report(ReportKind kind, std::string_view text);
  [[noreturn]] void End(ReportKind kind);
  // Notes the first moment the run began to end, with the signals so far:
  // before anything of the end is done, so that no signal falls between.
  void BeginEnding() {
    if (!signals_at_ending_) signals_at_ending_ = signals_.load(std::memory_order_relaxed);
  }

  // Every report, and the normal end, first has the due output handed
  // over: a failure there happened earlier and is the one reported.
  void CommitDue() { Check(delivery_.CommitDue()); }
  void Write(std::string_view bytes) { Check(delivery_.WriteReport(bytes)); }

  ConsoleHost& host_;
  Delivery& delivery_;
  ProgramStep step_;
  ReportKind kind_ = ReportKind::None;
  ExitStatus normal_end_status_ = ExitStatus::Converted;
  RunError error_{};
  bool closing_ = false;
  bool closing_failure_reported_ = false;
  std::atomic<uint32_t> signals_{0};
  std::optional<uint32_t> signals_at_ending_;  // set once the run begins to end
};

}  // namespace calshift
