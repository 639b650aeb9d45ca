// The numbered run-time errors and their German texts (code page 850).
#pragma once

#include <cstdint>
#include <string_view>

namespace calshift {

// Error numbers raised by the program, named for the code that raises them.
// A number travels as RunError from the failing operation to its report;
// any value from 1 to 255 may stand in one (numbers without a name of
// their own are reported with the text for an unprintable error).
enum class RunError : uint8_t {
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  OutOfStringSpace = 14,
  StringFormulaTooComplex = 16,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  BadFileMode = 54,
  FileAlreadyOpen = 55,
  DeviceIo = 57,
  DiskFull = 61,
  InputPastEnd = 62,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMedia = 72,
  PathFileAccess = 75,
  PathNotFound = 76,
};

// The number, for the tests' messages and tables.
constexpr int NumberOf(RunError error) { return static_cast<int>(error); }

// The text reported for `number`; numbers without a text of their own get
// "Fehler kann nicht ausgegeben werden".
std::string_view RunErrorText(RunError error);

}  // namespace calshift
