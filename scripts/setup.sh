#!/usr/bin/env bash
# Installs the Debian packages a task needs, when they are missing.
#   scripts/setup.sh build   compiler, CMake, Ninja, GoogleTest
#   scripts/setup.sh test    and what the tests use: tmux, Python, clang's libFuzzer, binutils,
#                            strace, man-db, less (the pager test)
#   scripts/setup.sh package and what the packages need: dpkg-dev, man-db, lintian, devscripts
#                            (hardening-check), Python, mingw-w64 for the Windows zip
#   scripts/setup.sh cross   the cross compilers for aarch64 and armhf, qemu-user to run what
#                            they build, GoogleTest's sources to build it with them
#   scripts/setup.sh ci      all of these, and what CI adds: valgrind, clang-tidy, wine
# As root the missing packages are installed with apt-get, which shows its progress (a fresh
# machine takes some minutes); otherwise the script names them. Its messages and apt's go to
# standard error, so that a calling script's own output stays as it is.
set -euo pipefail

packages=(g++ cmake ninja-build libgtest-dev)
package=(dpkg-dev gzip man-db lintian devscripts python3 g++-mingw-w64-x86-64-posix)
cross=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user googletest)
case "${1:-build}" in
  build) ;;
  test) packages+=(tmux python3 clang libclang-rt-14-dev binutils strace man-db less) ;;
  package) packages+=("${package[@]}") ;;
  cross) packages+=(python3 "${cross[@]}") ;;
  ci) packages+=(tmux python3 clang libclang-rt-14-dev binutils valgrind strace clang-tidy
                 man-db less g++-mingw-w64-x86-64-posix wine64 "${package[@]}" "${cross[@]}") ;;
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
echo "scripts/setup.sh: installing ${#missing[@]} Debian packages with apt-get:" \
  "${missing[*]} (with their dependencies; some minutes on a fresh machine)" >&2
# Another apt-get may hold the lock for a while; it is waited for, not failed on.
install() {
  apt-get -o DPkg::Lock::Timeout=900 -o Dpkg::Use-Pty=0 install -y --no-install-recommends \
    "${missing[@]}" >&2
}
if ! install; then
  echo "scripts/setup.sh: updating the package lists and trying again" >&2
  apt-get -o DPkg::Lock::Timeout=900 update >&2
  install
fi
echo "scripts/setup.sh: installed ${missing[*]}" >&2
