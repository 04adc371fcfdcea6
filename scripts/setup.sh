#!/usr/bin/env bash
# Installs the Debian packages a task needs, when they are missing.
#   scripts/setup.sh build   what the program needs: the compiler, CMake, Ninja
#   scripts/setup.sh test    and what the tests use: GoogleTest, tmux, Python, clang's libFuzzer,
#                            binutils, strace, man-db, less (the pager test), and node with npm
#                            (Debian's, where no node is on the PATH)
#   scripts/setup.sh package and what the packages need: dpkg-dev, man-db, lintian, devscripts
#                            (hardening-check), Python, mingw-w64 for the Windows zip
#   scripts/setup.sh cross   the cross compilers for aarch64 and armhf, qemu-user to run what
#                            they build, GoogleTest's sources to build it with them
#   scripts/setup.sh web     what the browser edition needs: emscripten, the VGA font
#   scripts/setup.sh ci      all of these, and what CI adds: valgrind, clang-tidy, wine
# test and ci also install what the page's tests use: chromium, poppler-utils and, with npm, the
# package in tests/web (playwright-core, which drives Debian's chromium and downloads no browser).
# As root the missing packages are installed with apt-get, which shows its progress (a fresh
# machine takes some minutes); otherwise the script names them. Its messages and apt's go to
# standard error, so that a calling script's own output stays as it is.
set -euo pipefail

packages=(g++ cmake ninja-build)
package=(dpkg-dev gzip man-db lintian devscripts python3 g++-mingw-w64-x86-64-posix)
cross=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user googletest)
web=(emscripten fonts-pc)
web_tests=(chromium poppler-utils)
browser_tests=false
case "${1:-build}" in
  build) ;;
  test) packages+=(libgtest-dev tmux python3 clang libclang-rt-14-dev binutils strace man-db less
                   "${web[@]}" "${web_tests[@]}")
        browser_tests=true ;;
  package) packages+=("${package[@]}") ;;
  cross) packages+=(python3 "${cross[@]}") ;;
  web) packages=("${web[@]}") ;;
  ci) packages+=(libgtest-dev tmux python3 clang libclang-rt-14-dev binutils valgrind strace
                 clang-tidy man-db less g++-mingw-w64-x86-64-posix wine64 "${package[@]}"
                 "${cross[@]}" "${web[@]}" "${web_tests[@]}")
      browser_tests=true ;;
  *) echo "usage: $0 build|test|package|cross|web|ci" >&2; exit 2 ;;
esac
# The page's tests run in node: Debian's nodejs and npm, unless a node is there already (one
# from elsewhere brings its own npm, which Debian's npm would conflict with).
if $browser_tests && ! command -v node >/dev/null; then
  packages+=(nodejs npm)
fi

# The page's tests: playwright-core as tests/web/package-lock.json pins it, installed with npm
# once Debian's packages are there. They need node 20 or newer (Debian's own node is 18).
browser_packages() {
  $browser_tests || return 0
  [ -f tests/web/node_modules/playwright-core/package.json ] && return 0
  local node_major
  node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
  if [ "$node_major" -lt 20 ] || ! command -v npm >/dev/null; then
    echo "scripts/setup.sh: the browser tests need node 20 or newer with npm; found node" \
      "${node_major}" >&2
    exit 1
  fi
  echo "scripts/setup.sh: installing playwright-core into tests/web with npm" >&2
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >&2)
}
cd "$(dirname "$0")/.."

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  browser_packages
  exit 0
fi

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
browser_packages
