#include "textio/files/channel_failures.h"

#include <iterator>
#include <string>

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
          EXPECT_EQ(ChannelFailureNumber(step, mode, device, c.answer), c.number)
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

struct RefusalCase {
  ChannelStep step;
  ChannelMode mode;
  bool device;
  HostAnswer answer;
  int number;
};

void ExpectTable(const RefusalCase* begin, const RefusalCase* end) {
  for (const RefusalCase* c = begin; c != end; ++c) {
    EXPECT_EQ(ChannelFailureNumber(c->step, c->mode, c->device, c->answer), c->number)
        << AnswerName(c->answer) << " during " << StepName(c->step) << " "
        << ModeName(c->mode) << (c->device ? " on a device" : " on a disk file");
  }
}

constexpr ChannelMode IN = ChannelMode::Input;
constexpr ChannelMode OUT = ChannelMode::Output;
constexpr ChannelMode APP = ChannelMode::Append;

TEST(ChannelFailures, FirstOpenPerMode) {
  constexpr ChannelStep S = ChannelStep::OpenExisting;
  const RefusalCase cases[] = {
      {S, IN, false, HostAnswer::PathNotFound, 76},
      {S, OUT, false, HostAnswer::PathNotFound, 76},
      {S, APP, false, HostAnswer::PathNotFound, 76},
      {S, IN, false, HostAnswer::FileNotFound, 53},
      {S, IN, false, HostAnswer::AccessDenied, 75},
      {S, OUT, false, HostAnswer::AccessDenied, 75},
      {S, APP, false, HostAnswer::AccessDenied, 75},
      {S, IN, false, HostAnswer::SharingViolation, 70},
      {S, OUT, false, HostAnswer::SharingViolation, 70},
      {S, APP, false, HostAnswer::SharingViolation, 70},
      // Any other refusal (too many open files, ...).
      {S, IN, false, HostAnswer::OtherRefusal, 53},
      {S, OUT, false, HostAnswer::OtherRefusal, 67},
      {S, APP, false, HostAnswer::OtherRefusal, 75},
      {S, IN, false, HostAnswer::DirectoryFull, 53},
      {S, OUT, false, HostAnswer::DirectoryFull, 67},
      {S, APP, false, HostAnswer::DirectoryFull, 75},
  };
  ExpectTable(std::begin(cases), std::end(cases));
}

TEST(ChannelFailures, CreationAndSecondOpen) {
  constexpr ChannelStep C = ChannelStep::Create;
  constexpr ChannelStep R = ChannelStep::Reopen;
  const RefusalCase cases[] = {
      // No room for another directory entry.
      {C, OUT, false, HostAnswer::DirectoryFull, 67},
      {C, APP, false, HostAnswer::DirectoryFull, 67},
      // Access denied while the directory has room.
      {C, OUT, false, HostAnswer::AccessDenied, 75},
      {C, APP, false, HostAnswer::AccessDenied, 75},
      {C, OUT, false, HostAnswer::FileNotFound, 53},
      {C, APP, false, HostAnswer::FileNotFound, 53},
      {C, OUT, false, HostAnswer::OtherRefusal, 67},
      {C, APP, false, HostAnswer::OtherRefusal, 75},
      {C, OUT, false, HostAnswer::PathNotFound, 67},
      {C, APP, false, HostAnswer::PathNotFound, 75},
      {R, OUT, false, HostAnswer::FileNotFound, 53},
      {R, APP, false, HostAnswer::FileNotFound, 53},
      {R, OUT, false, HostAnswer::AccessDenied, 75},
      {R, APP, false, HostAnswer::AccessDenied, 75},
      {R, OUT, false, HostAnswer::SharingViolation, 70},
      {R, APP, false, HostAnswer::SharingViolation, 70},
      {R, OUT, false, HostAnswer::OtherRefusal, 67},
      {R, APP, false, HostAnswer::OtherRefusal, 75},
      {R, OUT, false, HostAnswer::PathNotFound, 67},
      {R, APP, false, HostAnswer::PathNotFound, 75},
  };
  ExpectTable(std::begin(cases), std::end(cases));
}

TEST(ChannelFailures, InputProbeIsJudgedAsAnAppendOpen) {
  constexpr ChannelStep P = ChannelStep::ProbeInput;
  const RefusalCase cases[] = {
      {P, IN, false, HostAnswer::PathNotFound, 76},
      {P, IN, false, HostAnswer::AccessDenied, 75},  // a directory as the name
      {P, IN, false, HostAnswer::SharingViolation, 70},
      {P, IN, false, HostAnswer::OtherRefusal, 75},
  };
  ExpectTable(std::begin(cases), std::end(cases));
}

TEST(ChannelFailures, ReadsAndWriteOuts) {
  constexpr ChannelStep RD = ChannelStep::Read;
  constexpr ChannelStep WR = ChannelStep::WriteOut;
  const RefusalCase cases[] = {
      {RD, IN, false, HostAnswer::SharingViolation, 70},
      {RD, IN, false, HostAnswer::AccessDenied, 75},
      {RD, IN, false, HostAnswer::OtherRefusal, 75},
      {RD, APP, false, HostAnswer::SharingViolation, 70},
      {RD, APP, false, HostAnswer::AccessDenied, 75},
      {RD, IN, true, HostAnswer::SharingViolation, 57},
      {RD, IN, true, HostAnswer::AccessDenied, 57},
      {RD, IN, true, HostAnswer::OtherRefusal, 57},
      // Fewer bytes accepted than handed over.
      {WR, OUT, false, HostAnswer::FewerBytesAccepted, 61},
      {WR, APP, false, HostAnswer::FewerBytesAccepted, 61},
      {WR, OUT, true, HostAnswer::FewerBytesAccepted, 57},
      // A refused write.
      {WR, OUT, false, HostAnswer::SharingViolation, 70},
      {WR, OUT, false, HostAnswer::AccessDenied, 75},
      {WR, APP, false, HostAnswer::SharingViolation, 70},
      {WR, APP, false, HostAnswer::AccessDenied, 75},
      {WR, OUT, false, HostAnswer::OtherRefusal, 75},
      {WR, OUT, true, HostAnswer::SharingViolation, 57},
      {WR, OUT, true, HostAnswer::AccessDenied, 57},
      {WR, OUT, true, HostAnswer::OtherRefusal, 57},
  };
  ExpectTable(std::begin(cases), std::end(cases));
}

TEST(ChannelFailures, Deletes) {
  constexpr ChannelStep D = ChannelStep::Delete;
  const RefusalCase cases[] = {
      {D, IN, false, HostAnswer::AccessDenied, 75},  // a read-only file
      {D, IN, false, HostAnswer::FileNotFound, 53},
      {D, IN, false, HostAnswer::PathNotFound, 53},
      {D, IN, false, HostAnswer::SharingViolation, 53},
      {D, IN, false, HostAnswer::OtherRefusal, 53},
  };
  ExpectTable(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace calshift
