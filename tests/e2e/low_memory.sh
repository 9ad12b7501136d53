#!/usr/bin/env bash
# Runs the real converter under address-space limits (ulimit -v) just below what a whole
# conversion of the sample needs: a run that finds no memory must end with status 2 and a
# closing line that names the step, leave no lock and nothing under the temporary names, and
# leave every table, memo and index file the original or the converted one. Never an abort.
# usage: low_memory.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/sample_copy.sh"
# convert LIMIT: the run under that limit (KiB); its output in $work/out, its status printed.
convert() {
  local status=0
  (cd "$work/run" && ulimit -v "$1" && exec "$bin/dorva-convert" --yes </dev/null >"$work/out" 2>&1) ||
    status=$?
  echo "$status"
}

fresh
listing >"$work/original"
convert unlimited >/dev/null
listing >"$work/reference"

# The least limit, in steps of 500 KiB, under which the whole conversion completes.
enough=
for ((limit = 4000; limit <= 262144; limit += 500)); do
  fresh
  if [[ $(convert "$limit") -eq 0 ]]; then enough=$limit; break; fi
done
if [[ -z $enough ]]; then
  echo "skipped: the converter does not run under an address-space limit here (a sanitizer build?)"
  exit 0
fi

stopped=0
for ((limit = enough - 2000; limit < enough; limit += 20)); do
  fresh
  status=$(convert "$limit")
  case $status in
    0 | 203 | 127) continue ;;  # completed; no text buffers; the loader itself found no room
    2) ;;
    *)
      # Before main, the C++ run-time itself may find no memory: nothing has begun then.
      if ! grep -q 'DORVA DataBase Converter' "$work/out" && listing | cmp -s - "$work/original"; then
        continue
      fi
      echo "limit $limit KiB: status $status"; cat "$work/out"; exit 1 ;;
  esac
  grep -q '^Stopped: out of memory while ' "$work/out" || continue  # another error, named
  [[ ! -e $work/run/BASE/CONVERT.LCK ]] || { echo "limit $limit KiB: the lock is left"; exit 1; }
  if ls "$work/run/BASE" | grep -q '^\$\$\$\$'; then
    echo "limit $limit KiB: files left under the temporary names:"; ls "$work/run/BASE"; exit 1
  fi
  while read -r file; do
    grep -qxF "$file" "$work/original" "$work/reference" ||
      { echo "limit $limit KiB: ${file%% *} is neither the original nor the converted file"; exit 1; }
  done < <(listing)
  stopped=$((stopped + 1))
done
[[ $stopped -gt 0 ]] || { echo "no limit below $enough KiB ran out of memory in a step"; exit 1; }
echo "$stopped runs out of memory below $enough KiB: each ended with status 2 and its closing line"
