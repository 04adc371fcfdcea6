#!/usr/bin/env bash
# Builds the page into DIR with the flags of a Debian package build (dpkg-buildflags: the
# hardening flags and -g) and checks that it is the page of an ordinary build, byte for byte.
#   distribution_flags.sh DIR PAGE
set -euo pipefail
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
echo "CXXFLAGS=$CXXFLAGS"
echo "LDFLAGS=$LDFLAGS"
"$(dirname "$0")/../../scripts/web.sh" --no-setup "$1"
cmp "$1/miaid.html" "$2"
echo "the same page: $(stat -c %s "$2") bytes"
