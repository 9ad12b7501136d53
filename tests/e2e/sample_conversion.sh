#!/usr/bin/env bash
# Converts a scratch copy of the sample installation in plain mode with one Enter, then checks
# the console lines, the exit status and every table through independent readers.
# usage: sample_conversion.sh BIN_DIR
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
fixture=${DORVA_FIXTURES_DIR:?}/install-sample
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$fixture/install/." "$scratch"
chmod -R u+w "$scratch"
today=$(date +%Y%m%d)

status=0
# In the locale the expected lines are written for, whatever the caller's.
(cd "$scratch" && printf '\r' | LC_ALL=C.UTF-8 "$bin/dorva-convert" >"$scratch.out" 2>"$scratch.err") ||
  status=$?
trap 'rm -rf "$scratch" "$scratch.out" "$scratch.err"' EXIT
[[ $status -eq 0 ]] || { echo "exit status $status"; cat "$scratch.out" "$scratch.err"; exit 1; }

# The expected lines must come in this order; other lines may come between.
grep -v '^#' "$fixture/expected/output.txt" | sed -n '1,/^$/p' | sed '/^$/d' >"$scratch.want"
trap 'rm -rf "$scratch" "$scratch.out" "$scratch.err" "$scratch.want"' EXIT
/usr/bin/python3 - "$scratch.want" "$scratch.out" <<'PY'
import sys
want = open(sys.argv[1], encoding='utf-8').read().splitlines()
got = open(sys.argv[2], encoding='utf-8').read().splitlines()
i = 0
for line in got:
    if i < len(want) and line == want[i]:
        i += 1
if i < len(want):
    print('missing console line:', repr(want[i]))
    print('\n'.join(got))
    sys.exit(1)
if ' Create BASE\\$$$$$$$$? ' not in got:
    print('the question for the temporary table was not shown as asked')
    sys.exit(1)
PY
/usr/bin/python3 "$here/check_conversion.py" "$scratch/BASE" "$fixture/expected" "$today" \
  "$fixture/install/BASE"
for table in DORVA NETMAIL TECH RUSSIAN; do
  "$bin/dorva-tool" check "$scratch/BASE/$table.DBF" >/dev/null
done
echo "sample conversion checked"
