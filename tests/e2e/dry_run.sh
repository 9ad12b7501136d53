#!/usr/bin/env bash
# --check on copies of the sample, of a generated installation, of broken ones and of one
# another run holds locked: every file's bytes and times the same afterwards and nothing
# created (the times of a directory aside: the check makes and removes one file in the base
# directory to learn whether it may); status 0 exactly when the real run that follows
# (answering Yes) completes.
# usage: dry_run.sh BIN_DIR MAKE_INSTALLATION
set -euo pipefail
bin=$1
make_installation=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; exit 1; }
state() {
  (cd "$1" && find . -type d -printf '%p %y\n' | sort &&
    find . ! -type d -printf '%p %y %s %T@ %C@\n' | sort &&
    find . -type f -exec sha256sum {} + | sort)
}

sample=${DORVA_FIXTURES_DIR:?}/install-sample/install
cases=(sample converted damaged no_ini generated missing_dir locked twins read_only_table)
for name in "${cases[@]}"; do
  dir=$work/$name
  case $name in
    generated)
      "$make_installation" "$dir" 500 >/dev/null
      rm -f "$dir/MEMOS.BIN"
      mkdir -p "$dir/INBOUND" "$dir/OUTBOUND"
      ;;
    no_ini) mkdir -p "$dir" ;;
    *)
      cp -r "$sample" "$dir"
      chmod -R u+w "$dir"
      ;;
  esac
  case $name in
    converted) printf 'BASEDIR=BASE\r\nIMPORTDIR=INBOUND\r\nEXTRACTDIR=OUTBOUND\r\nLASTUPDATE=DORVA96\r\n' >"$dir/READER.INI" ;;
    damaged) truncate -s 100 "$dir/BASE/TECH.DBF" ;;
    missing_dir) rm -rf "$dir/OUTBOUND" ;;
    locked) exec 9>"$dir/BASE/CONVERT.LCK" && flock -n 9 ;;  # another run at work
    twins) echo junk >"$dir/BASE/netmail.fpt" ;;
    read_only_table) chmod a-w "$dir/BASE/TECH.DBF" ;;  # DOS's read-only, even for root
  esac
  touch -d '2001-02-03 04:05:06' "$dir" "$dir"/* 2>/dev/null || true
  sleep 0.01
  before=$(state "$dir")
  checked=0
  report=$(cd "$dir" && "$bin/dorva-convert" --check </dev/null 9>&-) || checked=$?
  [[ $(state "$dir") == "$before" ]] || fail "$name: --check changed something: $report"
  [[ $checked -eq 0 || $checked -eq 2 ]] || fail "$name: --check ended with status $checked"
  [[ $(tail -n 1 <<<"$report") == "Verdict: a run would "* ]] || fail "$name: no verdict: $report"
  ran=0
  (cd "$dir" && "$bin/dorva-convert" --yes >/dev/null 2>&1 9>&-) || ran=$?
  if [[ $name == locked ]]; then
    exec 9>&-
    grep -q '^Another dorva-convert is working on this installation' <<<"$report" ||
      fail "locked: --check did not see the other run: $report"
  fi
  if [[ $checked -eq 0 && $ran -ne 0 || $checked -ne 0 && $ran -eq 0 ]]; then
    fail "$name: --check ended with $checked, the run with $ran: $report"
  fi
done
echo "--check changed nothing and agreed with the run on ${#cases[@]} installations"
