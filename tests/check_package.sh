#!/usr/bin/env bash
# Checks the release package: exactly the two programs, the guide, the two drag-and-drop batch
# files (ASCII, CR LF), their usage text and the heading of failed runs (code page 932, CR LF); programs that need no
# DLL beyond Windows' own; a guide that Notepad reads (UTF-8 with a byte-order mark, CR LF).
set -euo pipefail
zip=${1:?usage: check_package.sh ZIP}
fail() { echo "check_package: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
[ "$(cd "$work" && LC_ALL=C ls | sort | tr '\n' ' ')" = "README-ja.txt backfill-drop.bat backfill.exe csvmask-drop.bat csvmask.exe drop-failed.txt drop-masked-csv.txt drop-not-gpi.txt drop-not-table.txt drop-usage.txt places.csv places.tx1 " ] || fail "unexpected files: $(ls "$work")"
for bat in csvmask-drop.bat backfill-drop.bat; do
  LC_ALL=C grep -q '[^ -~'$'\r'']' "$work/$bat" && fail "$bat is not ASCII"
  [ "$(grep -c $'\r$' "$work/$bat")" = "$(wc -l < "$work/$bat")" ] || fail "$bat has lines without CR LF"
done
for text in drop-usage.txt drop-failed.txt drop-not-table.txt drop-not-gpi.txt drop-masked-csv.txt; do
  iconv -f CP932 -t UTF-8 "$work/$text" | cmp -s - <(sed 's/$/\r/' "packaging/$text") ||
    fail "$text is not its text in code page 932 with CR LF"
done
for exe in csvmask.exe backfill.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$work/$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
  [ "$dlls" = "kernel32.dll msvcrt.dll " ] || fail "$exe needs DLLs: $dlls"
done
guide=$work/README-ja.txt
[ "$(head -c 3 "$guide" | od -An -tx1 | tr -d ' ')" = "efbbbf" ] || fail "the guide has no byte-order mark"
[ "$(head -c 6 "$guide" | tail -c 3 | od -An -tx1 | tr -d ' ')" != "efbbbf" ] ||
  fail "the guide has two byte-order marks"
iconv -f UTF-8 -t UTF-8 "$guide" >/dev/null || fail "the guide is not UTF-8"
for example in places.csv places.tx1; do
  cmp -s "$work/$example" "examples/$example" || fail "$example is not the bundled example"
done
[ "$(grep -c $'\r$' "$guide")" = "$(wc -l < "$guide")" ] || fail "the guide has lines without CR LF"
grep -q '使用方法' "$guide" || fail "the guide lacks the messages"
echo "check_package: $zip is complete"
