#!/usr/bin/env bash
# The whole conversion against the codec alone: builds an installation of MESSAGES messages
# (default 200,000) from the shared corpus, converts it with the optimised build, and compares
# the wall time with explode + implode of the same memos; also reports the peak RSS.
# usage: bench/conversion_bench.sh [MESSAGES]
set -euo pipefail
cd "$(dirname "$0")/.."
messages=${1:-200000}
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target dorva-convert make_installation codec_pass >/dev/null
bin=$PWD/build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/bench/make_installation" "$work" "$messages" ../shared/corpus/messages
codec=$("$bin/bench/codec_pass" "$work/MEMOS.BIN" | sed 's/.*codec alone \([0-9.]*\) s/\1/')
(cd "$work" && printf '\r' | /usr/bin/time -f '%e %M' -o "$work/time" "$bin/src/app/dorva-convert" >/dev/null)
read -r wall rss_kb <"$work/time"
echo "| messages | conversion (s) | codec alone (s) | ratio | peak RSS (MiB) |"
echo "|---|---|---|---|---|"
awk -v m="$messages" -v w="$wall" -v c="$codec" -v r="$rss_kb" \
  'BEGIN { printf "| %d | %.2f | %.2f | %.2f | %.1f |\n", m, w, c, w / c, r / 1024 }'
