#include "run/run_state.h"

#include <cstdint>
#include <cstring>

#include "host/host.h"
#include "run/run_errors.h"

namespace calshift {
namespace {

constexpr std::string_view LINE_END = "\r\n";
constexpr std::string_view LOCATION_IN = " in ";
constexpr std::string_view LOCATION_LINE = "Zeile ";
constexpr std::string_view LOCATION_NO_LINE = "Keine Zeilennummer in ";
constexpr std::string_view LOCATION_MODULE = "Modul ";
constexpr std::string_view LOCATION_ADDRESS = " an Adresse ";

// The first address group: the same in every report.
constexpr uint16_t CODE_SEGMENT = 0x1A2F;

// The second address group names the step's call site: its file's base
// name and line, so it stays the same in every run of one build.
uint16_t StepOffset(const ProgramStep& step) {
  const char* file = step.file();
  if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
  uint32_t hash = 2166136261u;
  for (const char* p = file; *p != '\0'; ++p) {
    hash = (hash ^ static_cast<uint8_t>(*p)) * 16777619u;
  }
  hash = (hash ^ step.line()) * 16777619u;
  return static_cast<uint16_t>(hash ^ (hash >> 16));
}

void FormatHex4(char* out, uint16_t value) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = DIGITS[(value >> shift) & 0xF];
}

}  // namespace

ExitStatus RunState::exit_status() const {
  switch (kind_) {
    case ReportKind::None:
      return normal_end_status_;
    case ReportKind::Stop:
      return ExitStatus::Stopped;
    case ReportKind::Break:
      return ExitStatus::Interrupted;
    case ReportKind::RunError:
    case ReportKind::InternalFailure:
      return ExitStatus::Failed;
  }
  return ExitStatus::Failed;
}

void RunState::FormatAddress(char (&address)[9]) const {
  FormatHex4(address, CODE_SEGMENT);
  address[4] = ':';
  FormatHex4(address + 5, StepOffset(step_));
}

std::string RunState::LocationAddress() const {
  char address[9];
  FormatAddress(address);
  return std::string(address, sizeof address);
}

void RunState::WriteLineEnd(ReportText& out) {
  out.Append(LINE_END);
  Write(out.View());
  out.Clear();
  delivery_.MarkLineEnd();
}

void RunState::WriteKeyPrompt() {
  ReportText out;
  WriteLineEnd(out);
  Write(KEY_PROMPT_TEXT);
}

void RunState::WriteKeyPromptEnd() {
  ReportText out;
  WriteLineEnd(out);
}

void RunState::WriteLocationPart(ReportText& out) const {
  out.Append(LOCATION_IN);
  out.Append(LOCATION_LINE);
  out.Append(LOCATION_NO_LINE);
  out.Append(LOCATION_MODULE);
  out.Append(MODULE_NAME);
  out.Append(LOCATION_ADDRESS);
  char address[9];
  FormatAddress(address);
  out.Append({address, sizeof address});
}

void RunState::FailDelivery(const OutputFailure& failure) {
  if (failure.step) MarkStep(*failure.step);
  if (failure.is_break) BreakRun();
  RaiseRunError(failure.error);
}

void RunState::End(ReportKind kind) {
  kind_ = kind;
  throw RunEnded{};
}

void RunState::EndRun(ExitStatus status) {
  BeginEnding();
  CommitDue();
  normal_end_status_ = status;
  End(ReportKind::None);
}

void RunState::StopRun() {
  BeginEnding();
  CommitDue();
  ReportText out;
  WriteLineEnd(out);
  Report(ReportKind::Stop, STOP_TEXT);
}

void RunState::RaiseRunError(RunError error) {
  BeginEnding();
  // A failure while the channels are closed at the end is reported once;
  // any further one only ends its close.
  if (closing_ && closing_failure_reported_) End(ReportKind::RunError);
  CommitDue();
  if (closing_) closing_failure_reported_ = true;
  error_ = error;
  Report(ReportKind::RunError, RunErrorText(error));
}

void RunState::ReportInternalFailure() {
  BeginEnding();
  CommitDue();
  Report(ReportKind::InternalFailure, INTERNAL_FAILURE_TEXT);
}

void RunState::Report(ReportKind kind, std::string_view text) {
  kind_ = kind;
  ReportText out;
  WriteLineEnd(out);
  out.Append(text);
  WriteLocationPart(out);
  WriteLineEnd(out);
  End(kind);
}

void RunState::BreakRun() {
  // Before the break counts as taken: a signal after that is a new one.
  BeginEnding();
  host_.NoteBreakTaken();
  // A break while the channels are closed at the end cuts that close
  // short. A run that ended with a report keeps it; one that ended
  // normally did not write all it had, and says so.
  if (closing_ && kind_ != ReportKind::None) End(kind_);
  CommitDue();
  host_.FlushKeyboard();
  kind_ = ReportKind::Break;
  Write(BREAK_TEXT);
  End(ReportKind::Break);
}

}  // namespace calshift
