// The hardware conditions a host can answer, each with the run-time error
// number that ends the run, whatever the channel was doing.
#pragma once

#include "host/host.h"

namespace calshift {

struct HardwareCondition {
  HostAnswer answer;
  int number;
};

inline constexpr HardwareCondition HARDWARE_CONDITIONS[] = {
    {HostAnswer::WriteProtected, 70}, {HostAnswer::UnitNotRecognised, 68},
    {HostAnswer::OutOfPaper, 27},     {HostAnswer::WriteFault, 25},
    {HostAnswer::DriveNotReady, 71},  {HostAnswer::MediumNotRecognised, 72},
    {HostAnswer::DeviceNotReady, 24}, {HostAnswer::HardwareOther, 57},
};

}  // namespace calshift
