#include "text/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace calshift {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
constexpr bool ADDRESS_SANITIZER = __has_feature(address_sanitizer);
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

std::string_view Bytes(const ByteBuffer& buffer) { return {buffer.data(), buffer.size()}; }

// Values keep views into their buffers across a change of size: within the
// room a buffer has, its bytes must stay where they are.
TEST(ByteBuffer, ASizeWithinItsRoomKeepsTheBytesInPlace) {
  ByteBuffer buffer;
  buffer.reserve(64);
  const char* home = buffer.data();
  buffer.resize(5);
  std::memcpy(buffer.data(), "hello", 5);
  buffer.resize(64);
  buffer.resize(3);
  buffer.clear();
  buffer.resize(5);
  EXPECT_EQ(buffer.data(), home);
  EXPECT_EQ(buffer.capacity(), 64u);
  EXPECT_EQ(Bytes(buffer), "hello");
}

TEST(ByteBuffer, GrowingKeepsTheBytesAndAtLeastDoublesTheSize) {
  ByteBuffer buffer;
  buffer.assign(10, 'x');
  buffer.resize(11);
  EXPECT_EQ(buffer.capacity(), 20u);
  buffer.data()[10] = 'y';
  buffer.resize(100);
  EXPECT_EQ(buffer.capacity(), 100u);
  EXPECT_EQ(Bytes(buffer).substr(0, 11), "xxxxxxxxxxy");
  buffer.reserve(50);
  EXPECT_EQ(buffer.capacity(), 100u);
}

// A value's old bytes must survive a failed request for memory.
TEST(ByteBuffer, AGrowthWithoutMemoryLeavesItAsItWas) {
  if (ADDRESS_SANITIZER) GTEST_SKIP() << "the address sanitizer ends the process on such a request";
  constexpr size_t TOO_MUCH = size_t{1} << 60;
  ByteBuffer buffer;
  buffer.assign(3, 'a');
  const char* home = buffer.data();
  const size_t capacity = buffer.capacity();
  EXPECT_THROW(buffer.resize(TOO_MUCH), std::bad_alloc);
  EXPECT_THROW(buffer.reserve(TOO_MUCH), std::bad_alloc);
  EXPECT_THROW(buffer.assign(TOO_MUCH, 'b'), std::bad_alloc);
  EXPECT_EQ(buffer.data(), home);
  EXPECT_EQ(buffer.capacity(), capacity);
  EXPECT_EQ(Bytes(buffer), "aaa");
}

TEST(ByteBuffer, SwapAndMoveHandOverTheBytesWithoutMovingThem) {
  ByteBuffer a;
  a.assign(4, 'a');
  const char* a_home = a.data();
  ByteBuffer b;
  b.assign(2, 'b');
  swap(a, b);
  EXPECT_EQ(Bytes(a), "bb");
  EXPECT_EQ(Bytes(b), "aaaa");
  EXPECT_EQ(b.data(), a_home);
  ByteBuffer c(std::move(b));
  EXPECT_EQ(c.data(), a_home);
  EXPECT_EQ(Bytes(c), "aaaa");
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move): a moved buffer is empty
  EXPECT_EQ(b.capacity(), 0u);
  a = std::move(c);
  EXPECT_EQ(a.data(), a_home);
}

}  // namespace
}  // namespace calshift
