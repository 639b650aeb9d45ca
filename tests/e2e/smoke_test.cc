#include <gtest/gtest.h>

#include "tests/e2e/run_binary.h"

namespace e2e {
namespace {

TEST(Usage, EmptyCommandLinePrintsBannerAndUsage) {
  TempDir dir;
  RunResult run = RunCalshift(dir.path(), {});
  EXPECT_EQ(run.out, Banner() + Line("CALSHIFT inputfile [outputfile]") +
                         Line("If no outputfile is given, output file name is CALSHIFT.VCS") +
                         Line("If outputfile exist, program is stopping (also if CALSHIFT.VCS).") +
                         Line("Example: CALSHIFFT fileinput.ics fileoutput.vcs"));
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace e2e
