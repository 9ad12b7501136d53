#!/usr/bin/env bash
# The README's "Installing" commands, run as written in a copy of the tracked files of this
# checkout (what a fresh clone holds: no build tree, no tests/oracles/node_modules), with the
# installation sent to a scratch root through DESTDIR. Configuring must look for none of the
# test tools, and the installed programs must run.
# usage: installing_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "installing test: $*" >&2; exit 1; }

clone=$scratch/clone
mkdir "$clone"
git -C "$source_dir" ls-files -z | while IFS= read -r -d '' file; do
  [[ -e $source_dir/$file ]] && printf '%s\0' "$file"
done | tar -C "$source_dir" --null -T - -cf - | tar -C "$clone" -xf -
[[ ! -e $clone/tests/oracles/node_modules && ! -e $clone/build ]] || fail "the copy is not clean"

# The first fenced block of the Installing section.
awk '/^#+ Installing$/ { found = 1; next }
     found && /^```/ { if (inside) exit; inside = 1; next }
     inside' "$source_dir/README.md" >"$scratch/steps.sh"
[[ -s $scratch/steps.sh ]] || fail "README has no Installing commands"

# A user's fresh machine has none of the optional test inputs this run may have been given.
unset DORVA_WILD_TABLES DORVA_CORPUS
export DESTDIR=$scratch/root
(cd "$clone" && bash -euo pipefail "$scratch/steps.sh") >"$scratch/steps.log" 2>&1 ||
  { cat "$scratch/steps.log"; fail "the Installing commands failed"; }

cache=$clone/build/release/CMakeCache.txt
for tool in GTest_DIR benchmark_DIR DORVA_STORM_LIBRARY DORVA_DYNAMITE_LIBRARY DORVA_NODE; do
  ! grep -q "^$tool:" "$cache" || fail "configuring looked for the test tool $tool"
done

prefix=$DESTDIR/usr/local
for file in bin/dorva-convert bin/dorva-tool share/man/man1/dorva-convert.1.gz \
            share/man/man1/dorva-tool.1.gz share/doc/dorva-convert/user-guide.md.gz \
            share/doc/dorva-convert/engine-errors.md.gz share/doc/dorva-convert/dos-names.md.gz; do
  [[ -f $prefix/$file ]] || fail "not installed: $file"
done
help=$("$prefix/bin/dorva-tool" --help) || fail "installed dorva-tool --help failed"
[[ $help == "Usage: dorva-tool "* ]] || fail "installed dorva-tool --help: $help"
debs=("$clone"/build/release/package/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no package"
echo "Installing section checked: $(basename "${debs[0]}")"
