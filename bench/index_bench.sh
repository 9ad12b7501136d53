#!/usr/bin/env bash
# One tag of 1,000,000 records, C(52) UPPER(SUBJ), built by this tree and by another build
# in the same run: `dorva-tool reindex` and the IndexOn benchmark of each, alternately,
# best of ROUNDS, with the peak RSS of each reindex and the floor of reading the table and
# copying out its keys.
# usage: bench/index_bench.sh OTHER_BUILD_DIR [ROUNDS]
#   OTHER_BUILD_DIR: a build with the benchmarks (the bench preset) of the commit to compare
set -euo pipefail
cd "$(dirname "$0")/.."
other=$(cd "$1" && pwd)
rounds=${2:-5}
cmake --preset bench >/dev/null
cmake --build --preset bench -j 6 --target dorva-tool engine_bench >/dev/null
ours=$PWD/build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scratch=$(dirname "$(mktemp -u)")/dorva-engine-bench

index_on() {  # BUILD -> seconds
  "$1/bench/engine_bench" --benchmark_filter='IndexOnMillion' --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_IndexOnMillion"/ { print $3 / 1000 }'
}
# The floor, and a table with its index (the IndexOn benchmark leaves both behind).
floor=$("$ours/bench/engine_bench" --benchmark_filter='ReadAndCopyKeysFloor' \
  --benchmark_repetitions="$rounds" --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_ReadAndCopyKeysFloor"/ { if (!m || $3 < m) m = $3 } END { print m / 1000 }')
index_on "$ours" >/dev/null
cp "$scratch/BIG.DBF" "$scratch/BIG.CDX" "$work/"

best() { sort -n | head -1; }
reindex() {  # BUILD -> "seconds peak_kib"
  cp "$scratch/BIG.CDX" "$work/BIG.CDX"
  /usr/bin/time -f '%e %M' -o "$work/time" "$1/bin/dorva-tool" reindex "$work/BIG.DBF" >/dev/null
  cat "$work/time"
}
: >"$work/ours" && : >"$work/other" && : >"$work/ours_on" && : >"$work/other_on"
for _ in $(seq "$rounds"); do
  reindex "$other" >>"$work/other"
  reindex "$ours" >>"$work/ours"
  index_on "$other" >>"$work/other_on"
  index_on "$ours" >>"$work/ours_on"
done
read -r ours_s ours_kib < <(best <"$work/ours")
read -r other_s other_kib < <(best <"$work/other")
ours_on=$(best <"$work/ours_on")
other_on=$(best <"$work/other_on")
echo "| build | reindex (s) | peak RSS (MiB) | IndexOn (s) |"
echo "|---|---|---|---|"
awk -v s="$other_s" -v k="$other_kib" -v o="$other_on" 'BEGIN { printf "| other | %.2f | %.1f | %.2f |\n", s, k / 1024, o }'
awk -v s="$ours_s" -v k="$ours_kib" -v o="$ours_on" 'BEGIN { printf "| this tree | %.2f | %.1f | %.2f |\n", s, k / 1024, o }'
awk -v a="$ours_s" -v b="$other_s" -v c="$ours_on" -v d="$other_on" -v f="$floor" 'BEGIN {
  printf "ratio to the other build: reindex %.3f, IndexOn %.3f\n", a / b, c / d
  printf "floor (read the table, copy out the keys) %.3f s; IndexOn is %.1fx it\n", f, c / f }'
echo "raw key bytes: 52,000,000 (49.6 MiB); the goal is peak RSS at most 65.6 MiB"
