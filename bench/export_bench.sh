#!/usr/bin/env bash
# dorva-tool export against pgdbf and against explode alone, with the optimised build.
#
# A plain table of PLAIN records (default 500,000; C(40), N(12,2), D, L and a plain-text memo
# in two records of three), written by python3-dbf (bench/make_plain_table.py), is exported
# by `pgdbf -m TABLE.FPT TABLE.DBF` and by `dorva-tool export --format sql --dialect
# postgresql` and `--format csv`, the three alternating, ROUNDS times (default 5); the
# medians and the largest peak RSS of each are compared.
#
# An installation of MESSAGES messages (default 200,000), generated ones or those of the
# corpus the environment's DORVA_CORPUS names, whose memos are compressed, is exported with
# --format jsonl base by base and compared with exploding the same memos in memory; also the
# largest peak RSS of one export, and that of an export of a base a quarter the size, which
# must be no larger.
# usage: bench/export_bench.sh [MESSAGES] [PLAIN] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
messages=${1:-200000}
plain=${2:-500000}
rounds=${3:-5}
cmake --preset bench >/dev/null
cmake --build --preset bench -j 6 --target dorva-tool make_installation explode_pass >/dev/null
bin=$PWD/build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -g | tail -1; }
timed() {  # NAME COMMAND...: the command's "seconds KiB" appended to NAME, its output dropped
  local name=$1 start end
  shift
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $(cat "$work/time")" >>"$work/$name"
}

/usr/bin/python3 bench/make_plain_table.py "$work/PLAIN.DBF" "$plain"
for f in pgdbf sql csv; do : >"$work/$f"; done
for _ in $(seq "$rounds"); do
  timed pgdbf pgdbf -m "$work/PLAIN.FPT" "$work/PLAIN.DBF"
  timed sql "$bin/bin/dorva-tool" export "$work/PLAIN.DBF" --format sql --dialect postgresql
  timed csv "$bin/bin/dorva-tool" export "$work/PLAIN.DBF" --format csv
done
pgdbf_s=$(cut -d' ' -f1 "$work/pgdbf" | median)
echo "$plain plain records ($(du -m "$work/PLAIN.DBF" | cut -f1) MB table," \
  "$(du -m "$work/PLAIN.FPT" | cut -f1) MB memo file), medians of $rounds rounds," \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| export | seconds | pgdbf (s) | ratio | peak RSS (MiB) | pgdbf peak RSS (MiB) |"
echo "|---|---|---|---|---|---|"
for name in sql csv; do
  awk -v l="$name" -v s="$(cut -d' ' -f1 "$work/$name" | median)" -v p="$pgdbf_s" \
    -v r="$(cut -d' ' -f2 "$work/$name" | largest)" -v q="$(cut -d' ' -f2 "$work/pgdbf" | largest)" \
    'BEGIN { printf "| %s | %.3f | %.3f | %.3f | %.1f | %.1f |\n", l, s, p, s / p, r / 1024, q / 1024 }'
done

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
