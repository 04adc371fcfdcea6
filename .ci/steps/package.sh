#!/usr/bin/env bash
# The packages to hand out, as scripts/package.sh builds them (warnings as errors here): the
# Debian package, with the flags of dpkg-buildflags and the program linked dynamically, and the
# Windows zip. Both are built twice, from clean build directories in different places, under
# different umasks, time zones and locales, and must be the same bytes. The build keeps its hardening, and every "no" of hardening-check is
# explained in the README; lintian finds no error but the two that the default maintainer,
# who names no address, draws, and every warning it gives is explained in
# the README; the package and the zip hold what they must. As root, the package is then
# installed with dpkg -i, its /usr/bin/miaid runs scripted sessions against the golden screens,
# man finds its page, and it is removed again. Without root that last part is skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."

failed=0
fail() {
  echo "FAILED: $1" >&2
  failed=1
}

rm -rf build-deb build-deb-again
started=$(date +%s)
(umask 022 && TZ=UTC LC_ALL=C MIAID_WERROR=ON scripts/package.sh) >build-deb.log 2>&1 ||
  { cat build-deb.log; exit 1; }
deb=$(tail -n 1 build-deb.log)
zip=$(tail -n 2 build-deb.log | head -n 1)
rm -f build-deb.log
echo "-- $deb: $(stat -c %s "$deb") bytes"
echo "-- $zip: $(stat -c %s "$zip") bytes"
echo "-- the distribution's flags: $(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"

# Reproducible: a second clean build elsewhere, by a user whose umask keeps everything private
# and whose clock and language differ, gives the same bytes.
# The time zone is given as a POSIX rule (UTC+12:45), which needs no tzdata.
(umask 077 && TZ=CHAST-12:45 LC_ALL=C.UTF-8 MIAID_WERROR=ON \
  MIAID_PACKAGE_DIR=build-deb-again scripts/package.sh) >build-deb-again.log 2>&1 ||
  { cat build-deb-again.log; exit 1; }
rm -f build-deb-again.log
for file in "$deb" "$zip"; do
  again=build-deb-again/$(basename "$file")
  first=$(sha256sum <"$file" | cut -d' ' -f1)
  second=$(sha256sum <"$again" | cut -d' ' -f1)
  if [ "$first" = "$second" ]; then
    echo "-- reproducible: $(basename "$file") sha256 $first under umask 022 and 077"
  else
    fail "two builds of $(basename "$file") differ: $first and $second"
  fi
done
# Whatever the umask: directories 0755, the program 0755, every other file 0644.
modes=$(dpkg-deb -c "build-deb-again/$(basename "$deb")" | awk '{
  wanted = ($1 ~ /^d/ || $NF ~ /\/bin\/[^\/]+$/) ? "rwxr-xr-x" : "rw-r--r--"
  if (substr($1, 2) != wanted) print $1, $NF }')
[ -z "$modes" ] || fail "the package built under umask 077 holds $modes"
rm -rf build-deb-again
echo "-- both packages built twice in $(($(date +%s) - started)) s"

# hardening-check on the program as packaged: each line that is not a yes explained in the README.
unpacked=build-deb/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
report=$(hardening-check --verbose "$unpacked/usr/bin/miaid" || true)
echo "$report"
while IFS= read -r line; do
  grep -qF -- "\`$line\`" README.md ||
    fail "hardening-check: '$line' is not explained in README.md"
done < <(sed -n 's/^ \([A-Z][A-Za-z -]*: \(no\|unknown\)\b.*\)$/\1/p' <<<"$report")
grep -q '^ Position Independent Executable: yes' <<<"$report" || fail "hardening-check: not a PIE"
cmp -s "$unpacked/usr/share/doc/miaid/copyright" docs/copyright ||
  fail "the package's copyright file is not docs/copyright"
strings -a "$unpacked/usr/bin/miaid" | grep -qx "@(#)miaid $(dpkg-deb -f "$deb" Version)" ||
  fail "the packaged program lacks its version line"

# The zip: the stripped program with its version line, the licence, the README.
names=$(python3 -c 'import sys, zipfile; print(" ".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
[ "$names" = "miaid.exe LICENSE README.txt THIRD-PARTY.txt" ] || fail "the zip holds $names"
zipped=build-deb/zipped
rm -rf "$zipped"
mkdir -p "$zipped"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$zipped"
cmp -s <(tr -d '\r' <"$zipped/LICENSE") LICENSE || fail "the zip's LICENSE is not LICENSE"
x86_64-w64-mingw32-objdump -t "$zipped/miaid.exe" | grep -q '^\[' && fail "miaid.exe is not stripped"
strings -a "$zipped/miaid.exe" | grep -qx "@(#)miaid $(dpkg-deb -f "$deb" Version)" ||
  fail "miaid.exe lacks its version line"
for words in "capital Y" "Ctrl+Break" "Where it comes from" "LICENSE"; do
  grep -qF "$words" "$zipped/README.txt" || fail "the zip's README.txt does not say $words"
done
echo "-- zip: $names; miaid.exe stripped, with its version line"

python3 tests/hardening/check_hardening.py build-deb/miaid \
  --compile-commands build-deb/compile_commands.json --source-dir . || fail "check_hardening.py"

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
lintian --fail-on none --display-info "$deb" >build-deb/lintian.txt 2>build-deb/lintian.err || status=$?
cat build-deb/lintian.txt
# The project has no address: built without -DMIAID_MAINTAINER, the package names the project
# alone, and lintian, which wants an address, says so in the control file and the change log.
errors=$(grep '^E: ' build-deb/lintian.txt || true)
if [ "$(dpkg-deb -f "$deb" Maintainer)" = "miaid developers" ]; then
  no_address='^E: miaid: (malformed-contact Maintainer miaid$|'
  no_address+='bogus-mail-host-in-debian-changelog miaid developers <> )'
  errors=$(grep -Ev "$no_address" <<<"$errors" || true)
fi
if [ -n "$errors" ]; then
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
# As a distribution's package tests run them (docs/packaging.md): nothing built.
rm -rf build-installed
cmake -S . -B build-installed -G Ninja -DMIAID_TEST_BINARY=/usr/bin/miaid >/dev/null
ctest --test-dir build-installed -L golden --output-on-failure >build-installed.log 2>&1 ||
  { cat build-installed.log; fail "the installed program's screens differ from the golden ones"; }
rm -rf build-installed build-installed.log
page=$(man -w miaid) || fail "man -w miaid finds no page"
[ "$page" = /usr/share/man/man1/miaid.1.gz ] || fail "man -w miaid gives ${page:-nothing}"
echo "-- installed: /usr/bin/miaid, $page"
dpkg -r miaid >/dev/null
trap - EXIT
if [ -e /usr/bin/miaid ] || [ -e /usr/share/man/man1/miaid.1.gz ]; then
  fail "dpkg -r left the program or its page behind"
fi
echo "-- removed again"
[ "$failed" -eq 0 ] &&
  echo "package: built twice alike, hardening and lintian explained, zip checked," \
    "installed, run and removed"
exit "$failed"
