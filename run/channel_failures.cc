#include "run/channel_failures.h"

#include "run/run_errors.h"

namespace calshift {
namespace {

RunError HardwareFailureNumber(HostAnswer answer) {
  switch (answer) {
    case HostAnswer::WriteProtected:
      return ERR_PERMISSION_DENIED;
    case HostAnswer::UnitNotRecognised:
      return ERR_DEVICE_UNAVAILABLE;
    case HostAnswer::OutOfPaper:
      return ERR_OUT_OF_PAPER;
    case HostAnswer::WriteFault:
      return ERR_DEVICE_FAULT;
    case HostAnswer::DriveNotReady:
      return ERR_DISK_NOT_READY;
    case HostAnswer::MediumNotRecognised:
      return ERR_DISK_MEDIA;
    case HostAnswer::DeviceNotReady:
      return ERR_DEVICE_TIMEOUT;
    default:
      return ERR_DEVICE_IO;
  }
}

bool IsAccessRefusal(HostAnswer answer) {
  return answer == HostAnswer::AccessDenied || answer == HostAnswer::SharingViolation;
}

// 70 for a sharing or lock violation, else 75.
RunError AccessFailureNumber(HostAnswer answer) {
  return answer == HostAnswer::SharingViolation ? ERR_PERMISSION_DENIED
                                                : ERR_PATH_FILE_ACCESS;
}

}  // namespace

RunError EchoFailureNumber(HostAnswer answer) {
  return IsHardwareCondition(answer) ? HardwareFailureNumber(answer) : ERR_DEVICE_UNAVAILABLE;
}

RunError ChannelFailureNumber(ChannelStep step, ChannelMode mode, bool character_device,
                         HostAnswer answer) {
  if (IsHardwareCondition(answer)) return HardwareFailureNumber(answer);
  switch (step) {
    case ChannelStep::OpenExisting:
    case ChannelStep::Reopen:
      if (answer == HostAnswer::PathNotFound && step == ChannelStep::OpenExisting) {
        return ERR_PATH_NOT_FOUND;
      }
      if (answer == HostAnswer::FileNotFound) return ERR_FILE_NOT_FOUND;
      if (IsAccessRefusal(answer)) return AccessFailureNumber(answer);
      switch (mode) {
        case ChannelMode::Input:
          return ERR_FILE_NOT_FOUND;
        case ChannelMode::Output:
          return ERR_TOO_MANY_FILES;
        case ChannelMode::Append:
          return ERR_PATH_FILE_ACCESS;
      }
      return ERR_PATH_FILE_ACCESS;
    case ChannelStep::Create:
      if (answer == HostAnswer::DirectoryFull) return ERR_TOO_MANY_FILES;
      if (IsAccessRefusal(answer)) return AccessFailureNumber(answer);
      if (answer == HostAnswer::FileNotFound) return ERR_FILE_NOT_FOUND;
      return mode == ChannelMode::Output ? ERR_TOO_MANY_FILES : ERR_PATH_FILE_ACCESS;
    case ChannelStep::ProbeInput:
      if (answer == HostAnswer::PathNotFound) return ERR_PATH_NOT_FOUND;
      if (IsAccessRefusal(answer)) return AccessFailureNumber(answer);
      return ERR_PATH_FILE_ACCESS;
    case ChannelStep::Read:
    case ChannelStep::Query:
      return character_device ? ERR_DEVICE_IO : AccessFailureNumber(answer);
    case ChannelStep::WriteOut:
    case ChannelStep::Close:
      if (answer == HostAnswer::FewerBytesAccepted) {
        return character_device ? ERR_DEVICE_IO : ERR_DISK_FULL;
      }
      return character_device ? ERR_DEVICE_IO : AccessFailureNumber(answer);
    case ChannelStep::Delete:
      return answer == HostAnswer::AccessDenied ? ERR_PATH_FILE_ACCESS : ERR_FILE_NOT_FOUND;
  }
  return ERR_DEVICE_IO;
}

}  // namespace calshift
