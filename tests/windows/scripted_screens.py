#!/usr/bin/python3
"""Scripted runs of the Windows build: its final screens must be those of the POSIX build.

The cases are the golden screens (tests/golden/screens: NAME.keys typed ahead, NAME.screen the
screen expected) and this folder's keys/*.keys, the line ends and key sequences that a Windows
program could take differently, whose screen is what the POSIX build (--reference) writes. The
Windows program, under an emulator such as wine when one is given, takes each case's keys once
from a file and once from a pipe; it must exit with status 0, write nothing to standard error
and write the expected screen byte for byte.

    scripted_screens.py --program build-win/miaid.exe [--emulator /usr/lib/wine/wine64]
        [--reference build/miaid]
"""

import argparse
import difflib
import pathlib
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
GOLDEN_DIR = HERE.parent / "golden" / "screens"
KEYS_DIR = HERE / "keys"
RUN_TIMEOUT_S = 60  # wine may have to create its prefix first


def run(command, keys, from_file):
    """Runs the command with the keys on standard input; returns (status, output, errors, s)."""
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
    return done.returncode, done.stdout, done.stderr, time.monotonic() - started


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
        "expected", "Windows build")
    text = "".join(lines)
    if not text:  # the same lines: the difference is in the line ends or bytes
        text = f"  expected {expected[:120]!r}\n  actual   {actual[:120]!r}\n"
    return text


def expected_screen(case, reference):
    """The golden screen beside the keys, or what the POSIX build writes for them."""
    golden = case.with_suffix(".screen")
    if golden.exists():
        return golden.read_bytes(), None
    if not reference:
        return None, "no .screen file and no --reference build"
    status, screen, _, _ = run([reference], case.read_bytes(), from_file=False)
    if status != 0:
        return None, f"the POSIX build exited with status {status}"
    return screen, None


def check_case(case, windows, reference):
    """Runs one case both ways; returns the number of failures."""
    expected, problem = expected_screen(case, reference)
    if problem:
        print(f"FAIL {case.stem}: {problem}")
        return 1
    failures = 0
    keys = case.read_bytes()
    for from_file in (True, False):
        way = "file" if from_file else "pipe"
        status, actual, errors, seconds = run(windows, keys, from_file)
        if status != 0:
            print(f"FAIL {case.stem} ({way}): exit status {status}")
        elif errors:
            print(f"FAIL {case.stem} ({way}): standard error: {errors[:300]!r}")
        elif actual != expected:
            print(f"FAIL {case.stem} ({way}): the screens differ")
            print(describe_difference(expected, actual))
        else:
            print(f"ok   {case.stem} ({way}, {seconds:.2f} s)")
            continue
        failures += 1
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the Windows build of the program")
    parser.add_argument("--emulator", default="", help="what runs the Windows program")
    parser.add_argument("--reference", default="", help="the POSIX build of the program")
    args = parser.parse_args()

    cases = sorted(GOLDEN_DIR.glob("*.keys")) + sorted(KEYS_DIR.glob("*.keys"))
    if not cases:
        print("no cases")
        return 1
    windows = ([args.emulator] if args.emulator else []) + [args.program]
    server = start_wine_server(args.emulator)
    try:
        failures = sum(check_case(case, windows, args.reference) for case in cases)
    finally:
        if server:
            subprocess.run([str(server), "-k"], check=False)
    print(f"{len(cases)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
