#!/usr/bin/env bash
# Error lines of the real converter end with the system's reason, each on a line of its own:
# READER.INI a directory, a message base whose memo file is missing, and a base directory on
# a read-only mount (in a private mount namespace, where the machine allows one). Each run
# gives one error line and leaves the files as they were.
# usage: error_reasons.sh BIN_DIR
set -euo pipefail
convert=$1/dorva-convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; printf '%s\n' "--- got:" "$2"; exit 1; }

sample() {
  cp -r "${DORVA_SHARED_DIR:?}/fixtures/install-sample/install" "$work/$1"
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
  [[ $(grep -c -e '^Halcyon Error' -e '^\*\*\*' <<<"$got") -eq 1 ]] || fail "$name: not one error line" "$got"
  after=$(sums "$kept")
  [[ $before == "$after" ]] || fail "$name: files changed" "$got"
}
runner=()

sample directory-ini
rm "$work/directory-ini/READER.INI"
mkdir "$work/directory-ini/READER.INI"
run directory-ini 1 '*** Open error of "READER.INI": Is a directory'

# The bases before TECH are converted; TECH is left as it was.
sample missing-memo
rm "$work/missing-memo/BASE/TECH.FPT"
run missing-memo 2 $'Converting "TECH.DBF" ... \nHalcyon Error 1107, SubCode 2, BASE\\TECH.FPT: No such file or directory' BASE/TECH.DBF

sample read-only
if unshare -rm true 2>/dev/null; then
  base=$work/read-only/BASE
  runner=(unshare -rm sh -c "mount --bind '$base' '$base' && mount -o remount,ro,bind '$base' && exec \"\$0\" \"\$@\"")
  run read-only 2 $'Converting "DORVA"...\nHalcyon Error 1107, SubCode 30, BASE\\DORVA.DBF: Read-only file system'
  runner=()
else
  echo "read-only base directory: skipped, no private mount namespace here"
fi
echo "error lines checked"
