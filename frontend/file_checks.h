// The file checks before a conversion: the input must exist and hold at
// least one byte, the output must not exist with content. On success
// channel 1 is open for input on the input file and channel 2 for output
// on the output file. Otherwise a message is shown and the run stops.
//
// The input is probed for reading only, so a missing input leaves no file
// behind and a read-only input converts; an empty input file is deleted.
// The probe's channel is the one the conversion reads.
// The output is probed by opening it for appending and asking its length.
#pragma once

#include "frontend/command_line.h"
#include "files/channels.h"
#include "run/run_state.h"
#include "runtime/stage_parts.h"

namespace calshift {

// Opens and closes channels on `channels`; a stop ends `run`.
void CheckFiles(const StageParts& stage, ChannelTable& channels, RunState& run,
                const CommandNames& names);

}  // namespace calshift
