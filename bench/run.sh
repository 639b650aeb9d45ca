#!/usr/bin/env bash
# Throughput and peak memory of calshift on generated calendars, against
# yardsticks that read the same file, measured side by side.
#
#   bench/run.sh
#
# Needs cmake, c++ and cc, hyperfine (Debian package hyperfine), GNU time
# as /usr/bin/time (package time), and grep, awk, cat, cmp, df; checks
# first and names what is missing.
#
# Builds calshift in build-bench/ at the top of the repository as the
# README's Quick start does (no build type given), and three helpers: the
# calendar generator, a plain line count (bench/count_lines.c) and a pipe
# starter (bench/from_pipe.c). For each size it makes two calendars in a
# temporary directory:
#   long   the generator's default: long descriptions, alarms, parameters;
#          few of its bytes are kept;
#   short  short lines (about 35 bytes), most of them kept.
# It checks that the file and the pipe give the same output, then times
# with hyperfine, which runs each command directly (no shell):
#   file   calshift FILE out.vcs
#   lines  count_lines FILE: 64 KiB reads, memchr for CR, CR LF counted;
#          the least a program that reads every line must do
#   grep   grep -ciE '^(begin|end|summary|dtstart|dtend):' FILE, counting
#          the lines calshift keeps
#   pipe   cat FILE | calshift /dev/stdin out.vcs, started by from_pipe
#          without a shell
#   cat    cat FILE > /dev/null: reading the file and nothing else
# Standard input is /dev/null and standard output a pipe that hyperfine
# reads (grep stops at its first match when it writes to /dev/null), cat's
# excepted. hyperfine runs all runs of one command before the next, so a
# slow spell of the machine would fall on one command: instead each of
# RUNS rounds calls hyperfine once with every command, one warm-up and one
# timed run each, in an order that turns by one each round; the medians
# over the rounds are compared. Peak RSS comes from /usr/bin/time, one
# more run of the file and of the pipe per round, outside the timing.
#
# Columns: "x lines" is calshift's median over the line count's, "x grep"
# over grep's; "x file" the pipe's over the file's. "spread" is grep's
# slowest run over its fastest: how steady the machine was for the row.
#
# Environment: RUNS (rounds, default 5), SIZES (bytes, default
# "1000000 10000000 100000000 1000000000"), KINDS (default "long short"),
# BENCH_TMPDIR (parent of the temporary directory, default /tmp; keep it
# short, the program refuses full names beyond 129 bytes), CALSHIFT_BIN
# (time this binary instead of building one).
set -euo pipefail

missing=()
for tool in cmake c++ cc hyperfine grep awk cat cmp df; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ! /usr/bin/time -f %M -o /dev/null true 2>/dev/null; then
  missing+=("/usr/bin/time (GNU time)")
