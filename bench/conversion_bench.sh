#!/usr/bin/env bash
# The whole conversion against the codec alone: builds an installation of MESSAGES messages
# (default 200,000) in BASES message bases (default 4), generated ones or those of the corpus
# the environment's DORVA_CORPUS names, converts fresh copies of it with the optimised build,
# on one thread (--jobs 1) and on one thread a core (the default), ROUNDS times each (default
# 3, the two alternating), and compares the median wall times with the median of explode +
# implode of the same memos on one thread; also reports the peak RSS, the machine's load, and
# checks that both conversions wrote the same bytes.
# usage: bench/conversion_bench.sh [MESSAGES] [BASES] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
messages=${1:-200000}
bases=${2:-4}
rounds=${3:-3}
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target dorva-convert make_installation codec_pass >/dev/null
bin=$PWD/build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/make_installation" "$work/install" "$messages" "$bases" ${DORVA_CORPUS:+"$DORVA_CORPUS/messages"} >/dev/null
mv "$work/install/MEMOS.BIN" "$work/MEMOS.BIN"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
listing() { (cd "$1/BASE" && for f in *; do printf '%s %s\n' "$f" "$(sha256sum <"$f")"; done); }

# convert NAME OPTION...: one conversion of a fresh copy; its "seconds KiB" appended to NAME.
convert() {
  local name=$1
  shift
  rm -rf "$work/run"
  cp -r "$work/install" "$work/run"
  (cd "$work/run" && printf '\r' |
    /usr/bin/time -f '%e %M' -o "$work/time" "$bin/bin/dorva-convert" "$@" >/dev/null)
  cat "$work/time" >>"$work/$name"
  listing "$work/run" >"$work/$name.files"
}

loads=()
for ((round = 0; round < rounds; round++)); do
  loads+=("$(cut -d' ' -f1 /proc/loadavg)")
  "$bin/bench/codec_pass" "$work/MEMOS.BIN" | sed 's/.*codec alone \([0-9.]*\) s/\1/' >>"$work/codec"
  convert one --jobs 1
  convert all
done
cmp -s "$work/one.files" "$work/all.files" || { echo "--jobs 1 and the default differ"; exit 1; }

codec=$(median <"$work/codec")
echo "$messages messages, $bases bases, $(nproc) processors, load before each round: ${loads[*]}"
echo "medians of $rounds rounds; the files of both conversions are the same bytes"
echo "| conversion | seconds | codec alone, one thread (s) | ratio | peak RSS (MiB) |"
echo "|---|---|---|---|---|"
for name in one all; do
  wall=$(cut -d' ' -f1 "$work/$name" | median)
  rss=$(cut -d' ' -f2 "$work/$name" | sort -g | tail -1)
  label=$([[ $name == one ]] && echo "--jobs 1" || echo "one thread a core")
  awk -v l="$label" -v w="$wall" -v c="$codec" -v r="$rss" \
    'BEGIN { printf "| %s | %.2f | %.2f | %.3f | %.1f |\n", l, w, c, w / c, r / 1024 }'
done
