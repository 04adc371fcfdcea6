#!/usr/bin/env bash
# Installs the Debian packages a task needs, when they are missing.
#   scripts/setup.sh build   compiler, CMake, Ninja, GoogleTest
#   scripts/setup.sh test    and what the tests use: tmux, Python, clang's libFuzzer, binutils,
#                            strace, man-db
#   scripts/setup.sh package and what the Debian package needs: dpkg-dev, man-db, lintian
#   scripts/setup.sh web     what the browser edition needs: emscripten, the VGA font
#   scripts/setup.sh ci      all of these, and what CI adds: valgrind, clang-tidy, mingw-w64, wine
# test and ci also install what the page's tests use: chromium, poppler-utils and, with npm, the
# package in tests/web (playwright-core, which drives Debian's chromium and downloads no browser).
# As root the missing packages are installed with apt-get; otherwise the script names them.
set -euo pipefail

packages=(g++ cmake ninja-build libgtest-dev)
package=(dpkg-dev gzip man-db lintian)
web=(emscripten fonts-pc)
web_tests=(chromium poppler-utils)
browser_tests=false
case "${1:-build}" in
  build) ;;
  test) packages+=(tmux python3 clang libclang-rt-14-dev binutils strace man-db "${web[@]}"
                   "${web_tests[@]}")
        browser_tests=true ;;
  package) packages+=("${package[@]}") ;;
  web) packages=("${web[@]}") ;;
  ci) packages+=(tmux python3 clang libclang-rt-14-dev binutils valgrind strace clang-tidy
                 man-db g++-mingw-w64-x86-64-posix wine64 "${package[@]}" "${web[@]}"
                 "${web_tests[@]}")
      browser_tests=true ;;
  *) echo "usage: $0 build|test|package|web|ci" >&2; exit 2 ;;
esac

# The page's tests: playwright-core as tests/web/package-lock.json pins it, installed with npm
# once Debian's packages are there. They need node 20 or newer (Debian's own node is 18).
browser_packages() {
  $browser_tests || return 0
  [ -f tests/web/node_modules/playwright-core/package.json ] && return 0
  local node_major
  node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
  if [ "$node_major" -lt 20 ] || ! command -v npm >/dev/null; then
    echo "The browser tests need node 20 or newer with npm; found node ${node_major}" >&2
    exit 1
  fi
  echo "Installing playwright-core into tests/web" >&2
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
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
echo "Installing ${missing[*]}" >&2
if ! apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; then
  apt-get update >/dev/null
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi
browser_packages
