#!/usr/bin/env bash
# Kills the real converter with SIGKILL at its Nth rename, unlink, fsync, truncate or write
# (strace's fault injection), checks that every table, memo and index file left under its
# name is the original or the converted one (never changed in place), runs it again, and
# checks that every table then ends exactly as after an uninterrupted run.
# usage: kill_points.sh BIN_DIR [OPTION]...  (the options are the converter's)
set -euo pipefail
bin=$1
shift
options=("$@")
source "$(dirname "${BASH_SOURCE[0]}")/sample_copy.sh"
convert() { (cd "$work/run" && printf '\r' | "$@" "$bin/dorva-convert" "${options[@]}" >/dev/null 2>&1); }

fresh
listing >"$work/original"
convert
listing >"$work/reference"

fresh
(cd "$work/run" && printf '\r' | strace -f -o "$work/trace" \
  -e trace=renameat2,unlink,fsync,ftruncate,pwrite64 "$bin/dorva-convert" "${options[@]}" >/dev/null)

points=0
for call in renameat2 unlink fsync ftruncate pwrite64; do
  count=$(grep -c "^[0-9]* *$call(" "$work/trace" || true)
  step=$(( count > 24 ? count / 24 : 1 ))
  for ((n = 1; n <= count; n += step)); do
    fresh
    convert strace -f -o /dev/null -e trace="$call" -e inject="$call":signal=KILL:when="$n" || true
    while read -r file; do
      grep -q "^${file%% *} " "$work/original" || continue  # not one of the user's files
      if ! grep -qxF "$file" "$work/original" "$work/reference"; then
        echo "killed at $call #$n: ${file%% *} was changed in place"
        exit 1
      fi
    done < <(listing | grep -E '^[^ ]*\.(DBF|FPT|CDX) ')
    status=0
    convert || status=$?
    if [[ $status -ne 0 ]]; then
      echo "killed at $call #$n: the next run ended with status $status"
      exit 1
    fi
    if ! listing | cmp -s - "$work/reference"; then
      echo "killed at $call #$n: the tables differ from an uninterrupted run"
      listing | diff - "$work/reference" || true
      exit 1
    fi
    points=$((points + 1))
  done
done
echo "$points kill points: every re-run ended as an uninterrupted run"