fi
if ((${#missing[@]} > 0)); then
  echo "run.sh: missing: ${missing[*]} (Debian: apt-get install cmake g++ hyperfine time)" >&2
  exit 1
fi

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build-bench"
runs=${RUNS:-5}
sizes=${SIZES:-"1000000 10000000 100000000 1000000000"}
kinds=${KINDS:-"long short"}

source "$repo/bench/build_tools.sh"

# A short directory name without a dot: the program judges the working
# directory as part of every full name.
work=$(mktemp -d "${BENCH_TMPDIR:-/tmp}/cbXXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

largest=0
for size in $sizes; do ((size > largest)) && largest=$size; done
# The input, two outputs and some slack.
needed_kib=$((largest * 3 / 1024 + 65536))
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if ((free_kib < needed_kib)); then
  echo "run.sh: $work has $free_kib KiB free, $needed_kib needed for SIZES=\"$sizes\"" >&2
  exit 1
fi

# The timed commands, as name and command line (hyperfine splits the line
# as a shell would, without starting one).
names=(file lines grep pipe)
commands=(
  "'$calshift' in.ics out.vcs"
  "'$tools/count_lines' in.ics"
  "grep -ciE '^(begin|end|summary|dtstart|dtend):' in.ics"
  "'$tools/from_pipe' in.ics '$calshift' /dev/stdin out.vcs"
)

# One round: every command once after a warm-up, starting with command
# number $1; appends each time to times.NAME.
round() {
  local first=$1 args=() k j
  for ((k = 0; k < ${#names[@]}; k++)); do
    j=$(((first + k) % ${#names[@]}))
    args+=(-n "${names[j]}" "${commands[j]}")
  done
  hyperfine -N --style none --warmup 1 --runs 1 --output=pipe --prepare 'rm -f out.vcs' \
    --export-csv round.csv "${args[@]}" >/dev/null
  hyperfine -N --style none --warmup 1 --runs 1 --output=null \
    --export-csv round-cat.csv -n cat "cat in.ics" >/dev/null
  # command,mean,stddev,median,...: one run, so the mean is its time.
  awk -F, 'FNR > 1 { print $2 >> ("times." $1) }' round.csv round-cat.csv
}

# Peak RSS in KiB of one run from the file ($1 = file) or the pipe.
rss_once() {
  rm -f out.vcs
  if [[ "$1" == file ]]; then
    /usr/bin/time -f %M -o rss.txt "$calshift" in.ics out.vcs < /dev/null | cat > /dev/null
  else
    "$tools/from_pipe" in.ics /usr/bin/time -f %M -o rss.txt "$calshift" /dev/stdin out.vcs |
      cat > /dev/null
  fi
  cat rss.txt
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
    rm -f out.vcs
    "$calshift" in.ics out.vcs < /dev/null > console.txt
    mv out.vcs file.vcs
    "$tools/from_pipe" in.ics "$calshift" /dev/stdin out.vcs > console.txt
    if ! cmp -s file.vcs out.vcs; then
      echo "run.sh: the pipe's output differs from the file's" >&2
      exit 1
    fi
    kept=$(wc -c < file.vcs)
    rm -f times.* file.vcs
    peak_file=0 peak_pipe=0
    echo "Timing, $runs rounds ..." >&2
    for ((i = 0; i < runs; i++)); do
      round "$i"
      rss=$(rss_once file)
      ((rss > peak_file)) && peak_file=$rss
      rss=$(rss_once pipe)
      ((rss > peak_pipe)) && peak_pipe=$rss
    done
    for what in file lines grep pipe cat; do
      declare "${what}_s=$(median < "times.$what")"
    done
    grep_spread=$(spread < times.grep)
    row=$(awk -v k="$kind" -v b="$bytes" -v o="$kept" -v f="$file_s" -v l="$lines_s" \
      -v g="$grep_s" -v p="$pipe_s" -v c="$cat_s" -v rf="$peak_file" -v rp="$peak_pipe" \
      -v gs="$grep_spread" 'BEGIN {
        printf "%-5s  %11d  %4.0f%%  %9.2f  %7.1f  %7.2f  %8.2f  %6.2f  %8.2f  %6.2f  %8.2f  %8.2f  %6.2f  %7d  %8d",
          k, b, 100 * o / b, 1e3 * f, b / 1e6 / f, f / l, 1e3 * l, f / g, 1e3 * g, gs, 1e3 * c,
          1e3 * p, p / f, rf, rp }')
    rows+=("$row")
    rm -f in.ics out.vcs
  done
done

printf '\n%-5s  %11s  %5s  %9s  %7s  %7s  %8s  %6s  %8s  %6s  %8s  %8s  %6s  %7s  %8s\n' \
  kind "input bytes" kept "file ms" "MB/s" "x lines" "lines ms" "x grep" "grep ms" spread \
  "cat ms" "pipe ms" "x file" "RSS KiB" "pipe RSS"
for row in "${rows[@]}"; do echo "$row"; done
echo "(medians of $runs rounds, each running every command once after a warm-up;"
echo " MB/s = 10^6 input bytes per second of the file's time; lines = the plain line"
echo " count; cat = cat FILE > /dev/null; pipe = cat FILE | calshift /dev/stdin, and"
echo " x file its time over the file's; spread = grep's slowest run over its fastest:"
echo " the further above 1, the less steady the machine was during that row)"
