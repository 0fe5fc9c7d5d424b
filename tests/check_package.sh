#!/usr/bin/env bash
# Checks the release package: exactly the two programs and the guide; programs that need no
# DLL beyond Windows' own; a guide that Notepad reads (UTF-8 with a byte-order mark, CR LF).
set -euo pipefail
zip=${1:?usage: check_package.sh ZIP}
fail() { echo "check_package: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
[ "$(cd "$work" && ls | sort | tr '\n' ' ')" = "README-ja.txt backfill.exe csvmask.exe " ] || fail "unexpected files: $(ls "$work")"
for exe in csvmask.exe backfill.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$work/$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
  [ "$dlls" = "kernel32.dll msvcrt.dll " ] || fail "$exe needs DLLs: $dlls"
done
guide=$work/README-ja.txt
[ "$(head -c 3 "$guide" | od -An -tx1 | tr -d ' ')" = "efbbbf" ] || fail "the guide has no byte-order mark"
iconv -f UTF-8 -t UTF-8 "$guide" >/dev/null || fail "the guide is not UTF-8"
[ "$(grep -c $'\r$' "$guide")" = "$(wc -l < "$guide")" ] || fail "the guide has lines without CR LF"
grep -q '使用方法' "$guide" || fail "the guide lacks the messages"
echo "check_package: $zip is complete"
