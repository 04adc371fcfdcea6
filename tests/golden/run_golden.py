#!/usr/bin/python3
"""Runs miaid on typed keys and compares its final screen with a golden file.

    run_golden.py BINARY CASE.keys [CASE.keys ...]
    run_golden.py --update BINARY CASE.keys ...   (writes the .screen files; check them by hand)
    run_golden.py --emulator "qemu-aarch64 -L /usr/aarch64-linux-gnu" BINARY CASE.keys ...
        (a cross-built binary, run by the emulator)

Each CASE.keys holds the bytes typed, read by the program from standard input; CASE.screen
holds what it must write to standard output, a file: the final screen as text. The run must
end by itself with exit status 0 and write nothing to standard error.
"""

import difflib
import os
import shlex
import subprocess
import sys
import tempfile

TIMEOUT_SECONDS = 20


def visible(line: str) -> str:
    """A line with control characters escaped and its end marked, so blanks show in a diff."""
    shown = "".join(c if c.isprintable() else "\\x%02x" % ord(c) for c in line)
    return shown + "|"


def run(binary: list[str], keys_path: str) -> tuple[int, bytes, bytes]:
    environment = dict(os.environ)
    environment.pop("NO_COLOR", None)
    # Run from an ssh session without a terminal the program would say so on standard error.
    environment.pop("SSH_CONNECTION", None)
    with open(keys_path, "rb") as keys, tempfile.TemporaryFile() as out:
        result = subprocess.run(
            binary,
            stdin=keys,
            stdout=out,
            stderr=subprocess.PIPE,
            env=environment,
            timeout=TIMEOUT_SECONDS,
            check=False,
        )
        out.seek(0)
        return result.returncode, out.read(), result.stderr


def check(binary: list[str], keys_path: str, update: bool) -> bool:
    name = os.path.basename(keys_path)[: -len(".keys")]
    screen_path = keys_path[: -len(".keys")] + ".screen"
    try:
        status, output, errors = run(binary, keys_path)
    except subprocess.TimeoutExpired:
        print(f"FAIL {name}: no end within {TIMEOUT_SECONDS} s")
        return False
    ok = True
    if status != 0:
        print(f"FAIL {name}: exit status {status}, expected 0")
        ok = False
    if errors:
        print(f"FAIL {name}: standard error: {errors!r}")
        ok = False
    if update:
        with open(screen_path, "wb") as golden:
            golden.write(output)
        print(f"wrote {screen_path}")
        return ok
    with open(screen_path, "rb") as golden:
        expected = golden.read()
    if output != expected:
        print(f"FAIL {name}: the final screen differs from {screen_path}")
        print("(| marks the end of each line; - expected, + actual)")
        expected_lines = [visible(l) for l in expected.decode("utf-8", "replace").split("\n")]
        actual_lines = [visible(l) for l in output.decode("utf-8", "replace").split("\n")]
        for line in difflib.unified_diff(
            expected_lines, actual_lines, "expected", "actual", n=2, lineterm=""
        ):
            print(line)
        ok = False
    if ok:
        print(f"ok {name}")
    return ok


def main(arguments: list[str]) -> int:
    update = arguments[:1] == ["--update"]
    if update:
        arguments = arguments[1:]
    emulator: list[str] = []
    if arguments[:1] == ["--emulator"] and len(arguments) > 1:
        emulator = shlex.split(arguments[1])
        arguments = arguments[2:]
    if len(arguments) < 2 or not all(a.endswith(".keys") for a in arguments[1:]):
        print(__doc__, file=sys.stderr)
        return 2
    binary, cases = emulator + [arguments[0]], arguments[1:]
    results = [check(binary, case, update) for case in cases]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
