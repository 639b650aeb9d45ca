// The scan for the end of a run of ordinary bytes must stop where a byte
// by byte test of each byte would, whatever stands before the special
// byte: small control bytes that are not special (which the vector scan
// takes as candidates first), high bytes, or nothing.
#include "files/line_scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace calshift {
namespace {

const char* ByteByByte(const LineScan& scan, const char* from, const char* end) {
  while (from < end && !scan.IsSpecial(*from)) ++from;
  return from;
}

TEST(LineScan, RunEndsWhereAByteByByteTestEndsForEveryByteAtEveryPosition) {
  for (const bool device : {false, true}) {
    const LineScan scan(device);
    // Each filler puts other candidates, or none, before the byte tried.
    for (const char filler : {'x', '\x09', '\x1B', '\x80', '\x19'}) {
      for (size_t length = 1; length <= 70; ++length) {
        for (size_t position = 0; position < length; ++position) {
          for (int value = 0; value < 256; ++value) {
            std::string bytes(length, filler);
            bytes[position] = static_cast<char>(value);
            const char* begin = bytes.data();
            const char* end = begin + bytes.size();
            ASSERT_EQ(scan.OrdinaryRunEnd(begin, end) - begin, ByteByByte(scan, begin, end) - begin)
                << "byte " << value << " at " << position << " of " << length << ", filler "
                << int{filler} << (device ? ", device" : "");
          }
        }
      }
    }
  }
}

// The masks of 64 bytes say for each byte whether it is 0x1A or below and
// whether it is a colon, the first byte lowest, for every byte value at
// every position.
TEST(ByteMasks, MarkEachCandidateAndColonAtItsPosition) {
  for (size_t position = 0; position < ByteMasks::WIDTH; ++position) {
    for (int value = 0; value < 256; ++value) {
      std::string bytes(ByteMasks::WIDTH, 'x');
      bytes[position] = static_cast<char>(value);
      bytes[(position + 17) % ByteMasks::WIDTH] = ':';
      bytes[(position + 40) % ByteMasks::WIDTH] = '\r';
      uint64_t candidates = 0;
      uint64_t colons = 0;
      for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        if (byte <= 0x1A) candidates |= uint64_t{1} << i;
        if (byte == ':') colons |= uint64_t{1} << i;
      }
      const ByteMasks masks = ByteMasks::Of(bytes.data());
      ASSERT_EQ(masks.candidates, candidates) << "byte " << value << " at " << position;
      ASSERT_EQ(masks.colons, colons) << "byte " << value << " at " << position;
    }
  }
}

bool IsCandidate(char byte) { return static_cast<uint8_t>(byte) <= 0x1A; }

// From wherever a line starts, the masks find its first candidate and the
// first colon before it exactly where a plain search does, with two bytes
// of the block after it, and they always find them within 128 bytes while
// 130 bytes of the block are left.
TEST(MaskedLineEnd, IsWhereAPlainSearchFindsItWhereverLinesFall) {
  std::mt19937 random(20270105);
  // Candidates (the CR most of all) and bytes that are none.
  const std::string candidates("\r\r\r\n\x01\x1a\x00", 7);
  const std::string others = "aaaaaaaa  \x1b\x80";
  for (int round = 0; round < 2000; ++round) {
    std::string block(64 + random() % 700, 'a');
    // Lines and names of every length around the masks' width.
    const size_t line_spread = 1 + random() % 160;
    const size_t colon_spread = 1 + random() % 160;
    for (char& byte : block) {
      byte = random() % line_spread == 0    ? candidates[random() % candidates.size()]
             : random() % colon_spread == 0 ? ':'
                                            : others[random() % others.size()];
    }
    const char* begin = block.data();
    const char* end = begin + block.size();
    for (const char* at = begin; at < end; ++at) {
      const char* candidate = at;
      while (candidate < end && !IsCandidate(*candidate)) ++candidate;
      const char* colon = at;
      while (colon < candidate && *colon != ':') ++colon;
      const MaskedLineEnd found = FindMaskedLineEnd(at, end);
      const auto where = "round " + std::to_string(round) + ", at " + std::to_string(at - begin);
      if (found.stop == nullptr) {
        ASSERT_FALSE(candidate - at < 128 && end - at >= 130) << where;
        continue;
      }
      ASSERT_EQ(found.stop, candidate) << where;
      ASSERT_GE(end - found.stop, 3) << where;
      ASSERT_EQ(found.colon, colon < candidate ? colon : nullptr) << where;
    }
  }
}

}  // namespace
}  // namespace calshift
