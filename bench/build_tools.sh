# Sourced by the benchmark scripts: sets $calshift (a Release build in
# $build, or $CALSHIFT_BIN when given), $tools, and builds the calendar
# generator and the measuring helper there. Needs $repo and $build.
if [[ -n "${CALSHIFT_BIN:-}" ]]; then
  calshift=$(realpath "$CALSHIFT_BIN")
else
  echo "Building calshift (Release) in $build ..." >&2
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 4)" >/dev/null
  calshift="$build/calshift"
fi
if [[ ! -x "$calshift" ]]; then
  echo "$(basename "$0"): $calshift was not built" >&2
  exit 1
fi

tools="$build/bench-tools"
mkdir -p "$tools"
c++ -O2 -std=c++20 -Wall -Wextra -o "$tools/generate_calendar" "$repo/bench/generate_calendar.cc"
c++ -O2 -std=c++20 -Wall -Wextra -o "$tools/measure" "$repo/bench/measure.cc"
