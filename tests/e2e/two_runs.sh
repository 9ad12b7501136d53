#!/usr/bin/env bash
# Two converters on one generated installation: the first holds it (waiting at its first
# question), the second, unattended, refuses at once with status 1 and changes nothing; the
# first then converts, and the result is that of a single run, every tag checked.
# usage: two_runs.sh BIN_DIR MAKE_INSTALLATION
set -euo pipefail
bin=$1
make_installation=$2
work=$(mktemp -d)
first_pid=
cleanup() {
  [[ -n $first_pid ]] && kill "$first_pid" 2>/dev/null
  exec 3>&- 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$1"; exit 1; }
listing() { (cd "$1/BASE" && for f in *; do printf '%s %s\n' "$f" "$(sha256sum <"$f")"; done); }

"$make_installation" "$work/made" 3000 >/dev/null
rm -f "$work/made/MEMOS.BIN"
mkdir -p "$work/made/INBOUND" "$work/made/OUTBOUND"
cp -r "$work/made" "$work/single"
cp -r "$work/made" "$work/twice"
(cd "$work/single" && "$bin/dorva-convert" --yes >/dev/null)
listing "$work/single" >"$work/single.list"

mkfifo "$work/answers"
(cd "$work/twice" && exec "$bin/dorva-convert" <"$work/answers" >"$work/first.out") &
first_pid=$!
exec 3>"$work/answers"
for _ in $(seq 300); do
  grep -q 'Create BASE' "$work/first.out" 2>/dev/null && break
  sleep 0.1
done
grep -q 'Create BASE' "$work/first.out" || fail "the first run never asked its question"
before=$(listing "$work/twice")

status=0
second=$(cd "$work/twice" && "$bin/dorva-convert" --yes) || status=$?
[[ $status -eq 1 ]] || fail "the second run ended with status $status: $second"
[[ $(tail -n 1 <<<"$second") == 'Another dorva-convert is working on this installation (it holds BASE\CONVERT.LCK); nothing was changed. Run again once it has ended.' ]] ||
  fail "the second run's last line: $second"
[[ $(listing "$work/twice") == "$before" ]] || fail "the second run changed the installation"

echo y >&3
exec 3>&-
status=0
wait "$first_pid" || status=$?
first_pid=
[[ $status -eq 0 ]] || fail "the first run ended with status $status"
listing "$work/twice" | cmp -s - "$work/single.list" ||
  fail "the result differs from a single run's: $(listing "$work/twice" | diff - "$work/single.list")"
for table in "$work"/twice/BASE/*.DBF; do
  "$bin/dorva-tool" check "$table" >/dev/null || fail "dorva-tool check $table"
done
echo "two runs at once: one converted, the other refused"
