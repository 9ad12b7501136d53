#!/usr/bin/env bash
# The converter without a terminal: the exact lines of a refusal, of a missing READER.INI and
# of one without BASEDIR, and of an unattended run that declines the question and changes
# nothing; typed answers read as lines, a button's text among them, and a line that is no
# answer asked again; a READER.INI whose tables would lie outside every mapped drive.
# usage: plain_mode.sh BIN_DIR
set -euo pipefail
convert=$1/dorva-convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
banner=$'------------ DORVA DataBase Converter --------------------\nConverts All Old DORVA-95 DataBases to New DORVA-96 Format\nWritten by the DORVA authors, December 1996\n'
fail() { echo "$1"; printf '%s\n' "--- got:" "$2"; exit 1; }

mkdir -p "$work/done/BASE" "$work/done/IN" "$work/done/OUT"
printf 'BASEDIR=BASE\r\nIMPORTDIR=IN\r\nEXTRACTDIR=OUT\r\nLASTUPDATE=Dorva96\r\n' >"$work/done/READER.INI"
status=0
got=$(cd "$work/done" && "$convert" </dev/null) || status=$?
[[ $status -eq 0 ]] || fail "refusal: exit status $status" "$got"
[[ $got == "$banner"$'\nError: DORVA Databases allready converted to DORVA-96 format!' ]] ||
  fail "refusal: lines differ" "$got"

mkdir -p "$work/none"
status=0
got=$(cd "$work/none" && "$convert" </dev/null) || status=$?
[[ $status -eq 1 ]] || fail "missing READER.INI: exit status $status" "$got"
looked_in=$(cd "$work/none" && pwd -P)
[[ $got == "$banner"$'\n\n*** File READER.INI not found!\nIt was looked for in '"$looked_in"$': dorva-convert runs in the reader\'s directory, the one that holds its READER.INI.' ]] ||
  fail "missing READER.INI: lines differ" "$got"

cp -r "${DORVA_FIXTURES_DIR:?}/install-sample/install" "$work/sample"
chmod -R u+w "$work/sample"
before=$(cd "$work/sample" && find . -type f -exec sha256sum {} + | sort)
status=0
got=$(cd "$work/sample" && "$convert" </dev/null) || status=$?
[[ $status -eq 1 ]] || fail "unattended: exit status $status" "$got"
[[ $got == *$'No!\n[Yes Please./No!] (y/n)\nEsc\nSorry, can\'t work without "BASE\\$$$$$$$$"...\nOk'* ]] ||
  fail "unattended: the declined question is not shown" "$got"
after=$(cd "$work/sample" && find . -type f -exec sha256sum {} + | sort)
[[ $before == "$after" ]] || fail "unattended: files changed" "$got"
# One answer a line: "n" or the text of "No!" declines; a line that is no answer is asked
# again, and the input ending then declines; the third line that is no answer declines; "yes"
# or the text of "Yes Please." converts.
prompt='[Yes Please./No!] (y/n)'
for answer in 'n' 'N' 'no' 'No!' ' nO! ' 'maybe' 'y n' 'Yes Please' $'maybe\nno?\nyes please!'; do
  status=0
  got=$(cd "$work/sample" && printf '%s\n' "$answer" | "$convert") || status=$?
  [[ $status -eq 1 ]] || fail "answer '$answer': exit status $status" "$got"
  after=$(cd "$work/sample" && find . -type f -exec sha256sum {} + | sort)
  [[ $before == "$after" ]] || fail "answer '$answer': files changed" "$got"
  case $answer in
    maybe | 'y n' | 'Yes Please') want="No!"$'\n'"$prompt"$'\nNot an answer: asked again\n'"$prompt"$'\nEsc\n' ;;
    *$'\n'*) want="$prompt"$'\nNot an answer: asked again\n'"$prompt"$'\nNot an answer: taken as Esc\nEsc\n' ;;
    *) want="No!"$'\n'"$prompt"$'\nNo!\n' ;;
  esac
  [[ $got == *"$want"* ]] || fail "answer '$answer': not declined as it should be" "$got"
done
for answer in 'YES' 'yes please.' $'what?\nYes Please.'; do
  status=0
  got=$(cd "$work/sample" && printf '%s\r\n' "$answer" | "$convert") || status=$?
  [[ $status -eq 0 && $got == *$'\nYes Please.\nConverting "DORVA"...ok.'* ]] ||
    fail "answer '$answer': exit status $status" "$got"
done

# Without BASEDIR the tables would lie at the root of the current drive: the run says so and
# stops before any question, whatever the answers waiting, and nothing is found or made.
root_before=$(ls -a /)
mkdir -p "$work/nobase"
for ini in $'IMPORTDIR=IN\r\nEXTRACTDIR=OUT\r\n' '' $'\x01\xFFgarbage'; do
  printf '%s' "$ini" >"$work/nobase/READER.INI"
  status=0
  got=$(cd "$work/nobase" && printf '\n\n\n\n\n' | env -u DORVA_DRIVE_C "$convert") || status=$?
  [[ $status -eq 1 ]] || fail "no BASEDIR: exit status $status" "$got"
  [[ $got == "$banner"$'\nREADER.INI (in '"$(cd "$work/nobase" && pwd -P)"$') has no BASEDIR line; the reader\'s set-up writes it' ]] ||
    fail "no BASEDIR: the lines differ" "$got"
  [[ $(ls -a /) == "$root_before" && -z $(ls -A "$work/nobase" | grep -v READER.INI) ]] ||
    fail "no BASEDIR: something was made" "$got"
done
# A drive letter that no variable maps: the directory cannot be made, and the hint names it.
printf '\xEF\xBB\xBFBASEDIR=q:\\\r\n' >"$work/nobase/READER.INI"
status=0
got=$(cd "$work/nobase" && printf '\n' | "$convert") || status=$?
[[ $status -eq 1 ]] || fail "unmapped drive: exit status $status" "$got"
[[ $got == *$'Sorry, No work directories :-(\nOk\nHint: drive Q: is not mapped; set DORVA_DRIVE_Q to the Linux directory that stands for it.' ]] ||
  fail "unmapped drive: the lines differ" "$got"
echo "plain mode checked"
