// File output goes to the host in large blocks, yet every outcome a user
// can see is that of writing it out in blocks of 512 bytes: when the host
// takes only part of the output, or refuses it, a run with large blocks
// ends with the same console bytes, the same report (its step included),
// the same file and the same exit status as a run whose every block of 512
// bytes went out on its own.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/fake_host.h"
#include "tests/support/run_outcome.h"
#include "files/channels.h"

namespace calshift {
namespace {

// Stretches with a progress dot every few lines, one long stretch of kept
// lines without any (more than a large block), and events of several
// blocks: more than two large blocks of output in all.
std::string Calendar() {
  std::string input = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  for (int i = 0; i < 60; ++i) {
    input += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) +
             "\r\nSUMMARY:" + std::string(static_cast<size_t>(40 + i * 7), 's') +
             "\r\nDTSTART:20080217T10" + std::to_string(i % 10) + "000Z\r\nEND:VEVENT\r\n";
  }
  // Kept lines of 25 bytes each.
  for (size_t i = 0; i < OUTPUT_BLOCK_BYTES / 25 + 100; ++i) {
    input += "DTSTART:20080217T" + std::to_string(100000 + i) + "\r\n";
  }
  for (int i = 0; i < 90; ++i) {
    input +=
        "BEGIN:VEVENT\r\nSUMMARY:" + std::string(static_cast<size_t>(1500 + 100 * (i % 30)), 'x') +
        "\r\nDESCRIPTION:dropped\r\nEND:VEVENT\r\n";
  }
  return input + "END:VCALENDAR\r\n";
}

struct Trouble {
  size_t room = SIZE_MAX;  // output bytes the host takes
  HostAnswer beyond = HostAnswer::FewerBytesAccepted;
  int failed_read = 0;  // the n-th read of the input is refused; 0: none
  bool whole_calls = false;  // a write that does not fit whole takes nothing
  size_t readable = SIZE_MAX;  // a read reaching this byte of the input is refused
};

RunOutcome RunWith(const std::string& input, size_t block_bytes, const Trouble& trouble,
                   bool charge_every_request = false) {
  FakeHost host;
  host.AddFile("in.ics", input);
  if (trouble.room != SIZE_MAX) {
    if (trouble.whole_calls) {
      host.RefuseWritesBeyond("out.vcs", trouble.room, trouble.beyond);
    } else {
      host.SetCapacity("out.vcs", trouble.room, trouble.beyond);
    }
  }
  if (trouble.readable != SIZE_MAX) {
    host.RefuseReadsBeyond("in.ics", trouble.readable, HostAnswer::HardwareOther);
    // The strict form reads the input a block of 512 bytes at a time.
    if (block_bytes == CHANNEL_BUFFER_SIZE) host.LimitReads("in.ics", CHANNEL_BUFFER_SIZE);
  }
  if (trouble.failed_read > 0) {
    // The file checks read nothing of the input; the conversion's reads
    // come after the probe's opens, a block of 512 bytes each.
    host.LimitReads("in.ics", CHANNEL_BUFFER_SIZE);
    host.FailNth(HostOp::Read, trouble.failed_read, HostAnswer::AccessDenied);
  }
  RunSettings settings;
  settings.output_block_bytes = block_bytes;
  settings.charge_every_request = charge_every_request;
  return ConvertOn(host, settings);
}

// Also as the strictest run, of small blocks with every line's steps made
// one by one, so that lines converted in runs write out where the steps
// one by one would, with the same step named.
void ExpectSameAsSmallBlocks(const std::string& input, const Trouble& trouble,
                             const std::string& label) {
  const RunOutcome small = RunWith(input, CHANNEL_BUFFER_SIZE, trouble);
  EXPECT_EQ(RunWith(input, OUTPUT_BLOCK_BYTES, trouble), small) << label;
  EXPECT_EQ(RunWith(input, CHANNEL_BUFFER_SIZE, trouble, true), small) << label << ", strictest";
}

TEST(WriteOutPoints, AHostShortOfRoomEndsTheRunAsWithSmallBlocks) {
  const std::string input = Calendar();
  const RunOutcome whole = RunWith(input, OUTPUT_BLOCK_BYTES, {});
  ASSERT_EQ(whole.status, ExitStatus::Converted);
  const size_t size = whole.file.size();
  ASSERT_GT(size, 2 * OUTPUT_BLOCK_BYTES + 1000);
  std::vector<size_t> rooms = {0,      1,      511,        512,        513,      4095,
                               4096,   4097,   65535,      65536,      65537,    131071,
                               131072, 131073, size - 513, size - 512, size - 1, size};
  for (size_t large : {OUTPUT_BLOCK_BYTES, 2 * OUTPUT_BLOCK_BYTES}) {
    rooms.insert(rooms.end(), {large - 1, large, large + 1});
  }
  for (size_t room = 700; room < size; room += 3331) rooms.push_back(room);
  for (HostAnswer beyond : {HostAnswer::FewerBytesAccepted, HostAnswer::AccessDenied,
                            HostAnswer::SharingViolation, HostAnswer::HardwareOther}) {
    for (size_t room : rooms) {
      ExpectSameAsSmallBlocks(
          input, {room, beyond, 0},
          "room " + std::to_string(room) + ", answer " + std::to_string(static_cast<int>(beyond)));
    }
  }
  // A host that refuses a call whole, where a call of one small block fits.
  for (HostAnswer refusal : {HostAnswer::AccessDenied, HostAnswer::HardwareOther}) {
    for (size_t room : rooms) {
      ExpectSameAsSmallBlocks(input, {room, refusal, 0, true},
                              "room " + std::to_string(room) + " for whole calls, answer " +
                                  std::to_string(static_cast<int>(refusal)));
    }
  }
}

TEST(WriteOutPoints, AReadErrorEndsTheRunAsWithSmallBlocks) {
  const std::string input = Calendar();
  const size_t reads = input.size() / CHANNEL_BUFFER_SIZE + 1;
  for (size_t nth = 1; nth <= reads; nth += 7) {
    ExpectSameAsSmallBlocks(input,
                            {SIZE_MAX, HostAnswer::FewerBytesAccepted, static_cast<int>(nth)},
                            "read " + std::to_string(nth));
    // Both troubles at once: whichever strikes first in the run is the one.
    ExpectSameAsSmallBlocks(input, {40000, HostAnswer::FewerBytesAccepted, static_cast<int>(nth)},
                            "room and read " + std::to_string(nth));
  }
}

// A host that refuses a large read which a read of one small block would
// have survived: the run reads on as the small blocks would, and ends at
// the block that a reader of small blocks would have been refused.
TEST(WriteOutPoints, ARefusedLargeReadEndsTheRunAsWithSmallBlocks) {
  const std::string input = Calendar();
  std::vector<size_t> offsets = {0,     1,     511,   512,   513,   4095,        4096,
                                 4097,  65535, 65536, 65537, 131072, input.size() - 1};
  for (size_t offset = 700; offset < input.size(); offset += 9973) offsets.push_back(offset);
  for (size_t offset : offsets) {
    Trouble trouble;
    trouble.readable = offset;
    ExpectSameAsSmallBlocks(input, trouble, "reads refused from byte " + std::to_string(offset));
  }
}

}  // namespace
}  // namespace calshift
