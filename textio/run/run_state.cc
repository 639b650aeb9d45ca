#include "textio/run/run_state.h"

#include <cstdint>
#include <cstring>

#include "textio/host/host.h"
#include "textio/run/run_errors.h"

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
  const char* file = step.file;
  if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
  uint32_t hash = 2166136261u;
  for (const char* p = file; *p != '\0'; ++p) {
    hash = (hash ^ static_cast<uint8_t>(*p)) * 16777619u;
  }
  hash = (hash ^ step.line) * 16777619u;
  return static_cast<uint16_t>(hash ^ (hash >> 16));
}

void AppendHex4(std::string& out, uint16_t value) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += DIGITS[(value >> shift) & 0xF];
}

}  // namespace

ExitStatus RunState::exit_status() const {
  switch (kind_) {
    case ReportKind::None:
      return ExitConverted;
    case ReportKind::Stop:
      return ExitStopped;
    case ReportKind::Break:
      return ExitInterrupted;
    case ReportKind::RunError:
    case ReportKind::InternalFailure:
      return ExitFailed;
  }
  return ExitFailed;
}

std::string RunState::LocationAddress() const {
  std::string address;
  AppendHex4(address, CODE_SEGMENT);
  address += ':';
  AppendHex4(address, StepOffset(step_));
  return address;
}

void RunState::WriteLineEnd(std::string& out) {
  out += LINE_END;
  reports_.WriteReport(out);
  out.clear();
  reports_.MarkLineEnd();
}

void RunState::WriteKeyPrompt() {
  std::string out;
  WriteLineEnd(out);
  reports_.WriteReport(KEY_PROMPT_TEXT);
}

void RunState::WriteKeyPromptEnd() {
  std::string out;
  WriteLineEnd(out);
}

void RunState::WriteLocationPart(std::string& out) const {
  out += LOCATION_IN;
  out += LOCATION_LINE;
  out += LOCATION_NO_LINE;
  out += LOCATION_MODULE;
  out += MODULE_NAME;
  out += LOCATION_ADDRESS;
  out += LocationAddress();
}

void RunState::End(ReportKind kind) {
  kind_ = kind;
  throw RunEnded{};
}

void RunState::EndRun() { End(ReportKind::None); }

void RunState::StopRun() {
  std::string out;
  WriteLineEnd(out);
  kind_ = ReportKind::Stop;
  WriteLineEnd(out);
  out += STOP_TEXT;
  WriteLocationPart(out);
  WriteLineEnd(out);
  End(ReportKind::Stop);
}

void RunState::RaiseRunError(RunError error) {
  // A failure while the channels are closed at the end is reported once;
  // any further one only ends its close.
  if (closing_ && closing_failure_reported_) End(ReportKind::RunError);
  if (closing_) closing_failure_reported_ = true;
  kind_ = ReportKind::RunError;
  error_ = error;
  std::string out;
  WriteLineEnd(out);
  out += RunErrorText(error);
  WriteLocationPart(out);
  WriteLineEnd(out);
  End(ReportKind::RunError);
}

void RunState::ReportInternalFailure() {
  kind_ = ReportKind::InternalFailure;
  std::string out;
  WriteLineEnd(out);
  out += INTERNAL_FAILURE_TEXT;
  WriteLocationPart(out);
  WriteLineEnd(out);
  End(ReportKind::InternalFailure);
}

void RunState::BreakRun() {
  host_.FlushKeyboard();
  kind_ = ReportKind::Break;
  reports_.WriteReport(BREAK_TEXT);
  End(ReportKind::Break);
}

}  // namespace calshift
