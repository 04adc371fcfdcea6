#!/usr/bin/python3
"""Scripted runs of the Windows build: the final screen must be the POSIX build's, byte for byte.

Every keys/*.keys file is one run's keyboard, typed ahead. The Windows program (under an
emulator such as wine, when given) takes it once from a file and once from a pipe; the POSIX
program takes it from a pipe. Both must exit with status 0 and write the same screen text.

    scripted_screens.py --reference build/miaid --program build-win/miaid.exe \
        [--emulator /usr/lib/wine/wine64]
"""

import argparse
import difflib
import pathlib
import subprocess
import sys
import tempfile
import time

KEYS_DIR = pathlib.Path(__file__).resolve().parent / "keys"
RUN_TIMEOUT_S = 60  # wine may have to create its prefix first


def run(command, keys, from_file):
    """Runs the command with the keys on standard input; returns (status, output, seconds)."""
    started = time.monotonic()
    if from_file:
        with tempfile.TemporaryFile() as keys_file:
            keys_file.write(keys)
            keys_file.seek(0)
            done = subprocess.run(command, stdin=keys_file, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=RUN_TIMEOUT_S, check=False)
    else:
        done = subprocess.run(command, input=keys, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=RUN_TIMEOUT_S, check=False)
    return done.returncode, done.stdout, time.monotonic() - started


def start_wine_server(emulator):
    """Starts wine's server and wine's own services, and keeps them for the runs to come: without
    them each run would start them anew, for seconds. Returns the server when this started it."""
    if not pathlib.Path(emulator).name.startswith("wine"):
        return None
    server = pathlib.Path(emulator).with_name("wineserver")
    if not server.exists():
        return None
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
             "stderr": subprocess.DEVNULL, "check": False}
    # Status 0: started here; otherwise one is running already, and it is left as it is.
    started = subprocess.run([str(server), "-p"], **quiet).returncode == 0
    # The services start with the first program (and create the prefix when it is new). They
    # outlive it, holding its standard handles: so the first program is this one.
    subprocess.run([emulator, "cmd", "/c", "exit"], timeout=RUN_TIMEOUT_S, **quiet)
    return server if started else None


def describe_difference(expected, actual):
    lines = difflib.unified_diff(
        expected.decode("utf-8", "replace").splitlines(keepends=True),
        actual.decode("utf-8", "replace").splitlines(keepends=True),
        "POSIX build", "Windows build")
    text = "".join(lines)
    if not text:  # the same lines: the difference is in the line ends or bytes
        text = f"  expected {expected[:120]!r}\n  actual   {actual[:120]!r}\n"
    return text


def run_cases(reference, windows):
    """Runs every case; returns the exit status of the whole."""
    cases = sorted(KEYS_DIR.glob("*.keys"))
    if not cases:
        print(f"no cases in {KEYS_DIR}")
        return 1
    failures = 0
    for case in cases:
        keys = case.read_bytes()
        status, expected, _ = run([reference], keys, from_file=False)
        if status != 0:
            print(f"FAIL {case.stem}: the POSIX build exited with status {status}")
            failures += 1
            continue
        for from_file in (True, False):
            way = "file" if from_file else "pipe"
            status, actual, seconds = run(windows, keys, from_file)
            if status != 0:
                print(f"FAIL {case.stem} ({way}): exit status {status}")
                failures += 1
            elif actual != expected:
                print(f"FAIL {case.stem} ({way}): the screens differ")
                print(describe_difference(expected, actual))
                failures += 1
            else:
                print(f"ok   {case.stem} ({way}, {seconds:.2f} s)")
    print(f"{len(cases)} cases, {failures} failures")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reference", required=True, help="the POSIX build of the program")
    parser.add_argument("--program", required=True, help="the Windows build of the program")
    parser.add_argument("--emulator", default="", help="what runs the Windows program")
    args = parser.parse_args()

    windows = ([args.emulator] if args.emulator else []) + [args.program]
    server = start_wine_server(args.emulator)
    try:
        return run_cases(args.reference, windows)
    finally:
        if server:
            subprocess.run([str(server), "-k"], check=False)


if __name__ == "__main__":
    sys.exit(main())
