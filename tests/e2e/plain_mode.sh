#!/usr/bin/env bash
# The converter without a terminal: the exact lines of a refusal, of a missing READER.INI,
# and of an unattended run that declines the question and changes nothing.
# usage: plain_mode.sh BIN_DIR
set -euo pipefail
convert=$1/dorva-convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
banner=$'------------ DORVA DataBase Converter --------------------\nConverts All Old DORVA-95 DataBases to New DORVA-96 Format\nWritten by the DORVA authors, December 1996\n'
fail() { echo "$1"; printf '%s\n' "--- got:" "$2"; exit 1; }

mkdir -p "$work/done/BASE" "$work/done/IN" "$work/done/OUT"
printf 'BASEDIR=BASE\r\nIMPORTDIR=IN\r\nEXTRACTDIR=OUT\r\nLASTUPDATE=Dorva96\r\n' >"$work/done/READER.INI"
status=0
got=$(cd "$work/done" && "$convert" </dev/null) || status=$?
[[ $status -eq 0 ]] || fail "refusal: exit status $status" "$got"
[[ $got == "$banner"$'\nError: DORVA Databases allready converted to DORVA-96 format!' ]] ||
  fail "refusal: lines differ" "$got"

mkdir -p "$work/none"
status=0
got=$(cd "$work/none" && "$convert" </dev/null) || status=$?
[[ $status -eq 1 ]] || fail "missing READER.INI: exit status $status" "$got"
[[ $got == "$banner"$'\n\n*** File READER.INI not found!' ]] || fail "missing READER.INI: lines differ" "$got"

cp -r "${DORVA_SHARED_DIR:?}/fixtures/install-sample/install" "$work/sample"
chmod -R u+w "$work/sample"
before=$(cd "$work/sample" && find . -type f -exec sha256sum {} + | sort)
status=0
got=$(cd "$work/sample" && "$convert" </dev/null) || status=$?
[[ $status -eq 1 ]] || fail "unattended: exit status $status" "$got"
[[ $got == *$'Esc\nSorry, can\'t work without "BASE\\$$$$$$$$"...\nOk'* ]] ||
  fail "unattended: the declined question is not shown" "$got"
after=$(cd "$work/sample" && find . -type f -exec sha256sum {} + | sort)
[[ $before == "$after" ]] || fail "unattended: files changed" "$got"
echo "plain mode checked"
