#!/usr/bin/env bash
# The Debian package, as a distribution builds it: scripts/package.sh with the flags of
# dpkg-buildflags (warnings as errors here), the program linked dynamically. The build keeps
# its hardening; lintian finds no error, and every warning it gives is explained in the
# README; the package holds what it must. As root, it is then installed with dpkg -i, its
# /usr/bin/miaid runs scripted sessions against the golden screens, man finds its page, and
# it is removed again. Without root that last part is skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."

MIAID_WERROR=ON scripts/package.sh >build-deb.log 2>&1 || { cat build-deb.log; exit 1; }
deb=$(tail -n 1 build-deb.log)
rm -f build-deb.log
echo "-- $deb: $(stat -c %s "$deb") bytes"
echo "-- the distribution's flags: $(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"

python3 tests/hardening/check_hardening.py build-deb/miaid \
  --compile-commands build-deb/compile_commands.json --source-dir .

failed=0
fail() {
  echo "FAILED: $1" >&2
  failed=1
}

# What the package holds and needs: the program linked with the C library, its documents.
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/miaid ./usr/share/man/man1/miaid.1.gz ./usr/share/doc/miaid/changelog.gz \
  ./usr/share/doc/miaid/copyright; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "-- Depends: $depends"
grep -q 'libc6' <<<"$depends" || fail "no dependency on the C library: is the program static?"

# lintian: no error; each warning's tag named in the README, where it is explained.
status=0
lintian --display-info "$deb" >build-deb/lintian.txt 2>build-deb/lintian.err || status=$?
cat build-deb/lintian.txt
if grep -q '^E: ' build-deb/lintian.txt; then
  fail "lintian found errors"
elif [ "$status" -ne 0 ]; then
  cat build-deb/lintian.err >&2
  fail "lintian did not run (exit $status)"
fi
for tag in $(sed -n 's/^W: [^ ]* \([a-z0-9-]*\).*/\1/p' build-deb/lintian.txt | sort -u); do
  grep -qF -- "$tag" README.md || fail "lintian warning $tag is not explained in README.md"
done
echo "-- lintian: $(grep -c '^E: ' build-deb/lintian.txt || true) errors," \
  "$(grep -c '^W: ' build-deb/lintian.txt || true) warnings," \
  "$(grep -c '^I: ' build-deb/lintian.txt || true) notes"

if [ "$(id -u)" -ne 0 ]; then
  echo "-- skipped: installing the package with dpkg -i needs root (CI runs as root)"
  exit "$failed"
fi

export DEBIAN_FRONTEND=noninteractive
dpkg -i "$deb" >/dev/null
trap 'dpkg -r miaid >/dev/null 2>&1 || true' EXIT
[ "$(command -v miaid)" = /usr/bin/miaid ] || fail "miaid is not /usr/bin/miaid after dpkg -i"
python3 tests/golden/run_golden.py /usr/bin/miaid tests/golden/screens/*.keys ||
  fail "the installed program's screens differ from the golden ones"
page=$(man -w miaid) || fail "man -w miaid finds no page"
[ "$page" = /usr/share/man/man1/miaid.1.gz ] || fail "man -w miaid gives ${page:-nothing}"
echo "-- installed: /usr/bin/miaid, $page"
dpkg -r miaid >/dev/null
trap - EXIT
if [ -e /usr/bin/miaid ] || [ -e /usr/share/man/man1/miaid.1.gz ]; then
  fail "dpkg -r left the program or its page behind"
fi
echo "-- removed again"
[ "$failed" -eq 0 ] && echo "package: built, lintian clean of errors, installed, run and removed"
exit "$failed"
