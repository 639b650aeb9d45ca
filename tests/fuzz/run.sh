#!/usr/bin/env bash
# Runs every fuzz target of a CALSHIFT_FUZZ build for a bounded time, each
# on a copy of its seed corpus, and fails on the first finding (the
# fuzzer's exit status). Findings are left in the build directory.
#   tests/fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET] [WORKERS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"
seconds="${2:-60}"
workers="${3:-1}"

# The longest input each target is given: calendars and lines long enough
# to run out of text space; command tails a little longer than a name may be.
declare -A max_len=([conversion]=70000 [command_tail]=400 [line_input]=70000)

for target in conversion command_tail line_input; do
  work="$(mktemp -d)"
  cp "$here/corpus/$target/"* "$work/"
  echo "fuzzing $target for ${seconds}s"
  (cd "$build" && "$build/tests/fuzz/${target}_fuzz" "$work" -max_total_time="$seconds" \
     -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=4096 \
     -jobs="$workers" -workers="$workers" -print_final_stats=1 \
     -artifact_prefix="$build/${target}-")
  rm -rf "$work"
done
