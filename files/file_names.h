// File names: the device names, and the full name under which every other
// name is judged, compared, opened and deleted.
//
// The full name is drive, colon, backslash, directory path and the
// eight-and-three shaped name, all in capitals ("C:\DATA\A.ICS"), at most
// 129 bytes. It only judges and compares: the host is given the name as
// the user typed it (HostName), so "longfilename" opens the host file
// "longfilename" though its full name is C:\...\LONGFILE.NAME.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run/channel_mode.h"
#include "host/host.h"

namespace calshift {

inline constexpr size_t MAX_FULL_NAME_LENGTH = 129;
inline constexpr size_t NAME_PART_LENGTH = 8;
inline constexpr size_t EXTENSION_LENGTH = 3;

enum class DeviceName : uint8_t {
  None,
  Keyboard,   // KYBD:
  Screen,     // SCRN:
  Console,    // CONS:
  Serial1,    // COM1:
  Serial2,    // COM2:
  Printer1,   // LPT1:
  Printer2,   // LPT2:
  Printer3,   // LPT3:
  Pipe,       // PIPE: never available
};

// A name of at least five bytes whose fifth byte is a colon and whose first
// four, letters in either case, name a device of the table.
DeviceName MatchDeviceName(std::string_view name);
bool DeviceAcceptsMode(DeviceName device, ChannelMode mode);

struct FullName {
  std::string text;       // e.g. "C:\DATA\A.ICS"
  bool wildcard = false;  // the last component holds * or ?
  HostName host;          // the typed name, for the host
};

enum class NameFault : uint8_t {
  None,
  BadName,      // 64: a rule of the full name is broken
  NoSuchDrive,  // 68: the drive's current directory cannot be had
};

// Builds the full name of `judged` (the name as the program holds it, in
// capitals from the command line). `typed` is the same name in the
// spelling the user typed, which the host is given; empty when there is
// none, and then `judged` goes to the host as it stands.
// REQUIRES: `typed` is empty or differs from `judged` at most in the case
// of letters.
NameFault MakeFullName(FileHost& host, std::string_view judged, std::string_view typed,
                       FullName* full_name);

}  // namespace calshift
