#!/usr/bin/env bash
# Builds the Debian package from this build tree into a scratch directory, unpacks it into a
# scratch root (no system install) and runs both programs from there, the way a user gets
# them: the package's name and dependencies, the files it holds, the manual pages rendered
# without a warning, `dorva-tool --help`, the converter started in a directory without
# READER.INI, and a plain run of the sample installation as the packaged guide shows it.
# usage: package_test.sh BUILD_DIR FIXTURES_DIR
set -euo pipefail
build=$1
fixtures=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one package, got: ${debs[*]}"
deb=${debs[0]}

[[ $(dpkg-deb -f "$deb" Package) == dorva-convert ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Section) == utils ]] || fail "section"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/dorva-convert usr/bin/dorva-tool \
            usr/share/man/man1/dorva-convert.1.gz usr/share/man/man1/dorva-tool.1.gz \
            usr/share/doc/dorva-convert/user-guide.md.gz \
            usr/share/doc/dorva-convert/engine-errors.md.gz \
            usr/share/doc/dorva-convert/dos-names.md.gz; do
  [[ -f $root/$file ]] || fail "missing $file"
done
for program in dorva-convert dorva-tool; do
  [[ -x $root/usr/bin/$program ]] || fail "$program is not executable"
done

version=$(dpkg-deb -f "$deb" Version)
for page in "$root"/usr/share/man/man1/*.1.gz; do
  for device in utf8 ascii; do
    warnings=$(zcat "$page" | groff -man -ww -z -T"$device" 2>&1)
    [[ -z $warnings ]] || fail "$(basename "$page") on $device: $warnings"
  done
  zcat "$page" | grep -q "^\.TH .* \"dorva-convert $version\"" ||
    fail "$(basename "$page") does not name version $version"
done

help=$("$root/usr/bin/dorva-tool" --help) || fail "dorva-tool --help exited $?"
[[ $help == "Usage: dorva-tool "* ]] || fail "dorva-tool --help: $help"

empty=$scratch/empty
mkdir "$empty"
status=0
(cd "$empty" && "$root/usr/bin/dorva-convert" </dev/null >"$scratch/convert.out" 2>&1) || status=$?
want=$(printf '%s\n' '------------ DORVA DataBase Converter --------------------' \
  'Converts All Old DORVA-95 DataBases to New DORVA-96 Format' \
  'Written by the DORVA authors, December 1996' '' '' '*** File READER.INI not found!' \
  "It was looked for in $(cd "$empty" && pwd -P): dorva-convert runs in the reader's directory, the one that holds its READER.INI.")
[[ $status -eq 1 && $(cat "$scratch/convert.out") == "$want" ]] ||
  { cat "$scratch/convert.out"; fail "dorva-convert without READER.INI: exit status $status"; }
[[ -z $(ls -A "$empty") ]] || fail "dorva-convert wrote into a directory without READER.INI"
sample=$scratch/sample
cp -r "$fixtures/install-sample/install" "$sample"
chmod -R u+w "$sample"
status=0
(cd "$sample" && printf '\r' | "$root/usr/bin/dorva-convert" >"$scratch/sample.out" 2>&1) || status=$?
# The first fenced block after the guide's introduction of the sample run.
awk '/^A plain run of the bundled sample installation reads:$/ { found = 1; next }
     found && /^```/ { if (inside) exit; inside = 1; next }
     inside' <(zcat "$root/usr/share/doc/dorva-convert/user-guide.md.gz") >"$scratch/sample.want"
[[ -s $scratch/sample.want ]] || fail "the guide shows no sample run"
[[ $status -eq 0 ]] && cmp -s "$scratch/sample.want" "$scratch/sample.out" ||
  { diff "$scratch/sample.want" "$scratch/sample.out"; fail "sample run: exit status $status"; }
echo "package checked: $(basename "$deb")"
