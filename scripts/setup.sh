#!/usr/bin/env bash
# Installs the Debian packages a task needs, when they are missing.
#   scripts/setup.sh build   what the program needs: the compiler, CMake, Ninja
#   scripts/setup.sh test    and what the tests use: GoogleTest, tmux, Python, clang's libFuzzer,
#                            binutils, strace, man-db, less (the pager test)
#   scripts/setup.sh package and what the packages need: dpkg-dev, man-db, lintian, devscripts
#                            (hardening-check), Python, mingw-w64 for the Windows zip
#   scripts/setup.sh cross   the cross compilers for aarch64 and armhf, qemu-user to run what
#                            they build, GoogleTest's sources to build it with them
#   scripts/setup.sh web     what the browser edition needs: emscripten, the VGA font, and
#                            fonttools with brotli to cut the font down
#   scripts/setup.sh ci      all of these, and what CI adds: valgrind, clang-tidy, wine
# test and ci also install what the page's tests use: the three engines (chromium, firefox-esr,
# webkit2gtk-driver with xvfb), poppler-utils, node with npm (Debian's, unless a node with its npm
# is on PATH) and, with npm, the packages tests/web/package-lock.json pins (puppeteer-core, which
# drives Debian's browsers and downloads none).
# As root the missing packages are installed with apt-get, which shows its progress (a fresh
# machine takes some minutes); otherwise the script names them. Its messages and apt's go to
# standard error, so that a calling script's own output stays as it is.
set -euo pipefail

packages=(g++ cmake ninja-build)
package=(dpkg-dev gzip man-db lintian devscripts python3 g++-mingw-w64-x86-64-posix)
cross=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user googletest)
web=(emscripten fonts-pc python3-fonttools python3-brotli)
web_tests=(chromium firefox-esr webkit2gtk-driver xvfb poppler-utils)
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  web_tests+=(nodejs npm)
fi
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

# The page's tests: the npm packages as tests/web/package-lock.json pins them, installed once
# Debian's packages are there, and again when the lock file changes. Node 18.20 (Debian 12's)
# or newer.
browser_packages() {
  $browser_tests || return 0
  [ tests/web/node_modules/.package-lock.json -nt tests/web/package-lock.json ] && return 0
  if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number);
                process.exit(a > 18 || (a === 18 && b >= 20) ? 0 : 1)' 2>/dev/null ||
     ! command -v npm >/dev/null; then
    echo "scripts/setup.sh: the browser tests need node 18.20 or newer with npm; found node" \
      "$(node --version 2>/dev/null || echo none)" >&2
    exit 1
  fi
  echo "scripts/setup.sh: installing the browser tests' npm packages into tests/web" >&2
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
# The package lists, folded to fit 80 columns.
listed() { echo "${missing[*]}" | fold -s -w 76 | sed 's/^/  /; s/ *$//' >&2; }
echo "scripts/setup.sh: installing ${#missing[@]} Debian packages and what they need" >&2
echo "with apt-get (some minutes on a fresh machine):" >&2
listed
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
echo "scripts/setup.sh: installed" >&2
listed
browser_packages
