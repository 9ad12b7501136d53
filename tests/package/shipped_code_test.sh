#!/usr/bin/env bash
# The installed programs hold no test code, and the layers point one way: nothing under
# src/platform or src/db includes ui/ or a program's folder, neither program includes the
# other, and no shipped source includes the test support or GoogleTest.
# usage: shipped_code_test.sh SOURCE_DIR PROGRAM...
set -euo pipefail
source_dir=$1
shift
failed=0
fail() { echo "shipped code: $*" >&2; failed=1; }

# Every class and struct the test support declares, qualified by its namespace, and any name
# in a namespace called testing (GoogleTest's and ours) or test_support.
doubles=$(awk '
  /^namespace [A-Za-z_:]+ \{/ { ns = $2 }
  /^(class|struct) [A-Za-z_]+/ { name = $2; sub(/[^A-Za-z_].*/, "", name); print ns "::" name }
' "$source_dir"/tests/support/*.h | sort -u)
pattern='(^|[^A-Za-z0-9_])(testing|test_support)::'
for name in $doubles; do pattern+="|$name([^A-Za-z0-9_]|\$)"; done

for program in "$@"; do
  symbols=$(nm -C "$program") || { fail "cannot read the symbols of $program"; continue; }
  [[ -n $symbols ]] || fail "$program has no symbols to check"
  if found=$(grep -E "$pattern" <<<"$symbols"); then
    fail "$(basename "$program") holds test code:"$'\n'"$(head -5 <<<"$found")"
  fi
done

# Files under FOLDER (relative to src) that include a header of one of the given layers.
check_includes() {
  local folder=$1
  shift
  local layers
  layers=$(IFS='|'; echo "$*")
  if found=$(grep -rnE "^#include \"($layers)/" "$source_dir/src/$folder"); then
    fail "src/$folder includes a higher layer:"$'\n'"$found"
  fi
}
check_includes platform ui convert tool
check_includes db ui convert tool
check_includes convert tool
check_includes tool convert

if found=$(grep -rnE '^#include ("support/|<gtest/|<gmock/)' "$source_dir/src" \
             --include='*.h' --include='*.cpp' | grep -v '_test\.cpp:'); then
  fail "shipped sources include test code:"$'\n'"$found"
fi

[[ $failed -eq 0 ]] || exit 1
echo "shipped code checked: $# programs, $(wc -w <<<"$doubles") test doubles"
