#!/usr/bin/env bash
# Throughput and peak memory of calshift on generated calendars.
#
#   bench/run.sh
#
# Builds calshift (Release, in build-bench/ at the top of the repository),
# the calendar generator and the measuring helper, generates a ~1 MB and a
# ~100 MB calendar in a temporary directory, converts each several times and
# prints the best throughput and the peak RSS, next to a grep over the same
# file as a yardstick for reading it at all.
#
# Environment: RUNS (runs per size, default 5), SIZES (bytes, default
# "1000000 100000000"), BENCH_TMPDIR (parent of the temporary directory,
# default /tmp; keep it short, the program refuses full names beyond 129
# bytes), CALSHIFT_BIN (time this binary instead of building one).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build-bench"
runs=${RUNS:-5}
sizes=${SIZES:-"1000000 100000000"}
jobs=$(nproc 2>/dev/null || echo 4)

if [[ -n "${CALSHIFT_BIN:-}" ]]; then
  calshift=$(realpath "$CALSHIFT_BIN")
else
  echo "Building calshift (Release) in $build ..." >&2
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  calshift="$build/calshift"
fi
if [[ ! -x "$calshift" ]]; then
  echo "run.sh: $calshift was not built" >&2
  exit 1
fi

tools="$build/bench-tools"
mkdir -p "$tools"
c++ -O2 -std=c++20 -Wall -Wextra -o "$tools/generate_calendar" "$repo/bench/generate_calendar.cc"
c++ -O2 -std=c++20 -Wall -Wextra -o "$tools/measure" "$repo/bench/measure.cc"
measure="$tools/measure"

# A short directory name without a dot: the program judges the working
# directory as part of every full name.
work=$(mktemp -d "${BENCH_TMPDIR:-/tmp}/cbXXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Prints "best_seconds peak_rss_kib" over $runs runs of the given command;
# fails when a run does not exit with status 0.
best_of() {
  local best="" peak=0 line wall rss status
  for ((i = 0; i < runs; i++)); do
    if [[ "$1" == calshift ]]; then
      rm -f out.vcs
      line=$("$measure" --stdout=null -- "$calshift" in.ics out.vcs) || return 1
    else
      # grep writes to a pipe: with /dev/null as its output it would stop
      # at the first match.
      line=$("$measure" --stdout=pipe -- \
        grep -ciE '^(begin|end|summary|dtstart|dtend):' in.ics) || return 1
    fi
    read -r wall rss status <<< "$line"
    if [[ "$status" != 0 ]] || [[ "$1" == calshift && ! -s out.vcs ]]; then
      echo "run.sh: $1 failed (exit status $status)" >&2
      return 1
    fi
    if [[ -z "$best" ]] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$wall
    fi
    ((rss > peak)) && peak=$rss
  done
  echo "$best $peak"
}

rows=()
for size in $sizes; do
  echo "Generating $size bytes ..." >&2
  "$tools/generate_calendar" "$size" > in.ics
  bytes=$(wc -c < in.ics)
  for tool in calshift grep; do
    echo "Timing $tool, $runs runs ..." >&2
    result=$(best_of "$tool") || exit 1
    read -r best peak <<< "$result"
    rate=$(awk -v b="$bytes" -v s="$best" 'BEGIN { printf "%.1f", (s > 0) ? b / 1e6 / s : 0 }')
    rows+=("$(printf '%12s  %-8s  %4s  %10.3f  %9s  %13s' "$bytes" "$tool" "$runs" "$best" "$rate" "$peak")")
  done
  if [[ -f out.vcs ]]; then
    echo "  output of the last run: $(wc -c < out.vcs) bytes" >&2
  fi
  rm -f in.ics out.vcs
done

printf '\n%12s  %-8s  %4s  %10s  %9s  %13s\n' "input bytes" "command" "runs" "best s" "MB/s" "peak RSS KiB"
for row in "${rows[@]}"; do echo "$row"; done
echo "(MB/s = 10^6 input bytes per second of wall time, best run; RSS = largest of all runs)"
