// Readable names for test messages, and a run's end read back as a number.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "textio/files/channel_mode.h"
#include "textio/host/host.h"
#include "textio/runtime.h"

namespace calshift {

const char* ModeName(ChannelMode mode);
const char* AnswerName(HostAnswer answer);
// Lets GoogleTest print a HostAnswer by name.
void PrintTo(HostAnswer answer, std::ostream* out);
// The bytes in quotes, with everything outside printable ASCII as \xHH.
std::string Escaped(std::string_view bytes);

}  // namespace calshift
