#!/usr/bin/python3
"""Fails unless a built binary names its version where strings(1) and what(1) look.

  strings   `strings -a` gives a line that ends in "miaid VERSION"
  what      the text after the marker "@(#)", up to what(1)'s terminators, is "miaid VERSION"
  arguments the program still takes no arguments: with --version it starts the same assessment
            as without (for a program that runs here; skipped for a Windows build)

usage: check_version.py BINARY --version V [--strings STRINGS] [--no-run]
"""

import argparse
import re
import subprocess
import sys

# what(1) prints from after the marker to the first of these (POSIX, SCCS).
WHAT_END = re.compile(rb'["\\>\n\0]')


def what(data):
    found = []
    start = data.find(b"@(#)")
    while start >= 0:
        text = data[start + 4:start + 4 + 512]
        end = WHAT_END.search(text)
        found.append(text[:end.start() if end else len(text)].decode("latin-1"))
        start = data.find(b"@(#)", start + 4)
    return found


def final_screen(binary, arguments):
    # The break key at once: the warning screen, written to standard output at the end.
    result = subprocess.run([binary, *arguments], input=b"\x1c", capture_output=True, timeout=20)
    return result.returncode, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--version", required=True)
    parser.add_argument("--strings", default="strings")
    parser.add_argument("--no-run", action="store_true")
    args = parser.parse_args()
    line = "miaid " + args.version
    checks = []

    listed = subprocess.run([args.strings, "-a", args.binary], capture_output=True, text=True,
                            check=True).stdout.splitlines()
    hits = [s for s in listed if s.endswith(line)]
    checks.append(("strings", bool(hits), hits[0] if hits else "no line ending in %r" % line))

    with open(args.binary, "rb") as f:
        marked = what(f.read())
    checks.append(("what", line in marked, "@(#) gives %s" % (marked or "nothing")))

    if not args.no_run:
        plain = final_screen(args.binary, [])
        asked = final_screen(args.binary, ["--version"])
        same = plain == asked and plain[0] == 0 and b"**** WARNING ****" in plain[1]
        checks.append(("arguments", same, "miaid --version starts the assessment" if same else
                       "miaid --version differs: exit %d, %r" % (asked[0], asked[1][:200])))

    for name, ok, evidence in checks:
        print("%-10s %s  %s" % (name, "ok    " if ok else "FAILED", evidence))
    return 0 if all(ok for _, ok, _ in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
