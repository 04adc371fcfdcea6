#!/usr/bin/env bash
# Installs the Debian packages a task needs, when they are missing.
#   scripts/setup.sh build   compiler, CMake, Ninja, GoogleTest
#   scripts/setup.sh test    and what the tests use: tmux, Python, clang's libFuzzer, binutils,
#                            strace, man-db
#   scripts/setup.sh package and what the Debian package needs: dpkg-dev, man-db, lintian
#   scripts/setup.sh cross   the cross compilers for aarch64 and armhf, qemu-user to run what
#                            they build, GoogleTest's sources to build it with them
#   scripts/setup.sh ci      all of these, and what CI adds: valgrind, clang-tidy, mingw-w64, wine
# As root the missing packages are installed with apt-get; otherwise the script names them.
set -euo pipefail

packages=(g++ cmake ninja-build libgtest-dev)
package=(dpkg-dev gzip man-db lintian)
cross=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user googletest)
case "${1:-build}" in
  build) ;;
  test) packages+=(tmux python3 clang libclang-rt-14-dev binutils strace man-db) ;;
  package) packages+=("${package[@]}") ;;
  cross) packages+=(python3 "${cross[@]}") ;;
  ci) packages+=(tmux python3 clang libclang-rt-14-dev binutils valgrind strace clang-tidy
                 man-db g++-mingw-w64-x86-64-posix wine64 "${package[@]}" "${cross[@]}") ;;
  *) echo "usage: $0 build|test|package|cross|ci" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing ${missing[*]}" >&2
if ! apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; then
  apt-get update >/dev/null
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi
