#include "text/number_text.h"

#include <iomanip>
#include <string_view>

#include <gtest/gtest.h>

namespace calshift {
namespace {

struct NumberCase {
  float value;
  std::string_view text;
};

TEST(NumberTextTest, ListStyleText) {
  const NumberCase cases[] = {
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {3.0f, " 3 "},
      {57.0f, " 57 "},
      {100.0f, " 100 "},
      {9999999.0f, " 9999999 "},
      {10000000.0f, " 1E+07 "},
      {10000001.0f, " 1E+07 "},
      {12345670.0f, " 1.234567E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {16777216.0f, " 1.677722E+07 "},
      {100000000.0f, " 1E+08 "},
      {-1.0f, "-1 "},
      {-0.25f, "-.25 "},
      {-12345678.0f, "-1.234568E+07 "},
      {1.5f, " 1.5 "},
      {0.25f, " .25 "},
      // The eighth digit alone decides: 5 goes up, 2 is cut.
      {1234567.5f, " 1234568 "},
      {1234567.25f, " 1234567 "},
      {8388607.5f, " 8388608 "},
      // 49999995 rounds to 5000000; the zeros come back as padding.
      {4999999.5f, " 5000000 "},
      // Not representable: stored as 10000000.
      {9999999.5f, " 1E+07 "},
      // Stored as 999999.9375.
      {999999.95f, " 999999.9 "},
      // The eighth digit of 99999.9921875 is 2, so no carry.
      {99999.9921875f, " 99999.99 "},
      // Stored as 123456.703125 and 123.456001281...
      {123456.7f, " 123456.7 "},
      {123.456f, " 123.456 "},
      {0.1f, " .1 "},
      {0.3f, " .3 "},
      // Stored as 0.0000999999974..., 0.00999999977..., 0.0000249999993...
      // and 0.00000099999999747...: the eighth digit carries all the way up.
      {0.0001f, " .0001 "},
      {0.01f, " .01 "},
      {2.5e-5f, " .000025 "},
      {1e-6f, " .000001 "},
      // Seven places after the point still print plainly; eight do not.
      {1e-7f, " .0000001 "},
      {0.0078125f, " .0078125 "},
      {0.00390625f, " 3.90625E-03 "},
      {1.5e-7f, " 1.5E-07 "},
      {9.5367431640625e-7f, " 9.536743E-07 "},
      // Stored as 9.99999993...E-09, which rounds up to 1E-08.
      {1e-8f, " 1E-08 "},
      // Stored as 999999995904, which rounds up to 1E+12.
      {1e12f, " 1E+12 "},
      {1e20f, " 1E+20 "},
      // Stored as 99999996802856924..., which rounds up to 1E+38.
      {1e38f, " 1E+38 "},
      // Stored as 9.9999993504...E-39: the eighth digit is 3.
      {1e-38f, " 9.999999E-39 "},
      {3.4028234663852886e38f, " 3.402823E+38 "},
      {1.1754943508222875e-38f, " 1.175494E-38 "},
      {1.401298464324817e-45f, " 1.401298E-45 "},
      {-1.401298464324817e-45f, "-1.401298E-45 "},
  };
  for (const NumberCase& c : cases) {
    NumberTextBytes text = NumberText(Counter{c.value});
    EXPECT_EQ(text.view(), c.text) << "value " << std::setprecision(9) << c.value;
    EXPECT_LE(text.size, 14) << "value " << std::setprecision(9) << c.value;
  }
}

}  // namespace
}  // namespace calshift
