// The numbered run-time errors and their German texts (code page 850).
#pragma once

#include <cstdint>
#include <string_view>

namespace calshift {

// Error numbers raised by the program, named for the code that raises them.
// A number travels as RunError from the failing operation to its report;
// any value from 1 to 255 may stand in one (numbers without a name of
// their own are reported with the text for an unprintable error).
enum RunError : uint8_t {
  ERR_ILLEGAL_FUNCTION_CALL = 5,
  ERR_OVERFLOW = 6,
  ERR_OUT_OF_MEMORY = 7,
  ERR_OUT_OF_STRING_SPACE = 14,
  ERR_STRING_FORMULA_TOO_COMPLEX = 16,
  ERR_DEVICE_TIMEOUT = 24,
  ERR_DEVICE_FAULT = 25,
  ERR_OUT_OF_PAPER = 27,
  ERR_BAD_FILE_NAME_OR_NUMBER = 52,
  ERR_FILE_NOT_FOUND = 53,
  ERR_BAD_FILE_MODE = 54,
  ERR_FILE_ALREADY_OPEN = 55,
  ERR_DEVICE_IO = 57,
  ERR_DISK_FULL = 61,
  ERR_INPUT_PAST_END = 62,
  ERR_BAD_FILE_NAME = 64,
  ERR_TOO_MANY_FILES = 67,
  ERR_DEVICE_UNAVAILABLE = 68,
  ERR_PERMISSION_DENIED = 70,
  ERR_DISK_NOT_READY = 71,
  ERR_DISK_MEDIA = 72,
  ERR_PATH_FILE_ACCESS = 75,
  ERR_PATH_NOT_FOUND = 76,
};

// The text reported for `number`; numbers without a text of their own get
// "Fehler kann nicht ausgegeben werden".
std::string_view RunErrorText(RunError error);

}  // namespace calshift
