#!/usr/bin/env bash
# Installs the Debian packages of the named groups, when any is missing. The one list of what
# the kit's scripts need:
#   build    the Linux programs (the example, the benchmark)
#   test     the tests of the Linux programs
#   windows  the Windows programs, their tests under wine and the release package
#   fuzz     the fuzz targets
#   plot     the benchmark's plot
# Usage: scripts/install_deps.sh GROUP...
set -euo pipefail
packages=()
for group in "$@"; do
  case $group in
    build) packages+=(g++ cmake make libc-bin) ;;
    test) packages+=(g++ cmake make libgtest-dev libc-bin locales) ;;
    windows) packages+=(cmake make g++-mingw-w64-x86-64-posix wine64 unzip locales) ;;
    fuzz) packages+=(clang libclang-rt-14-dev cmake make) ;;
    plot) packages+=(gnuplot-nox) ;;
    *) echo "install_deps.sh: unknown group $group" >&2; exit 2 ;;
  esac
done
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (install them as root: apt-get install ${missing[*]})" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
