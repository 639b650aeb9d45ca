#!/usr/bin/env bash
# Writes the expected outputs of calendars in tests/data from a built
# calshift, run the way the bundled-calendar test runs it:
#
#   tests/expect_data.sh build/calshift NAME...
#
# For each tests/data/NAME.ics it writes NAME.stdout (the console output,
# every address as XXXX:XXXX) and NAME.vcs (the output file, when the run
# leaves one) and prints the exit status for the test's table. The files
# only save typing: check every byte against the conversion rules before
# committing them.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 CALSHIFT NAME..." >&2; exit 2; }
bin=$(realpath "$1")
shift
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/data" && pwd)
for name in "$@"; do
  [ -f "$data/$name.ics" ] || { echo "no $data/$name.ics" >&2; exit 2; }
  dir=$(mktemp -d /tmp/calshift-e2e-XXXXXX)
  cp "$data/$name.ics" "$dir/in.ics"
  status=0
  (cd "$dir" && env -i PATH=/usr/bin:/bin LANG=C TERM=dumb "$bin" in.ics out.vcs \
    </dev/null >"$dir.stdout" 2>/dev/null) || status=$?
  LC_ALL=C sed 's/ an Adresse [0-9A-F]\{4\}:[0-9A-F]\{4\}/ an Adresse XXXX:XXXX/g' \
    "$dir.stdout" >"$data/$name.stdout"
  rm -f "$data/$name.vcs"
  if [ -f "$dir/out.vcs" ]; then cp "$dir/out.vcs" "$data/$name.vcs"; fi
  echo "$name: exit status $status, left: $(cd "$dir" && ls | tr '\n' ' ')"
  rm -rf "$dir" "$dir.stdout"
done
