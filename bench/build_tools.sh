# Sourced by the benchmark scripts: sets $calshift (the default build, as
# the README's Quick start makes it, in $build; or $CALSHIFT_BIN when
# given) and $tools, where it builds the calendar generator, the plain
# line count and the pipe starter. Needs $repo and $build.
if [[ -n "${CALSHIFT_BIN:-}" ]]; then
  calshift=$(realpath "$CALSHIFT_BIN")
else
  echo "Building calshift (the default build, no build type given) in $build ..." >&2
  # -U drops a build type an earlier configuration left in the cache, so
  # that the build is the one a fresh `cmake -S . -B build` makes; without
  # the tests, which do not change how the program is compiled.
  cmake -S "$repo" -B "$build" -U CMAKE_BUILD_TYPE -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 4)" >/dev/null
  calshift="$build/calshift"
  echo "calshift: build type $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt"), flags" \
    "$(grep -o '"command": "[^"]*conversion_pass\.cc' "$build/compile_commands.json" |
      tr ' ' '\n' | grep -xE -- '-(O[0-9s]?|g|DNDEBUG)' | tr '\n' ' ')" >&2
fi
if [[ ! -x "$calshift" ]]; then
  echo "$(basename "$0"): $calshift was not built" >&2
  exit 1
fi

tools="$build/bench-tools"
mkdir -p "$tools"
c++ -O2 -std=c++20 -Wall -Wextra -o "$tools/generate_calendar" "$repo/bench/generate_calendar.cc"
cc -O2 -std=c11 -Wall -Wextra -o "$tools/count_lines" "$repo/bench/count_lines.c"
cc -O2 -std=c11 -Wall -Wextra -o "$tools/from_pipe" "$repo/bench/from_pipe.c"
