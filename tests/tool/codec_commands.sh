#!/usr/bin/env bash
# dorva-tool implode and explode from the shell: round trips in every setting, exit statuses
# and messages for damaged streams and bad options. Arguments: dorva-tool, the fixtures directory.
set -uo pipefail
tool=$1
vectors=$2/vectors
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for options in "" "-d 2048" "-d 1024" "-a" "-a -d 2048" "-a -d 1024"; do
  # shellcheck disable=SC2086
  "$tool" implode $options <"$vectors/binary4096/text_70k.txt" >"$scratch/stream" || fail "implode $options"
  "$tool" explode <"$scratch/stream" | cmp -s - "$vectors/binary4096/text_70k.txt" || fail "round trip $options"
done

"$tool" explode <"$vectors/ascii2048/ru_cp866.pk" | cmp -s - "$vectors/ascii2048/ru_cp866.txt" ||
  fail "explode of a reference stream"

# file, expected stderr text
while read -r file message; do
  "$tool" explode <"$vectors/damaged/$file.pk" >"$scratch/out" 2>"$scratch/err"
  status=$?
  [[ $status -eq 1 ]] || fail "$file: exit status $status"
  grep -q "$message" "$scratch/err" || fail "$file: message '$(cat "$scratch/err")'"
done <<'CASES'
truncated_half cut short
truncated_last_byte cut short
bad_header_02_06 not a memo stream
bad_header_00_07 not a memo stream
distance_too_far damaged stream
len1_00 cut short
CASES

# The text decoded before the cut still comes out.
"$tool" explode <"$vectors/damaged/truncated_last_byte.pk" >"$scratch/out" 2>/dev/null
cmp -s "$scratch/out" "$vectors/binary4096/short_en.txt" || fail "text before the cut"

for options in "-d 7" "-x" "-d"; do
  # shellcheck disable=SC2086
  "$tool" implode $options </dev/null >/dev/null 2>&1
  [[ $? -eq 1 ]] || fail "implode $options should be refused"
done
"$tool" explode a b c </dev/null >/dev/null 2>&1
[[ $? -eq 1 ]] || fail "explode with three files should be refused"
# files named instead of the standard streams; OUT takes its name only when whole
"$tool" implode -d 1024 "$vectors/binary4096/text_70k.txt" "$scratch/named.imp" || fail "implode IN OUT"
"$tool" explode "$scratch/named.imp" | cmp -s - "$vectors/binary4096/text_70k.txt" || fail "explode IN"
"$tool" explode "$scratch/named.imp" "$scratch/named.txt" && cmp -s "$scratch/named.txt" \
  "$vectors/binary4096/text_70k.txt" || fail "explode IN OUT"
"$tool" explode - "$scratch/stdin.txt" <"$scratch/named.imp" && cmp -s "$scratch/stdin.txt" \
  "$vectors/binary4096/text_70k.txt" || fail "explode - OUT"
"$tool" explode "$scratch/named.imp" "$scratch/named.imp" 2>/dev/null
[[ $? -eq 1 ]] || fail "explode onto its own input should be refused"
"$tool" explode "$scratch/named.imp" | cmp -s - "$vectors/binary4096/text_70k.txt" || fail "the refused run changed its input"
# The pipe is held open for writing here too (opening it for reading and writing does not
# wait), so the reader starts at once and ends when explode and this shell have closed it,
# whether explode wrote into it, exited at once or put a file in its place.
mkfifo "$scratch/pipe"
exec 3<>"$scratch/pipe"
cat "$scratch/pipe" >"$scratch/from-pipe" 3>&- &
reader=$!
"$tool" explode "$scratch/named.imp" "$scratch/pipe" 3>&- || fail "explode into a pipe"
exec 3>&-
wait "$reader"
cmp -s "$scratch/from-pipe" "$vectors/binary4096/text_70k.txt" || fail "explode into a pipe gave other bytes"
[[ -p "$scratch/pipe" ]] || fail "the pipe was replaced"
ls "$scratch" | grep -q '\.part$' && fail "a draft was left behind"
# a link planted under the draft's name is replaced, never written through; a link the user
# names as OUT is written through, as cp does
echo "not yours" >"$scratch/outside"
ln -s "$scratch/outside" "$scratch/planted.txt.part"
"$tool" explode "$scratch/named.imp" "$scratch/planted.txt" && cmp -s "$scratch/planted.txt" \
  "$vectors/binary4096/text_70k.txt" || fail "explode past a planted draft link"
[[ $(cat "$scratch/outside") == "not yours" ]] || fail "explode wrote through a planted link"
echo "old" >"$scratch/linked-target.txt"
ln -s "$scratch/linked-target.txt" "$scratch/linked.txt"
"$tool" explode "$scratch/named.imp" "$scratch/linked.txt" && [[ -L "$scratch/linked.txt" ]] &&
  cmp -s "$scratch/linked-target.txt" "$vectors/binary4096/text_70k.txt" ||
  fail "explode into a link the user named"
"$tool" implode --help | grep -q "Usage: dorva-tool implode" || fail "implode --help"
"$tool" explode --help | grep -q "Usage: dorva-tool explode" || fail "explode --help"

exit $((failures > 0))
