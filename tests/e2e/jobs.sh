#!/usr/bin/env bash
# The converter with its texts compressed on several threads ends exactly as with --jobs 1:
# the same files, the same output and the same exit status, over the sample installation and
# generated ones, and for runs stopped by SIGINT at a chosen write (strace's injection).
# usage: jobs.sh BIN_DIR MAKE_INSTALLATION
set -euo pipefail
bin=$1
make_installation=$2
fixtures=${DORVA_FIXTURES_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run SOURCE NAME COMMAND...: runs COMMAND in a fresh copy of SOURCE, answering Enter; writes
# its output, exit status and the files of its base directory to $work/NAME.out.
run() {
  local source=$1 name=$2
  shift 2
  rm -rf "$work/$name"
  cp -r "$source" "$work/$name"
  chmod -R u+w "$work/$name"
  local status=0
  (cd "$work/$name" && printf '\r' | "$@" >"$work/$name.out" 2>&1) || status=$?
  echo "exit status $status" >>"$work/$name.out"
  (cd "$work/$name/BASE" && for f in *; do printf '%s %s\n' "$f" "$(sha256sum <"$f")"; done) \
    >>"$work/$name.out"
  rm -rf "${work:?}/$name"
}

same() {
  if ! cmp -s "$work/$1.out" "$work/$2.out"; then
    echo "$2 differs from $1:"
    diff "$work/$1.out" "$work/$2.out" | head -20
    exit 1
  fi
}

"$make_installation" "$work/generated" 3000 3 >/dev/null
rm "$work/generated/MEMOS.BIN"
checked=0
for source in "$fixtures/install-sample/install" "$work/generated"; do
  run "$source" one "$bin/dorva-convert" --jobs 1
  grep -q '^All Done\.' "$work/one.out" || { echo "$source: the run did not complete"; exit 1; }
  for jobs in "--jobs 2" "--jobs=4" "-j16" ""; do
    # shellcheck disable=SC2086  # the option and its value are two words, or none
    run "$source" many "$bin/dorva-convert" $jobs
    same one many
    checked=$((checked + 1))
  done
done

# SIGINT at the nth write: the writes are those of --jobs 1, in the same order, so the run
# stops at the same point, with the same closing line and the same files left.
source=$work/generated
rm -rf "$work/traced"
cp -r "$source" "$work/traced"
(cd "$work/traced" && printf '\r' | strace -f -o "$work/trace" -e trace=pwrite64 \
  "$bin/dorva-convert" --jobs 1 >/dev/null)
writes=$(grep -c 'pwrite64(' "$work/trace")
rm -rf "$work/traced"
stops=0
for ((n = 1; n <= writes; n += writes / 12 + 1)); do
  for jobs in 1 4; do
    run "$source" "stopped$jobs" strace -f -o /dev/null -e trace=pwrite64 \
      -e inject=pwrite64:signal=INT:when="$n" "$bin/dorva-convert" --jobs "$jobs"
  done
  same stopped1 stopped4
  if grep -q '^exit status 130$' "$work/stopped1.out"; then stops=$((stops + 1)); fi
done
# A signal after the last check for one lets the run complete; most stop it.
if ((stops < 6)); then
  echo "only $stops of the runs given SIGINT stopped"
  exit 1
fi
echo "$checked runs on several threads as on one; $stops runs stopped at a write alike"
