#!/usr/bin/env bash
# Whole runs under valgrind memcheck: scripted runs from pipes, runs in a pseudo-terminal, and
# the whole-run fuzz target's corpus. Any memory error or leak fails.
#
# The release binary is a static PIE, in which memcheck cannot replace malloc: it would see no
# heap at all and report the static C library's own start-up. The same program is therefore
# built dynamically linked, with the release flags and debug information, in its own directory.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build-valgrind
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g \
  -DMIAID_STATIC=OFF -DMIAID_TESTS=ON -DMIAID_WERROR=ON >/dev/null
cmake --build "$build" --target miaid fuzz_whole_run_replay
binary=$PWD/$build/miaid
logs=$PWD/$build/valgrind
rm -rf "$logs"
mkdir -p "$logs"

memcheck=(valgrind --tool=memcheck --error-exitcode=1 --leak-check=full
          --errors-for-leak-kinds=definite,indirect --track-origins=yes)
failures=0

fail() {
  echo "FAILED: $1" >&2
  failures=$((failures + 1))
}

# scripted NAME INPUT EXPECTED: one run with INPUT on standard input; its screen text must
# hold EXPECTED.
scripted() {
  local name=$1 input=$2 expected=$3 status=0
  printf '%b' "$input" >"$logs/$name.in"
  "${memcheck[@]}" --log-file="$logs/$name.log" "$binary" <"$logs/$name.in" \
    >"$logs/$name.out" || status=$?
  if [ "$status" -ne 0 ]; then
    fail "$name: exit status $status"
    cat "$logs/$name.log" >&2
  elif ! grep -qF -- "$expected" "$logs/$name.out"; then
    fail "$name: the screen does not show: $expected"
    cat "$logs/$name.out" >&2
  else
    echo "ok: $name ($(grep -o 'total heap usage: .*' "$logs/$name.log"))"
  fi
}

# Answers longer than a short string holds, so that the texts live on the heap.
details='\rJONATHAN QUINCY SMITHERSON\rMALE, 45 YEARS OLD\r45\rTHE FIRST OF JANUARY 1990\rDR JONES, CORONARY CARE UNIT\r'
citation='Vellmorand,et al,Ann Int Med,92(2)part 1:238-242,8/80>'
scripted all-yes "${details}Y\rY\rY\rY\rY\rY\rY\rY\rY\r" "$citation"
scripted all-no "${details}N\rN\rN\rN\rN\rN\rN\rN\rN\r" "$citation"
scripted error-6 '\rSMITH\rM\r1E39\r1/1/90\r' 'Error 6  at pgm-ctr:'
scripted break-at-finding "${details}Y\rN\x1cY\rY\r" 'T WAVES NORMAL?'
scripted end-of-input "${details}Y\rN" 'HISTORY OF PREVIOUS M.I.?'

# In a pseudo-terminal: the screen drawn live, keys in raw mode, the break key as SIGQUIT.
/usr/bin/python3 - "$binary" "$logs" "${memcheck[@]}" <<'EOF' || fail "the runs in a pseudo-terminal"
import fcntl, os, pty, select, struct, sys, termios, time

binary, logs, memcheck = sys.argv[1], sys.argv[2], sys.argv[3:]


def read_until(fd, wanted, seconds, seen):
    """Reads what the program writes until wanted appears or the time is up."""
    deadline = time.monotonic() + seconds
    while wanted not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            return seen, False
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the program has gone and the terminal hung up
            return seen, wanted in seen
        if not chunk:
            return seen, wanted in seen
        seen += chunk
    return seen, True


def run(name, keys, expected):
    """One run in a 25x80 pseudo-terminal; the keys are typed once the warning screen shows."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.execvp(memcheck[0], memcheck + ["--log-file=%s/%s.log" % (logs, name), binary])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    seen, shown = read_until(fd, b"Press 'RETURN' to go on.", 60, b"")
    ok = shown
    if shown:
        for key in keys:
            os.write(fd, key)
            time.sleep(0.05)
        seen, ok = read_until(fd, expected, 60, seen)
    if not ok:
        os.kill(pid, 9)
    # Drain the terminal so that the program can finish writing.
    read_until(fd, b"\0never\0", 5, b"")
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    code = os.waitstatus_to_exitcode(status)
    if not ok or code != 0:
        print("FAILED: pty %s: %s, exit status %s" % (name, "seen" if ok else "not seen", code))
        sys.stdout.write(open("%s/%s.log" % (logs, name)).read())
        return False
    print("ok: pty %s" % name)
    return True


details = [b"\r", b"SMITH\x7f\x7fTH\r", b"M\r", b"45\r", b"1/1/90\x1b[D0\r", b"DR\x1b\x1bDR X\r"]
results = [
    run("pty-all-yes", details + [b"YES\r"] * 9, b"Vellmorand"),
    run("pty-break", details + [b"NO\r", b"N", b"\x1c"], b"\x1b[?1049l"),
]
sys.exit(0 if all(results) else 1)
EOF

# Every input of the whole-run fuzz target's corpus, through its plain driver in one process: the
# runs with the renderer painting every present into the terminal model.
if "${memcheck[@]}" --log-file="$logs/fuzz-corpus.log" "$build/tests/fuzz_whole_run_replay" \
  fuzz/corpus/fuzz_whole_run >"$logs/fuzz-corpus.out"; then
  echo "ok: fuzz corpus, $(cat "$logs/fuzz-corpus.out")"
else
  fail "the whole-run fuzz corpus"
  tail -n 40 "$logs/fuzz-corpus.log" >&2
fi

if [ "$failures" -ne 0 ]; then
  echo "valgrind: runs failed, see FAILED above; logs in $logs" >&2
  exit 1
fi
echo "valgrind: every run clean"
