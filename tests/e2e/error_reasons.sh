#!/usr/bin/env bash
# Error lines of the real converter end with the system's reason, each on a line of its own:
# READER.INI a directory, a message base whose memo file is missing, a base directory on a
# read-only mount (in a private mount namespace, where the machine allows one), an immutable
# table and base directory (where chattr may set the attribute), two files of one DOS name,
# and a table cut short. Each run gives one error line, says what mends it, and leaves the
# files as they were; once mended, the next run completes.
# usage: error_reasons.sh BIN_DIR
set -euo pipefail
convert=$1/dorva-convert
tool=$1/dorva-tool
work=$(mktemp -d)
trap 'chattr -R -i "$work" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "$1"; printf '%s\n' "--- got:" "$2"; exit 1; }

sample() {
  cp -r "${DORVA_FIXTURES_DIR:?}/install-sample/install" "$work/$1"
  chmod -R u+w "$work/$1"
}
sums() {
  if [[ -d $1 ]]; then (cd "$1" && find . -type f -exec sha256sum {} + | sort); else sha256sum <"$1"; fi
}
# run NAME STATUS ERROR-LINES [FILE]: the run in $work/NAME ends with STATUS, its output holds
# the ERROR-LINES one after the other and one error line in all, and FILE (every file when
# none is named) is as it was.
run() {
  local name=$1 want_status=$2 want=$3 kept=$work/$1/${4:-} before after got status=0
  before=$(sums "$kept")
  got=$(cd "$work/$name" && "${runner[@]}" "$convert" --yes </dev/null 2>&1) || status=$?
  [[ $status -eq $want_status ]] || fail "$name: exit status $status" "$got"
  [[ $got == *"$want"* ]] || fail "$name: the error lines differ" "$got"
  [[ $(grep -c -e '^Halcyon Error' -e '^\*\*\*' -e '^Error: ' <<<"$got") -eq 1 ]] || fail "$name: not one error line" "$got"
  after=$(sums "$kept")
  [[ $before == "$after" ]] || fail "$name: files changed" "$got"
}
runner=()
# run_completes NAME: the run in $work/NAME completes.
run_completes() {
  local got status=0
  got=$(cd "$work/$1" && "$convert" --yes </dev/null 2>&1) || status=$?
  [[ $status -eq 0 ]] || fail "$1: once mended, the run ended with status $status" "$got"
}

sample directory-ini
rm "$work/directory-ini/READER.INI"
mkdir "$work/directory-ini/READER.INI"
run directory-ini 1 '*** Open error of "READER.INI": Is a directory'

# What stops a run is found before its first change: nothing is converted.
sample missing-memo
rm "$work/missing-memo/BASE/TECH.FPT"
run missing-memo 2 'Halcyon Error 1107, SubCode 2, BASE\TECH.FPT: No such file or directory'

sample read-only
if unshare -rm true 2>/dev/null; then
  base=$work/read-only/BASE
  runner=(unshare -rm sh -c "mount --bind '$base' '$base' && mount -o remount,ro,bind '$base' && exec \"\$0\" \"\$@\"")
  run read-only 2 $'Halcyon Error 1108, SubCode 30, BASE: no file can be made there: Read-only file system\nStopped by the error above: no table was converted; the tables are as they were; BASE lies on a file system mounted read-only: convert a writable copy.'
  runner=()
else
  echo "read-only base directory: skipped, no private mount namespace here"
fi

sample immutable
if chattr +i "$work/immutable/BASE/TECH.DBF" 2>/dev/null; then
  run immutable 2 $'Halcyon Error 1107, SubCode 1, BASE\\TECH.DBF: Operation not permitted\nStopped by the error above: no table was converted; the tables are as they were; make BASE/TECH.DBF writable (an immutable file: chattr -i BASE/TECH.DBF), then run dorva-convert again.'
  chattr -i "$work/immutable/BASE/TECH.DBF"
  chattr +i "$work/immutable/BASE"
  run immutable 2 'Halcyon Error 1108, SubCode 1, BASE: no file can be made there: Operation not permitted'
  chattr -i "$work/immutable/BASE"
  run_completes immutable
else
  echo "immutable table and base directory: skipped, chattr +i is not permitted here"
fi

# Two files that are one DOS name: neither is read for the other.
sample twins
echo junk >"$work/twins/BASE/netmail.fpt"
run twins 2 $'Error: two files are one DOS name: BASE/NETMAIL.FPT and BASE/netmail.fpt; remove or rename one.\nNothing was changed.'
checked=0
got=$(cd "$work/twins" && "$convert" --check </dev/null 2>&1) || checked=$?
[[ $checked -eq 2 && $got == *'A run would fail: two files are one DOS name: BASE/NETMAIL.FPT and BASE/netmail.fpt; remove or rename one.'* ]] ||
  fail "twins: --check did not see them" "$got"
rm "$work/twins/BASE/netmail.fpt"
run_completes twins

# A table cut short is mended by dorva-tool repair, which the closing line names.
sample cut-short
truncate -s -200 "$work/cut-short/BASE/NETMAIL.DBF"
run cut-short 2 $'Halcyon Error 1120, SubCode 1, BASE\\NETMAIL.DBF: header says 12 records, the file holds 10\nStopped by the error above: no table was converted; the tables are as they were; mend it with dorva-tool repair BASE/NETMAIL.DBF, then run dorva-convert again.'
(cd "$work/cut-short" && "$tool" repair BASE/NETMAIL.DBF >/dev/null) || [[ $? -eq 1 ]] ||
  fail "cut-short: dorva-tool repair failed" ""
run_completes cut-short

# Standard output that cannot be written fails the run with status 2 and the system's
# reason: the help, the version, a check and a conversion, to /dev/full and, where a
# private mount namespace allows one, to a file on a full file system.
full_output() {  # NAME ARGS...: the converter's standard output to /dev/full
  local name=$1 got status=0
  shift
  got=$(cd "$work/$name" && "$convert" "$@" </dev/null 2>&1 >/dev/full) || status=$?
  [[ $status -eq 2 ]] || fail "$name $*: exit status $status with standard output full" "$got"
  [[ $got == *"dorva-convert: standard output could not be written: No space left on device"* ]] ||
    fail "$name $*: no line naming the full standard output" "$got"
}
sample full-output
full_output full-output --help
full_output full-output --version
full_output full-output --check
full_output full-output --yes
if unshare -rm true 2>/dev/null; then
  sample full-log
  mkdir "$work/tiny"
  status=0
  got=$(cd "$work/full-log" && unshare -rm sh -c "mount -t tmpfs -o size=4k tmpfs '$work/tiny' &&
        head -c 4096 /dev/zero >'$work/tiny/filler'; exec \"\$0\" --yes >'$work/tiny/log'" \
        "$convert" </dev/null 2>&1) || status=$?
  [[ $status -eq 2 && $got == *"standard output could not be written: No space left on device"* ]] ||
    fail "--yes to a file on a full file system: exit status $status" "$got"
else
  echo "standard output on a full file system: skipped, no private mount namespace here"
fi
echo "error lines checked"
