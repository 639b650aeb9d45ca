#!/usr/bin/env bash
# calshift on a terminal that answers the cursor question, against the same
# run with its standard output in a file.
#
#   bench/terminal.sh
#
# Needs tmux (Debian package tmux) besides what bench/run.sh needs. Builds
# as bench/run.sh does, generates one calendar (KIND, default long; SIZE,
# default 100000000 bytes) and runs hyperfine twice inside a detached tmux
# window of 80 x 25: once with the program's output on that terminal
# (--output=inherit), once with it in a file. Each of RUNS rounds (default
# 7) times both once after a warm-up, in turn; the medians are compared.
set -euo pipefail

for tool in cmake c++ cc hyperfine tmux; do
  command -v "$tool" >/dev/null || { echo "terminal.sh: missing: $tool" >&2; exit 1; }
done

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build-bench"
runs=${RUNS:-7}
size=${SIZE:-100000000}
kind=${KIND:-long}
source "$repo/bench/build_tools.sh"

work=$(mktemp -d "${BENCH_TMPDIR:-/tmp}/ctXXXXXX")
session="calshift-bench-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
if [[ "$kind" == short ]]; then
  "$tools/generate_calendar" --short "$size" > in.ics
else
  "$tools/generate_calendar" "$size" > in.ics
fi

# One round on the terminal: both ways once, after a warm-up each.
cat > round.sh <<EOF
#!/usr/bin/env bash
cd '$work'
hyperfine -N --style none --warmup 1 --runs 1 --prepare 'rm -f out.vcs' --output=inherit \
  --export-csv screen.csv '$calshift in.ics out.vcs' </dev/null
hyperfine -N --style none --warmup 1 --runs 1 --prepare 'rm -f out.vcs' --output=./console.txt \
  --export-csv file.csv '$calshift in.ics out.vcs' </dev/null
touch done
EOF
chmod +x round.sh
tmux new-session -d -s "$session" -x 80 -y 25
for ((i = 0; i < runs; i++)); do
  rm -f done
  tmux send-keys -t "$session" "clear; ./round.sh" Enter
  # Bounded: a round of two timed runs and two warm-ups.
  for ((tick = 0; tick < 600; tick++)); do
    [[ -e done ]] && break
    sleep 0.2
  done
  if [[ ! -e done ]]; then
    echo "terminal.sh: round $i did not finish within 120 s" >&2
    exit 1
  fi
  awk -F, 'NR == 2 { print $2 }' screen.csv >> times.screen
  awk -F, 'NR == 2 { print $2 }' file.csv >> times.file
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
screen=$(median < times.screen)
file=$(median < times.file)
awk -v k="$kind" -v b="$(wc -c < in.ics)" -v s="$screen" -v f="$file" -v r="$runs" 'BEGIN {
  printf "%s, %d bytes: terminal %.2f ms, file %.2f ms, terminal / file %.2f (medians of %d rounds)\n",
    k, b, 1e3 * s, 1e3 * f, s / f, r }'
