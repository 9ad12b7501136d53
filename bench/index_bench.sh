#!/usr/bin/env bash
# One tag of RECORDS records (default 1,000,000), C(52) UPPER(SUBJ), built by this tree and
# by another build in the same run: `dorva-tool reindex` and `dorva-tool check` of each,
# alternately, best of ROUNDS, with the peak RSS of each; at the default size also the
# IndexOn benchmark of each and the floor of reading the table and copying out its keys.
# Both reindexes must write the same bytes.
# usage: bench/index_bench.sh OTHER_BUILD_DIR [ROUNDS] [RECORDS]
#   OTHER_BUILD_DIR: a build with the benchmarks (the bench preset) of the commit to compare
set -euo pipefail
cd "$(dirname "$0")/.."
other=$(cd "$1" && pwd)
rounds=${2:-5}
records=${3:-1000000}
cmake --preset bench >/dev/null
cmake --build --preset bench -j 6 --target dorva-tool engine_bench make_key_table >/dev/null
ours=$PWD/build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scratch=$(dirname "$(mktemp -u)")/dorva-engine-bench

index_on() {  # BUILD -> seconds
  "$1/bench/engine_bench" --benchmark_filter='IndexOnMillion' --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_IndexOnMillion"/ { print $3 / 1000 }'
}
if ((records == 1000000)); then
  # The floor, and a table with its index (the IndexOn benchmark leaves both behind).
  floor=$("$ours/bench/engine_bench" --benchmark_filter='ReadAndCopyKeysFloor' \
    --benchmark_repetitions="$rounds" --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_ReadAndCopyKeysFloor"/ { if (!m || $3 < m) m = $3 } END { print m / 1000 }')
  index_on "$ours" >/dev/null
  cp "$scratch/BIG.DBF" "$scratch/BIG.CDX" "$work/"
else
  "$ours/bench/make_key_table" "$work/BIG.DBF" "$records"
fi
cp "$work/BIG.CDX" "$work/START.CDX"

best() { sort -n | head -1; }
tool() {  # BUILD COMMAND -> "seconds peak_kib"
  cp "$work/START.CDX" "$work/BIG.CDX"
  /usr/bin/time -f '%e %M' -o "$work/time" "$1/bin/dorva-tool" "$2" "$work/BIG.DBF" >/dev/null
  cat "$work/time"
}
for f in ours other ours_check other_check ours_on other_on; do : >"$work/$f"; done
for _ in $(seq "$rounds"); do
  tool "$other" reindex >>"$work/other"
  cp "$work/BIG.CDX" "$work/OTHER.CDX"
  tool "$ours" reindex >>"$work/ours"
  cmp -s "$work/BIG.CDX" "$work/OTHER.CDX" || { echo "the two reindexes differ"; exit 1; }
  tool "$other" check >>"$work/other_check"
  tool "$ours" check >>"$work/ours_check"
  if ((records == 1000000)); then
    index_on "$other" >>"$work/other_on"
    index_on "$ours" >>"$work/ours_on"
  fi
done
echo "$records records, $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| build | reindex (s) | peak RSS (MiB) | check (s) | peak RSS (MiB) |"
echo "|---|---|---|---|---|"
row() {  # LABEL NAME
  read -r s kib < <(best <"$work/$2")
  read -r cs ckib < <(best <"$work/$2_check")
  awk -v l="$1" -v s="$s" -v k="$kib" -v cs="$cs" -v ck="$ckib" \
    'BEGIN { printf "| %s | %.2f | %.1f | %.2f | %.1f |\n", l, s, k / 1024, cs, ck / 1024 }'
}
row other other
row "this tree" ours
ratio() { awk -v a="$(best <"$work/$1" | cut -d' ' -f1)" -v b="$(best <"$work/$2" | cut -d' ' -f1)" \
  'BEGIN { printf "%.3f", a / b }'; }
echo "ratio to the other build: reindex $(ratio ours other), check $(ratio ours_check other_check)"
if ((records == 1000000)); then
  ours_on=$(best <"$work/ours_on")
  other_on=$(best <"$work/other_on")
  awk -v c="$ours_on" -v d="$other_on" -v f="$floor" 'BEGIN {
    printf "IndexOn: this tree %.3f s, other %.3f s, ratio %.3f\n", c, d, c / d
    printf "floor (read the table, copy out the keys) %.3f s; IndexOn is %.1fx it\n", f, c / f }'
fi
