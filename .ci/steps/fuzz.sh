#!/usr/bin/env bash
# Every fuzz target for about a minute on the sanitizer build; any finding fails CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/fuzz.sh ci
