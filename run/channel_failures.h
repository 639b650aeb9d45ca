// The one table from host answers to run-time error numbers.
//
// The host only says what happened (a refusal class or a hardware
// condition); which numbered failure that is depends on the operation the
// channel layer was doing, and is decided here alone.
#pragma once

#include "run/channel_mode.h"
#include "host/host.h"
#include "run/run_errors.h"

namespace calshift {

enum class ChannelStep : uint8_t {
  OpenExisting,  // the first open of OpenChannel, per mode
  Create,        // creating a missing file (Output, Append)
  Reopen,        // the open after the creation, per mode
  ProbeInput,    // the read-only probe of the input file
  Read,
  WriteOut,
  Delete,
  Close,
  Query,         // asking the length, moving the position
};

// The failure number for `answer` during `step`, for a disk file or a
// character device. REQUIRES: answer is not Ok, and for OpenExisting not
// FileNotFound on Output/Append (that one creates the file instead).
RunError ChannelFailureNumber(ChannelStep step, ChannelMode mode, bool character_device,
                              HostAnswer answer);

// The failure of the printer echo: the hardware failure for a hardware
// condition, else 68 (no printer, or one that refused a byte).
// REQUIRES: answer is not Ok.
RunError EchoFailureNumber(HostAnswer answer);

}  // namespace calshift
