// The one table from host answers to failure numbers, over its whole
// domain: a hardware condition gives the same number whatever the channel
// was doing. Which number a refusal gives is seen where it happens, in the
// channel and line input tests.
#include "run/channel_failures.h"

#include <gtest/gtest.h>

#include "tests/support/case_printers.h"
#include "tests/support/hardware_conditions.h"

namespace calshift {
namespace {

const char* StepName(ChannelStep step) {
  switch (step) {
    case ChannelStep::OpenExisting: return "open";
    case ChannelStep::Create: return "create";
    case ChannelStep::Reopen: return "reopen";
    case ChannelStep::ProbeInput: return "probe";
    case ChannelStep::Read: return "read";
    case ChannelStep::WriteOut: return "write-out";
    case ChannelStep::Delete: return "delete";
    case ChannelStep::Close: return "close";
    case ChannelStep::Query: return "query";
  }
  return "?";
}

constexpr ChannelStep ALL_STEPS[] = {
    ChannelStep::OpenExisting, ChannelStep::Create, ChannelStep::Reopen,
    ChannelStep::ProbeInput,   ChannelStep::Read,   ChannelStep::WriteOut,
    ChannelStep::Delete,       ChannelStep::Close,  ChannelStep::Query,
};
constexpr ChannelMode ALL_MODES[] = {ChannelMode::Input, ChannelMode::Output,
                                     ChannelMode::Append};

TEST(ChannelFailures, HardwareConditionsGiveTheSameNumberEverywhere) {
  for (const HardwareCondition& c : HARDWARE_CONDITIONS) {
    ASSERT_TRUE(IsHardwareCondition(c.answer)) << AnswerName(c.answer);
    for (ChannelStep step : ALL_STEPS) {
      for (ChannelMode mode : ALL_MODES) {
        for (bool device : {false, true}) {
          EXPECT_EQ(NumberOf(ChannelFailureNumber(step, mode, device, c.answer)), c.number)
              << AnswerName(c.answer) << " during " << StepName(step) << " "
              << ModeName(mode) << (device ? " on a device" : " on a disk file");
        }
      }
    }
  }
}

TEST(ChannelFailures, RefusalsAreNotHardwareConditions) {
  const HostAnswer refusals[] = {
      HostAnswer::Ok,           HostAnswer::PathNotFound,     HostAnswer::FileNotFound,
      HostAnswer::AccessDenied, HostAnswer::SharingViolation, HostAnswer::DirectoryFull,
      HostAnswer::FewerBytesAccepted, HostAnswer::OtherRefusal,
  };
  for (HostAnswer answer : refusals) {
    EXPECT_FALSE(IsHardwareCondition(answer)) << AnswerName(answer);
  }
}

}  // namespace
}  // namespace calshift
