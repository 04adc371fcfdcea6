#!/usr/bin/python3
"""Runs ctest and reports in lines that fit 80 columns: one line for each test as it ends (a
name too long for its line shortened in the middle), the output of each failing test as ctest
shows it, the reason each skipped test gave, and the failed tests once more at the end. ctest
pads every line to its longest test name, 200 columns and more here.

usage: test_report.py COUNTS -- CTEST ARGUMENT...
Writes "PASSED FAILED SKIPPED" to the file COUNTS and exits with ctest's status.
"""

import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree

WIDTH = 80
# "  5/268 Test #264: web.screenshots ......***Failed    0.91 sec": the name, a blank and at
# least three dots. A name may hold blanks: GoogleTest's parameterised tests end in
# "  # GetParam() = VALUE", which repeats the last part of the name and is left out here.
RESULT = re.compile(r"^\s*(\d+)/(\d+) Test\s+#(\d+): (.+?) \.{3,}\s*(?:\*\*\*)?(\S.*?)\s+"
                    r"([\d.]+) sec$")
PARAMETER = re.compile(r"\s+# GetParam\(\) = .*$")
# ctest's own lines, which the report says in its own way.
OWN = re.compile(r"^(\s*Start\s+\d+: |Internal ctest changing into directory: |Test project )")
SUMMARY = re.compile(r"^\d+% tests passed, \d+ tests? failed out of \d+")
TOTAL_TIME = re.compile(r"^Total Test time \(real\) = +([\d.]+) sec")


def fitted(text, room):
    """The text, or its start and end around "..." when it is longer than room."""
    if len(text) <= room:
        return text
    head = (room - 3) // 2
    return text[:head] + "..." + text[len(text) - (room - 3 - head):]


def kind(status):
    if status == "Passed":
        return "ok"
    if status in ("Skipped", "Not Run (Disabled)"):
        return "skip"
    return "FAILED"


def skip_reasons(junit):
    """The last line of output of each skipped test, by name, from ctest's JUnit file."""
    reasons = {}
    try:
        cases = xml.etree.ElementTree.parse(junit).getroot().iter("testcase")
    except (OSError, xml.etree.ElementTree.ParseError):
        return reasons
    for case in cases:
        if case.get("status") in ("notrun", "disabled"):
            output = (case.findtext("system-out") or "").strip().splitlines()
            reasons[PARAMETER.sub("", case.get("name", ""))] = output[-1].strip() if output else ""
    return reasons


def main():
    counts_file, separator, *command = sys.argv[1:]
    if separator != "--" or not command:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory(prefix="miaid-ctest-") as scratch:
        junit = os.path.join(scratch, "results.xml")
        ctest = subprocess.Popen(command + ["--output-junit", junit], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, errors="replace")
        results = []  # (kind, number, name, status)
        in_summary = False
        blank = 0  # blank lines held back: those before the summary are dropped
        for line in ctest.stdout:
            line = line.rstrip("\n")
            match = RESULT.match(line)
            if not line.strip():
                blank += 1
                continue
            if not in_summary and not SUMMARY.match(line):
                print("\n" * blank, end="")
            blank = 0
            if match:
                done, total, number, name, status, seconds = match.groups()
                name = PARAMETER.sub("", name)
                results.append((kind(status), number, name, status))
                head = "%*s/%s %-6s %6.1f s  " % (len(total), done, total, kind(status),
                                                 float(seconds))
                print(head + fitted(name, WIDTH - len(head)), flush=True)
            elif SUMMARY.match(line):
                in_summary = True
            elif in_summary and TOTAL_TIME.match(line):
                print("ctest: %d tests in %.0f s" % (len(results),
                                                     float(TOTAL_TIME.match(line).group(1))))
            elif not in_summary and not OWN.match(line):
                print(line, flush=True)  # a failing test's own output, or ctest's complaint
        exit_status = ctest.wait()
        reasons = skip_reasons(junit)

    passed = sum(1 for r in results if r[0] == "ok")
    failed = [r for r in results if r[0] == "FAILED"]
    skipped = [r for r in results if r[0] == "skip"]
    for _, number, name, status in skipped:
        reason = reasons.get(name) or status
        # A test may say itself what it skipped ("skipped: NAME: why").
        line = reason if reason.startswith("skipped:") else "skipped: %s: %s" % (name, reason)
        print(fitted(line, WIDTH))
    if failed:
        print("failed:")
        for _, number, name, status in failed:
            print(fitted("  #%-4s %s (%s)" % (number, name, status), WIDTH))
        test_dir = command[command.index("--test-dir") + 1] if "--test-dir" in command else "."
        print(fitted("test #N alone: ctest --test-dir %s --output-on-failure -I N,N" % test_dir,
                     WIDTH))
    if exit_status != 0 and not failed:
        print("ctest ended with status %d and no failed test" % exit_status)
    with open(counts_file, "w") as f:
        f.write("%d %d %d\n" % (passed, len(failed) or (1 if exit_status != 0 else 0),
                                len(skipped)))
    return exit_status


if __name__ == "__main__":
    sys.exit(main())
