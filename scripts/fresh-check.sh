#!/usr/bin/env bash
# Checks the README's promise that on a fresh Debian machine its two commands do everything:
# makes a Debian 12 (bookworm) minbase system with debootstrap, with git as the user who cloned
# the sources has it, clones this checkout's commit into it, and there, as root:
#   scripts/run.sh   in an 80x25 tmux pane, until the warning screen stands; the break key
#                    (Ctrl+\) then ends it, and it must exit with status 0;
#   scripts/test.sh  to its end: its last line must be the verdict with none failed and none
#                    skipped, and its exit status 0.
# Needs root (debootstrap, chroot, mounts) and the network to Debian's mirror and the npm
# registry; installs debootstrap and tmux on this machine when they are missing. The packages
# in this machine's apt cache are used instead of downloading them again.
#   MIAID_FRESH_MIRROR    the Debian mirror (http://deb.debian.org/debian)
#   MIAID_FRESH_TIMEOUT   seconds each of the two commands may take (3600)
# The system lives in a new folder under /var/tmp; its mounts are undone and the folder removed
# on every way out, a failure or a signal among them. Prints the time each part took.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mirror=${MIAID_FRESH_MIRROR:-http://deb.debian.org/debian}
timeout=${MIAID_FRESH_TIMEOUT:-3600}
say() { echo "fresh-check: $*"; }

if [ "$(id -u)" -ne 0 ]; then
  say "needs root (debootstrap, chroot and mounts)" >&2
  exit 2
fi
missing=()
command -v debootstrap >/dev/null || missing+=(debootstrap)
command -v tmux >/dev/null || missing+=(tmux)
if [ ${#missing[@]} -ne 0 ]; then
  say "installing ${missing[*]} with apt-get"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y \
    --no-install-recommends "${missing[@]}" >/dev/null
fi

root=$(mktemp -d /var/tmp/miaid-fresh.XXXXXX)
root=$(realpath "$root")
socket=$root.tmux
log=$root.log
child=

# Every way out: what still runs in the system is ended, its mounts are undone, deepest first,
# and the folder is removed, but only once nothing is mounted below it any more.
clean_up() {
  local status=$? pid pids mounts
  trap - EXIT INT TERM HUP
  set +e
  [ -n "$child" ] && kill "$child" 2>/dev/null
  tmux -S "$socket" kill-server 2>/dev/null
  for signal in TERM KILL; do
    pids=()
    for pid in /proc/[0-9]*; do
      [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && pids+=("${pid#/proc/}")
    done
    [ ${#pids[@]} -eq 0 ] && break
    kill -s "$signal" "${pids[@]}" 2>/dev/null
    sleep 2
  done
  for attempt in 1 2 3; do
    mounts=$(awk -v top="$root/" 'index($5, top) == 1 { print $5 }' /proc/self/mountinfo |
      sort -r)
    [ -z "$mounts" ] && break
    for mount in $mounts; do
      umount "$mount" 2>/dev/null || { [ "$attempt" -eq 3 ] && umount -l "$mount"; }
    done
    sleep 1
  done
  if awk -v top="$root/" 'index($5, top) == 1 { found = 1 } END { exit !found }' \
    /proc/self/mountinfo; then
    say "could not undo the mounts below $root; it is left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
  rm -f "$socket" "$log"
  exit "$status"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Runs a command in the background and waits for it, so that a signal is acted on at once.
run() {
  "$@" &
  child=$!
  local status=0
  wait "$child" || status=$?
  child=
  return "$status"
}

elapsed() { echo "$(($(date +%s) - $1)) s"; }

started=$(date +%s)
say "making a Debian 12 minbase system in $root"
run debootstrap --variant=minbase --include=git --cache-dir=/var/cache/apt/archives bookworm \
  "$root" "$mirror" >"$log" 2>&1 || { tail -n 30 "$log"; say "debootstrap failed"; exit 1; }
# As a Debian 12 installed from its images: its updates and security updates, current lists.
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
EOF
# This machine's way to the network: its name servers, the certificate authorities it adds to
# Debian's (a proxy's, say), which the chroot's ca-certificates takes in when it is installed,
# and below the variables that name them or a proxy.
cp /etc/resolv.conf "$root/etc/resolv.conf"
if [ -d /usr/local/share/ca-certificates ]; then
  cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
network=()
for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY NODE_EXTRA_CA_CERTS \
  SSL_CERT_FILE SSL_CERT_DIR; do
  [ -n "${!name:-}" ] && network+=("$name=${!name}")
done
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
# The packages this machine has downloaded already, as hard links where the file system allows.
cp -l /var/cache/apt/archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null ||
  cp /var/cache/apt/archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
# A root login's environment there; the terminal's TERM where there is one.
inside=(chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${network[@]}")
run "${inside[@]}" apt-get -q update >"$log" 2>&1 || { cat "$log"; say "apt-get update failed"; exit 1; }

commit=$(git -C "$source_dir" rev-parse HEAD)
git clone -q --no-checkout "$source_dir" "$root/root/miaid"
git -C "$root/root/miaid" fetch -q "$source_dir" HEAD
git -C "$root/root/miaid" checkout -q --detach FETCH_HEAD
say "system ready in $(elapsed "$started"), with commit $commit in /root/miaid"

# scripts/run.sh in a terminal, as a user types it.
started=$(date +%s)
say "scripts/run.sh in an 80x25 tmux pane"
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -s fresh \
  "$(printf '%q ' "${inside[@]}") TERM=\$TERM /bin/sh -c 'cd /root/miaid && scripts/run.sh'
   echo \$? >$root/run.status
   exec sleep $timeout"
pane() { tmux -S "$socket" capture-pane -p -t fresh "$@"; }
until [[ "$(pane)" == *"Press 'RETURN' to go on."* ]]; do
  if [ -e "$root/run.status" ] || [ $(($(date +%s) - started)) -gt "$timeout" ]; then
    pane -S -200
    say "scripts/run.sh did not reach the warning screen"
    exit 1
  fi
  sleep 1
done
[[ "$(pane)" == *"**** WARNING ****"* ]] || { pane; say "the warning screen is not whole"; exit 1; }
reached=$(elapsed "$started")
tmux -S "$socket" send-keys -t fresh -H 1c
for _ in $(seq 60); do
  [ -e "$root/run.status" ] && break
  sleep 1
done
status=$(cat "$root/run.status" 2>/dev/null || echo "none")
if [ "$status" != 0 ]; then
  pane -S -200
  say "scripts/run.sh ended with status $status after the break key"
  exit 1
fi
tmux -S "$socket" kill-server
say "scripts/run.sh reached the warning screen in $reached and ended on the break key"

# scripts/test.sh, as CI runs it: no terminal, no standard input.
started=$(date +%s)
say "scripts/test.sh"
# Its set-up's apt and npm output stays in the log; the report from the build on is shown.
status=0
run timeout "$timeout" "${inside[@]}" /bin/sh -c 'cd /root/miaid && scripts/test.sh' \
  </dev/null >"$log" 2>&1 || status=$?
verdict=$(tail -n 1 "$log")
if [ "$status" -ne 0 ] || ! [[ "$verdict" =~ ^[0-9]+\ passed,\ 0\ failed$ ]]; then
  if grep -q '^== building' "$log"; then sed -n '/^== building/,$p' "$log"; else tail -n 60 "$log"; fi
  say "scripts/test.sh ended with status $status and the last line: $verdict"
  exit 1
fi
sed -n '/^== building/,$p' "$log"
say "scripts/test.sh passed in $(elapsed "$started"): $verdict"
say "passed"
