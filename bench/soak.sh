#!/usr/bin/env bash
# Soak: a very large calendar converts in flat memory, and a million events
# count exactly. Not part of CI (it writes gigabytes and takes a while).
#
#   bench/soak.sh
#
# 1. Converts a ~10 MB and a ~1 GB generated calendar and compares their
#    peak RSS: the large one may use at most SLACK_KIB (default 1024) more.
# 2. Converts a calendar of exactly 10^6 events and checks the summary
#    line: every count below 2^24 is exact in single precision.
# Big files are deleted as soon as they are used. Needs about 2.5 GB free
# in BENCH_TMPDIR (default /tmp); checks first.
#
# Environment: BIG (bytes, default 1000000000), SLACK_KIB, BENCH_TMPDIR,
# CALSHIFT_BIN (use this binary instead of building one).
set -euo pipefail

if ! /usr/bin/time -f %M -o /dev/null true 2>/dev/null; then
  echo "soak.sh: needs GNU time as /usr/bin/time (Debian: apt-get install time)" >&2
  exit 1
fi

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build-bench"
big=${BIG:-1000000000}
slack=${SLACK_KIB:-1024}
parent=${BENCH_TMPDIR:-/tmp}

need_kib=$(( big * 5 / 2 / 1024 ))
free_kib=$(df -Pk "$parent" | awk 'NR == 2 { print $4 }')
if (( free_kib < need_kib )); then
  echo "soak.sh: $parent has $free_kib KiB free, $need_kib KiB needed" >&2
  exit 1
fi

source "$repo/bench/build_tools.sh"

# A short directory name without a dot: the program judges the working
# directory as part of every full name.
work=$(mktemp -d "$parent/csXXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Prints "seconds peak_rss_kib" of one conversion of in.ics; fails unless
# it exits with 0.
convert() {
  rm -f out.vcs
  if ! /usr/bin/time -f '%e %M' -o time.txt "$calshift" in.ics out.vcs < /dev/null > /dev/null; then
    echo "soak.sh: conversion failed ($(head -n 1 time.txt))" >&2
    return 1
  fi
  cat time.txt
}

failed=0
declare -A peak
for size in 10000000 "$big"; do
  echo "Generating $size bytes ..." >&2
  "$tools/generate_calendar" "$size" > in.ics
  read -r wall rss <<< "$(convert)"
  echo "$(wc -c < in.ics) bytes in ${wall} s, peak RSS ${rss} KiB, output $(wc -c < out.vcs) bytes"
  peak[$size]=$rss
  rm -f in.ics out.vcs
done
if (( peak[$big] > peak[10000000] + slack )); then
  echo "FAIL: peak RSS grows with the input (${peak[10000000]} -> ${peak[$big]} KiB)"
  failed=1
else
  echo "ok: peak RSS flat (${peak[10000000]} -> ${peak[$big]} KiB)"
fi

events=1000000
echo "Writing $events events ..." >&2
{
  printf 'BEGIN:VCALENDAR\r\n'
  # yes ends by SIGPIPE once head has its lines.
  { yes $'BEGIN:VEVENT\r\nSUMMARY:Soak\r\nDTSTART:20080217T100000Z\r\nEND:VEVENT\r' || true; } |
    head -n $((events * 4))
  printf 'END:VCALENDAR\r\n'
} > in.ics
rm -f out.vcs
"$calshift" in.ics out.vcs > console.txt
# Four property lines per event and the calendar's opening line are
# counted and converted; the closing line is the last line, written as is.
expected=$(printf ' %d entries with %d lines ( %d  converted)' \
  "$events" $((events * 4 + 1)) $((events * 4 + 1)))
summary=$(tr -d '\r' < console.txt | grep 'entries with' || true)
if [[ "$summary" == "$expected" ]]; then
  echo "ok: $summary"
else
  echo "FAIL: summary \"$summary\", expected \"$expected\""
  failed=1
fi
if [[ $(grep -c $'^DTEND:20080217T100000Z\r$' out.vcs) != "$events" ]]; then
  echo "FAIL: not every event got its end date"
  failed=1
fi
rm -f in.ics out.vcs console.txt time.txt
exit $failed
