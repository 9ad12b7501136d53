#!/usr/bin/env bash
# --log FILE: two runs of the sample installation append to one log, each run's lines as the
# console showed them between its stamped first and last lines; a log named by a link that
# points nowhere stops the run before anything is touched.
# usage: run_log.sh BIN_DIR
set -euo pipefail
convert=$1/dorva-convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "run log: $1"; cat "$work/run.log" 2>/dev/null || true; exit 1; }
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}'

cp -r "${DORVA_FIXTURES_DIR:?}/install-sample/install" "$work/sample"
chmod -R u+w "$work/sample"
for run in 1 2; do
  (cd "$work/sample" && printf '\r' | "$convert" --log ../run.log >"$work/out.$run") ||
    fail "run $run: exit status $?"
done
grep -q '^Summary: tables converted 4, messages copied 27, ' "$work/out.1" || fail "no summary"
# The log is both runs, each framed by its stamped lines around exactly what the console got.
{
  for run in 1 2; do
    echo "--- dorva-convert run started STAMP"
    cat "$work/out.$run"
    echo "--- run ended STAMP, exit status 0"
  done
} >"$work/want"
sed -E "s/$stamp/STAMP/" "$work/run.log" >"$work/got"
cmp -s "$work/want" "$work/got" || { diff "$work/want" "$work/got"; fail "log differs"; }

ln -s "$work/planted.log" "$work/sample/dangling.log"
before=$(cd "$work/sample" && find . -exec stat -c '%n %s %Y' {} + | sort)
status=0
(cd "$work/sample" && "$convert" --log dangling.log </dev/null >"$work/out.3" 2>"$work/err.3") ||
  status=$?
[[ $status -eq 1 ]] || fail "dangling link: exit status $status"
[[ $(cat "$work/err.3") == "dorva-convert: cannot open the log 'dangling.log': not writing through a symbolic link that points nowhere" ]] ||
  fail "dangling link: $(cat "$work/err.3")"
[[ ! -s $work/out.3 && ! -e $work/planted.log ]] || fail "dangling link: the run went on"
after=$(cd "$work/sample" && find . -exec stat -c '%n %s %Y' {} + | sort)
[[ $before == "$after" ]] || fail "dangling link: files changed"
echo "run log checked"
