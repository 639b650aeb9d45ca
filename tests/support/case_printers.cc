#include "tests/support/case_printers.h"

namespace calshift {

const char* ModeName(ChannelMode mode) {
  switch (mode) {
    case ChannelMode::Input: return "Input";
    case ChannelMode::Output: return "Output";
    case ChannelMode::Append: return "Append";
  }
  return "?";
}

const char* AnswerName(HostAnswer answer) {
  switch (answer) {
    case HostAnswer::Ok: return "Ok";
    case HostAnswer::PathNotFound: return "PathNotFound";
    case HostAnswer::FileNotFound: return "FileNotFound";
    case HostAnswer::AccessDenied: return "AccessDenied";
    case HostAnswer::SharingViolation: return "SharingViolation";
    case HostAnswer::DirectoryFull: return "DirectoryFull";
    case HostAnswer::FewerBytesAccepted: return "FewerBytesAccepted";
    case HostAnswer::OtherRefusal: return "OtherRefusal";
    case HostAnswer::Interrupted: return "Interrupted";
    case HostAnswer::WriteProtected: return "WriteProtected";
    case HostAnswer::UnitNotRecognised: return "UnitNotRecognised";
    case HostAnswer::DriveNotReady: return "DriveNotReady";
    case HostAnswer::MediumNotRecognised: return "MediumNotRecognised";
    case HostAnswer::DeviceNotReady: return "DeviceNotReady";
    case HostAnswer::WriteFault: return "WriteFault";
    case HostAnswer::OutOfPaper: return "OutOfPaper";
    case HostAnswer::HardwareOther: return "HardwareOther";
  }
  return "?";
}

void PrintTo(HostAnswer answer, std::ostream* out) { *out << AnswerName(answer); }

std::string Escaped(std::string_view bytes) {
  static const char HEX_DIGITS[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += HEX_DIGITS[c >> 4];
      out += HEX_DIGITS[c & 0xF];
    }
  }
  return "\"" + out + "\"";
}

}  // namespace calshift
