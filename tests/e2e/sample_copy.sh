# Sourced by the scripts that run the converter over fresh copies of the sample installation:
# $work is a scratch folder removed on exit, `fresh` copies the sample to $work/run, writable,
# and `listing` prints each file of its BASE with its checksum.
fixture=${DORVA_FIXTURES_DIR:?}/install-sample/install
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh() {
  rm -rf "$work/run"
  cp -r "$fixture" "$work/run"
  chmod -R u+w "$work/run"
}
listing() { (cd "$work/run/BASE" && for f in *; do printf '%s %s\n' "$f" "$(sha256sum <"$f")"; done); }
