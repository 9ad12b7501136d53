#!/usr/bin/env bash
# The installed programs hold no test code, and the layers point one way: each folder under
# src includes only the layers below it (the rules are drawn in docs/architecture.md), neither
# program includes the other, and no shipped source includes the test support or GoogleTest.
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

# The layers each folder under src may include besides its own (every folder needs a rule
# here); the test support is for the tests beside the code, checked below.
declare -A may_use=(
  [platform]=""
  [text]="platform"
  [ui]="platform"
  [db]="platform"
  [config]="platform db ui"
  [convert]="platform text config db ui"
  [tool]="platform text config db ui"
)
for folder_path in "$source_dir"/src/*/; do
  folder=$(basename "$folder_path")
  if [[ ! -v "may_use[$folder]" ]]; then
    fail "src/$folder has no layer rule"
    continue
  fi
  allowed=$(tr ' ' '|' <<<"$folder support ${may_use[$folder]}")
  if found=$(grep -rnE '^#include "[^"/]+/' "$folder_path" |
               grep -vE "^[^:]+:[0-9]+:#include \"(${allowed%|})/"); then
    fail "src/$folder includes a layer it may not use:"$'\n'"$found"
  fi
done

if found=$(grep -rnE '^#include ("support/|<gtest/|<gmock/)' "$source_dir/src" \
             --include='*.h' --include='*.cpp' | grep -v '_test\.cpp:'); then
  fail "shipped sources include test code:"$'\n'"$found"
fi

[[ $failed -eq 0 ]] || exit 1
echo "shipped code checked: $# programs, $(wc -w <<<"$doubles") test doubles"
