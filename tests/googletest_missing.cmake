# Stands in for the test suite when GoogleTest was not found at configure time.
message(FATAL_ERROR "GoogleTest was not found when this build was configured, so no test was built. "
                    "Install it (tools/install-missing --tests, or: apt-get install libgtest-dev) and run the test command again.")
