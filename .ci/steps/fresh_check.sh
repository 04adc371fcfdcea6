#!/usr/bin/env bash
# The README's two commands on a fresh Debian 12: scripts/fresh-check.sh makes a minbase system
# with debootstrap, and there scripts/run.sh must reach the warning screen and scripts/test.sh
# pass every test. Needs root, as CI runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "$(id -u)" -ne 0 ]; then
  echo "-- skipped: the fresh Debian check needs root (CI runs as root)"
  exit 0
fi
bash scripts/fresh-check.sh
