// A copy of the few bytes of a line writes exactly those bytes, of every
// count up to several hundred, and nothing before or after them.
#include "text/byte_copy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace calshift {
namespace {

TEST(CopyFewBytes, CopiesEveryCountExactlyAndNothingBeside) {
  std::string from(400, '\0');
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>('a' + i % 23);
  for (size_t count = 0; count <= 300; ++count) {
    for (size_t offset : {size_t{0}, size_t{1}, size_t{7}}) {
      std::string to(count + 64, '#');
      CopyFewBytes(to.data() + 32, from.data() + offset, count);
      const std::string expected =
          std::string(32, '#') + from.substr(offset, count) + std::string(32, '#');
      ASSERT_EQ(to, expected) << count << " bytes from offset " << offset;
    }
  }
}

}  // namespace
}  // namespace calshift
