#!/usr/bin/python3
"""Fails unless the manual page is clean and says what the program does.

  man --warnings -l   no warning from groff for the page
  lexgrog             the NAME section is one that whatis and apropos can read
  version             the page, the change log's newest release and the README name the
                      project's version
  example             the scripted-use example of the page and of the README are the same
                      command, and run on the program it gives the report it promises

usage: check_manual.py MANPAGE --version V --binary MIAID --source-dir DIR
"""

import argparse
import os
import re
import subprocess
import sys

# The example pipes answers into the program; its report must reach the class word.
EXAMPLE = re.compile(r"^\s*(printf '[^']*')\s*\|", re.M)
EXPECTED_REPORT_LINE = "   MYOCARDIAL INFARCTION IS HIGH"


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def rendered(manpage):
    """The page as man shows it, wide enough that no line is broken, and groff's warnings."""
    environment = dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8")
    result = run(["man", "--warnings", "-E", "UTF-8", "-l", manpage], env=environment)
    text = re.sub(r".\x08", "", result.stdout)  # overstrikes, should a pager have been used
    return result.returncode, text, result.stderr


def check_lint(manpage):
    status, text, warnings = rendered(manpage)
    if status != 0 or warnings.strip() or not text.strip():
        return False, "man --warnings: exit %d: %s" % (status, warnings.strip() or "no text")
    result = run(["lexgrog", manpage])
    if result.returncode != 0 or " - " not in result.stdout:
        return False, "lexgrog: %s" % (result.stdout + result.stderr).strip()
    return True, "groff clean; " + result.stdout.strip()


def check_version(manpage, version, source_dir):
    with open(manpage) as f:
        header = next(line for line in f if line.startswith(".TH "))
    problems = []
    if '"miaid %s"' % version not in header:
        problems.append("the page's .TH line does not name miaid %s: %s" % (version, header.strip()))
    with open(os.path.join(source_dir, "CHANGELOG.md")) as f:
        newest = re.search(r"^## (\S+) \(", f.read(), re.M)
    if not newest or newest.group(1) != version:
        problems.append("CHANGELOG.md's newest release is %s" % (newest and newest.group(1)))
    with open(os.path.join(source_dir, "README.md")) as f:
        if "miaid %s" % version not in f.read():
            problems.append("README.md does not name miaid %s" % version)
    return not problems, "; ".join(problems) or "miaid %s in all three" % version


def check_example(manpage, binary, source_dir):
    _, text, _ = rendered(manpage)
    in_manual = EXAMPLE.search(text)
    with open(os.path.join(source_dir, "README.md")) as f:
        in_readme = EXAMPLE.search(f.read())
    if not in_manual or not in_readme:
        return False, "no printf example in the %s" % ("manual" if not in_manual else "README")
    if in_manual.group(1) != in_readme.group(1):
        return False, "the examples differ:\n  %s\n  %s" % (in_manual.group(1), in_readme.group(1))
    keys = subprocess.run(["sh", "-c", in_manual.group(1)], capture_output=True, check=True).stdout
    environment = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
    result = subprocess.run([binary], input=keys, capture_output=True, env=environment, timeout=20)
    report = result.stdout.decode("utf-8", "replace").splitlines()
    if result.returncode != 0 or EXPECTED_REPORT_LINE not in report:
        return False, "the example's run (exit %d) does not end in a HIGH report:\n%s" % (
            result.returncode, "\n".join(report))
    return True, "%d keys, the report says HIGH" % len(keys)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("manpage")
    parser.add_argument("--version", required=True)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    checks = [
        ("man --warnings", check_lint(args.manpage)),
        ("version", check_version(args.manpage, args.version, args.source_dir)),
        ("example", check_example(args.manpage, args.binary, args.source_dir)),
    ]
    for name, (ok, evidence) in checks:
        print("%-15s %s  %s" % (name, "ok    " if ok else "FAILED", evidence))
    return 0 if all(ok for _, (ok, _) in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
