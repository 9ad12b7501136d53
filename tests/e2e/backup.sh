#!/usr/bin/env bash
# --backup DIR on a copy of the sample: the old sets copied whole into DIR before anything
# changes, a link planted there never followed, and a backup that cannot be made (DIR
# already holds one) stopping the run with nothing changed.
# usage: backup.sh BIN_DIR
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; exit 1; }
cp -r "${DORVA_FIXTURES_DIR:?}/install-sample/install" "$work/run"
chmod -R u+w "$work/run"
original=$(cd "$work/run/BASE" && sha256sum DORVA.* NETMAIL.* TECH.* RUSSIAN.*)

mkdir -p "$work/kept/old"
echo precious >"$work/precious"
ln -s "$work/precious" "$work/kept/old/TECH.DBF"  # planted: removed, never written through
status=0
got=$(cd "$work/run" && "$bin/dorva-convert" --yes --backup "$work/kept/old") || status=$?
[[ $status -eq 0 ]] || fail "a run with a backup ended with status $status: $got"
[[ $got == *"Backed up 11 file(s) to $work/kept/old."* ]] || fail "no backup line: $got"
[[ $(cd "$work/kept/old" && sha256sum DORVA.* NETMAIL.* TECH.* RUSSIAN.*) == "$original" ]] ||
  fail "the backup differs from the old sets"
[[ ! -L $work/kept/old/TECH.DBF && $(cat "$work/precious") == precious ]] ||
  fail "the link planted in the backup directory was followed"

cp -r "$work/kept/old" "$work/kept/again"
after=$(cd "$work/run/BASE" && sha256sum *)
status=0
got=$(cd "$work/run" && "$bin/dorva-convert" --yes --backup="$work/kept/again") || status=$?
[[ $status -eq 2 ]] || fail "a backup into a used directory: status $status: $got"
[[ $got == *"Error: the backup cannot be made: $work/kept/again/DORVA.DBF: File exists; nothing was changed."* ]] ||
  fail "the refusal: $got"
[[ $(cd "$work/run/BASE" && sha256sum *) == "$after" ]] || fail "the refused run changed the tables"
echo "backup checked"
