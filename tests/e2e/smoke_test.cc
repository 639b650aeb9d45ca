// End-to-end: an empty command line prints the banner and the usage.
#include <gtest/gtest.h>

#include "tests/e2e/expected_output.h"
#include "tests/e2e/file_tree.h"
#include "tests/e2e/run_binary.h"

namespace e2e {
namespace {

TEST(Usage, EmptyCommandLinePrintsBannerAndUsage) {
  TempDir dir;
  RunResult run = RunCalshift(dir.path(), {});
  EXPECT_EQ(run.out, Banner() + Usage());
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace e2e
