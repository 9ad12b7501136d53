#!/usr/bin/env bash
# dorva-tool export --format jsonl of a whole installation against explode alone: builds an
# installation of MESSAGES messages (default 200,000), generated ones or those of the corpus
# the environment's DORVA_CORPUS names, exports every message base with the optimised build,
# and compares the wall time with exploding the same memos in memory; also reports the
# largest peak RSS of one export, and that of an export of a base a quarter the size, which
# must be no larger.
# usage: bench/export_bench.sh [MESSAGES]
set -euo pipefail
cd "$(dirname "$0")/.."
messages=${1:-200000}
cmake --preset bench >/dev/null
cmake --build --preset bench -j 6 --target dorva-tool make_installation explode_pass >/dev/null
bin=$PWD/build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
measure() {  # INSTALLATION: total export seconds, largest peak RSS in KiB
  local total=0 rss=0 table wall kb
  for table in "$1"/BASE/BASE*.DBF; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$bin/bin/dorva-tool" export "$table" \
      --format jsonl >/dev/null
    read -r wall kb <"$work/time"
    total=$(awk -v a="$total" -v b="$wall" 'BEGIN { print a + b }')
    ((kb > rss)) && rss=$kb
  done
  echo "$total $rss"
}
corpus=(${DORVA_CORPUS:+"$DORVA_CORPUS/messages"})
"$bin/make_installation" "$work/big" "$messages" 4 "${corpus[@]}"
"$bin/make_installation" "$work/small" "$((messages / 4))" 4 "${corpus[@]}"
explode=$("$bin/bench/explode_pass" "$work/big/MEMOS.BIN" | sed 's/.*explode alone \([0-9.]*\) s/\1/')
read -r export_s rss_kb < <(measure "$work/big")
read -r _ small_rss_kb < <(measure "$work/small")
echo "| messages | export jsonl (s) | explode alone (s) | ratio | peak RSS (MiB) | at 1/4 size (MiB) |"
echo "|---|---|---|---|---|---|"
awk -v m="$messages" -v e="$export_s" -v c="$explode" -v r="$rss_kb" -v s="$small_rss_kb" \
  'BEGIN { printf "| %d | %.2f | %.2f | %.2f | %.1f | %.1f |\n", m, e, c, e / c, r / 1024, s / 1024 }'
