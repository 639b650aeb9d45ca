#!/usr/bin/env bash
# Throughput and peak memory of calshift on generated calendars, against
# counting the lines it keeps with grep, measured side by side.
#
#   bench/run.sh
#
# Builds calshift (Release, in build-bench/ at the top of the repository),
# the calendar generator and the measuring helper. For each size it makes
# two calendars in a temporary directory:
#   long   the generator's default: long descriptions, alarms, parameters;
#          few of its bytes are kept;
#   short  short lines (about 35 bytes), most of them kept.
# Each file is then converted and counted RUNS times, the runs interleaved
# (calshift from the file, the yardstick, calshift from a pipe), and the
# medians are reported:
#   yardstick  grep -ciE '^(begin|end|summary|dtstart|dtend):' FILE | cat
#   file       calshift FILE out.vcs (standard output to a pipe, read away)
#   pipe       cat FILE | calshift /dev/stdin out.vcs (started without a shell)
#   cat        cat FILE | wc -c: the pipe alone, as the pipe run is started
# "x grep" is the median time over the yardstick's median; "x file" the
# pipe's over the file's, and "cat x f" the pipe alone's over the file's:
# a pipe run cannot take less than the pipe alone. RSS is the largest of all runs. "spread" is the
# yardstick's slowest run over its fastest, to show how steady the machine
# was while a row was measured.
#
# Environment: RUNS (runs per file, default 5), SIZES (bytes, default
# "1000000 10000000 100000000 1000000000"), KINDS (default "long short"),
# BENCH_TMPDIR (parent of the temporary directory, default /tmp; keep it
# short, the program refuses full names beyond 129 bytes), CALSHIFT_BIN
# (time this binary instead of building one).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build-bench"
runs=${RUNS:-5}
sizes=${SIZES:-"1000000 10000000 100000000 1000000000"}
kinds=${KINDS:-"long short"}

source "$repo/bench/build_tools.sh"
measure="$tools/measure"

# A short directory name without a dot: the program judges the working
# directory as part of every full name.
work=$(mktemp -d "${BENCH_TMPDIR:-/tmp}/cbXXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

largest=0
for size in $sizes; do ((size > largest)) && largest=$size; done
# The input, its output and some slack.
needed_kib=$((largest * 2 / 1024 + 65536))
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if ((free_kib < needed_kib)); then
  echo "run.sh: $work has $free_kib KiB free, $needed_kib needed for SIZES=\"$sizes\"" >&2
  exit 1
fi

# One run of `what` (file, grep, pipe or cat); prints "seconds rss_kib".
run_once() {
  local line wall rss status
  case "$1" in
    file)
      rm -f out.vcs
      line=$("$measure" --stdout=pipe -- "$calshift" in.ics out.vcs) || return 1 ;;
    pipe)
      rm -f out.vcs
      line=$("$measure" --stdout=pipe --stdin-cat=in.ics -- "$calshift" /dev/stdin out.vcs) ||
        return 1 ;;
    cat)
      line=$("$measure" --stdout=pipe --stdin-cat=in.ics -- wc -c) || return 1 ;;
    grep)
      # grep writes to a pipe: with /dev/null as its output it would stop
      # at the first match.
      line=$("$measure" --stdout=pipe -- \
        grep -ciE '^(begin|end|summary|dtstart|dtend):' in.ics) || return 1 ;;
  esac
  read -r wall rss status <<< "$line"
  if [[ "$status" != 0 ]] || [[ "$1" != grep && "$1" != cat && ! -s out.vcs ]]; then
    echo "run.sh: $1 run failed (exit status $status)" >&2
    return 1
  fi
  echo "$wall $rss"
}

# The slowest of the times over the fastest.
spread() { sort -g | awk 'NR == 1 { low = $1 } { high = $1 } END { print high / low }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rows=()
for kind in $kinds; do
  for size in $sizes; do
    echo "Generating a $kind calendar of $size bytes ..." >&2
    if [[ "$kind" == short ]]; then
      "$tools/generate_calendar" --short "$size" > in.ics
    else
      "$tools/generate_calendar" "$size" > in.ics
    fi
    bytes=$(wc -c < in.ics)
    : > times.file; : > times.grep; : > times.pipe; : > times.cat
    peak_file=0 peak_pipe=0
    echo "Timing, $runs interleaved runs ..." >&2
    for ((i = 0; i < runs; i++)); do
      for what in file grep pipe cat; do
        read -r wall rss <<< "$(run_once "$what")" || exit 1
        echo "$wall" >> "times.$what"
        [[ "$what" == file ]] && ((rss > peak_file)) && peak_file=$rss
        [[ "$what" == pipe ]] && ((rss > peak_pipe)) && peak_pipe=$rss
      done
    done
    file_s=$(median < times.file)
    grep_s=$(median < times.grep)
    pipe_s=$(median < times.pipe)
    cat_s=$(median < times.cat)
    grep_spread=$(spread < times.grep)
    kept=$(wc -c < out.vcs)
    row=$(awk -v k="$kind" -v b="$bytes" -v o="$kept" -v f="$file_s" -v g="$grep_s" \
      -v p="$pipe_s" -v c="$cat_s" -v rf="$peak_file" -v rp="$peak_pipe" -v gs="$grep_spread" 'BEGIN {
        printf "%-5s  %11d  %4.0f%%  %9.4f  %8.1f  %6.2f  %9.4f  %6.2f  %6.2f  %6.2f  %7.2f  %8d  %8d",
          k, b, 100 * o / b, f, b / 1e6 / f, f / g, g, gs, p / g, p / f, c / f, rf, rp }')
    rows+=("$row")
    rm -f in.ics out.vcs
  done
done

printf '\n%-5s  %11s  %5s  %9s  %8s  %6s  %9s  %6s  %6s  %6s  %7s  %8s  %8s\n' kind "input bytes" kept \
  "file s" "MB/s" "x grep" "grep s" "spread" "pipe" "x file" "cat x f" "RSS KiB" "pipe RSS"
for row in "${rows[@]}"; do echo "$row"; done
echo "(medians of $runs interleaved runs; MB/s = 10^6 input bytes per second of wall time;"
echo " pipe = cat FILE | calshift /dev/stdin, as a multiple of grep and of the file's time;"
echo " cat x f = cat FILE | wc -c, the pipe alone, as a multiple of the file's time;"
echo " spread = grep's slowest run over its fastest: the further above 1 it is, the less"
echo " steady the machine was during that row, and the less its ratios say about the program)"
