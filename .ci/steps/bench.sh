#!/usr/bin/env bash
# CI: the session benchmark once, in check mode: fails when the byte figures exceed their
# bounds; prints every figure.
set -euo pipefail
cd "$(dirname "$0")/../.."
bench/run.sh --check
