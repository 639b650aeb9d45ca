#pragma once

#include <cstdint>

namespace calshift {

enum class ChannelMode : uint8_t { Input, Output, Append };

}  // namespace calshift
