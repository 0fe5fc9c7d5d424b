#!/usr/bin/env bash
# Makes the ja_JP.UTF-8 locale available, so that wine can run the Windows programs with the
# Japanese ANSI code page (932). Without root it only says what is missing.
set -euo pipefail
locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "the ja_JP.UTF-8 locale is missing: the Japanese code-page test will be skipped" >&2
  exit 0
fi
echo "generating the ja_JP.UTF-8 locale"
if grep -q '^# *ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
  sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
elif ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
  echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
fi
locale-gen >/dev/null
