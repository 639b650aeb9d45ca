#include "run/channel_failures.h"

#include "run/run_errors.h"

namespace calshift {
namespace {

RunError HardwareFailureNumber(HostAnswer answer) {
  switch (answer) {
    case HostAnswer::WriteProtected:
      return RunError::PermissionDenied;
    case HostAnswer::UnitNotRecognised:
      return RunError::DeviceUnavailable;
    case HostAnswer::OutOfPaper:
      return RunError::OutOfPaper;
    case HostAnswer::WriteFault:
      return RunError::DeviceFault;
    case HostAnswer::DriveNotReady:
      return RunError::DiskNotReady;
    case HostAnswer::MediumNotRecognised:
      return RunError::DiskMedia;
    case HostAnswer::DeviceNotReady:
      return RunError::DeviceTimeout;
    default:
      return RunError::DeviceIo;
  }
}

bool IsAccessRefusal(HostAnswer answer) {
  return answer == HostAnswer::AccessDenied || answer == HostAnswer::SharingViolation;
}

// 70 for a sharing or lock violation, else 75.
RunError AccessFailureNumber(HostAnswer answer) {
  return answer == HostAnswer::SharingViolation ? RunError::PermissionDenied
                                                : RunError::PathFileAccess;
}

}  // namespace

RunError EchoFailureNumber(HostAnswer answer) {
  return IsHardwareCondition(answer) ? HardwareFailureNumber(answer) : RunError::DeviceUnavailable;
}

RunError ChannelFailureNumber(ChannelStep step, ChannelMode mode, bool character_device,
                         HostAnswer answer) {
  if (IsHardwareCondition(answer)) return HardwareFailureNumber(answer);
  switch (step) {
    case ChannelStep::OpenExisting:
    case ChannelStep::Reopen:
      if (answer == HostAnswer::PathNotFound && step == ChannelStep::OpenExisting) {
        return RunError::PathNotFound;
      }
      if (answer == HostAnswer::FileNotFound) return RunError::FileNotFound;
      if (IsAccessRefusal(answer)) return AccessFailureNumber(answer);
      switch (mode) {
        case ChannelMode::Input:
          return RunError::FileNotFound;
        case ChannelMode::Output:
          return RunError::TooManyFiles;
        case ChannelMode::Append:
          return RunError::PathFileAccess;
      }
      return RunError::PathFileAccess;
    case ChannelStep::Create:
      if (answer == HostAnswer::DirectoryFull) return RunError::TooManyFiles;
      if (IsAccessRefusal(answer)) return AccessFailureNumber(answer);
      if (answer == HostAnswer::FileNotFound) return RunError::FileNotFound;
      return mode == ChannelMode::Output ? RunError::TooManyFiles : RunError::PathFileAccess;
    case ChannelStep::ProbeInput:
      if (answer == HostAnswer::PathNotFound) return RunError::PathNotFound;
      if (IsAccessRefusal(answer)) return AccessFailureNumber(answer);
      return RunError::PathFileAccess;
    case ChannelStep::Read:
    case ChannelStep::Query:
      return character_device ? RunError::DeviceIo : AccessFailureNumber(answer);
    case ChannelStep::WriteOut:
    case ChannelStep::Close:
      if (answer == HostAnswer::FewerBytesAccepted) {
        return character_device ? RunError::DeviceIo : RunError::DiskFull;
      }
      return character_device ? RunError::DeviceIo : AccessFailureNumber(answer);
    case ChannelStep::Delete:
      return answer == HostAnswer::AccessDenied ? RunError::PathFileAccess : RunError::FileNotFound;
  }
  return RunError::DeviceIo;
}

}  // namespace calshift
