// How a test case's inputs are shown in its failure messages: channel
// modes and host answers by name, bytes escaped so that line ends and
// control bytes can be seen.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "run/channel_mode.h"
#include "host/host.h"

namespace calshift {

const char* ModeName(ChannelMode mode);
const char* AnswerName(HostAnswer answer);
// Lets GoogleTest print a HostAnswer by name.
void PrintTo(HostAnswer answer, std::ostream* out);
// The bytes in quotes, with everything outside printable ASCII as \xHH.
std::string Escaped(std::string_view bytes);

}  // namespace calshift
