#!/usr/bin/env bash
# dorva-tool archive of a whole installation into SQLite against `export --format jsonl` of
# the same bases one after the other, to standard output (thrown away) and to files (`-o`,
# each written and synced as the archive is): builds an installation of MESSAGES messages
# (default 200,000), generated ones or those of the corpus the environment's DORVA_CORPUS
# names, with the optimised build, then, ROUNDS times (default 3), the three in turn; prints
# the medians, the ratios and the archive's largest peak RSS.
# usage: bench/archive_bench.sh [MESSAGES] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
messages=${1:-200000}
rounds=${2:-3}
cmake --preset bench >/dev/null
cmake --build --preset bench -j 6 --target dorva-tool make_installation >/dev/null
tool=$PWD/build/bench/bin/dorva-tool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$PWD/build/bench/make_installation" "$work/install" "$messages" 4 \
  ${DORVA_CORPUS:+"$DORVA_CORPUS/messages"} >/dev/null
timed() {  # COMMAND...: wall seconds and peak RSS in KiB
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null
  cat "$work/time"
}
export_all() {  # [OPTION...]: every base of the installation, one after the other: seconds
  local total=0 table wall kb
  for table in "$work"/install/BASE/BASE*.DBF; do
    read -r wall kb < <(timed "$tool" export "$table" --format jsonl "$@")
    total=$(awk -v a="$total" -v b="$wall" 'BEGIN { print a + b }')
  done
  echo "$total"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: >"$work/exports"
: >"$work/files"
: >"$work/archives"
rss=0
for ((round = 0; round < rounds; ++round)); do
  export_all >>"$work/exports"
  export_all -o "$work/export.jsonl" >>"$work/files"
  rm -f "$work/export.jsonl"
  rm -f "$work/archive.db"
  read -r wall kb < <(timed "$tool" archive "$work/install" -o "$work/archive.db")
  echo "$wall" >>"$work/archives"
  ((kb > rss)) && rss=$kb
done
export_s=$(median <"$work/exports")
files_s=$(median <"$work/files")
archive_s=$(median <"$work/archives")
size=$(stat -c %s "$work/archive.db")
echo "| messages | export jsonl, all bases (s) | the same to files (s) | archive to SQLite (s) | ratios | archive peak RSS (MiB) | archive size (MB) |"
echo "|---|---|---|---|---|---|---|"
awk -v m="$messages" -v e="$export_s" -v f="$files_s" -v a="$archive_s" -v r="$rss" \
  -v s="$size" 'BEGIN { printf "| %d | %.2f | %.2f | %.2f | %.1f, %.1f | %.1f | %.0f |\n",
    m, e, f, a, a / e, a / f, r / 1024, s / 1e6 }'
