#!/usr/bin/python3
"""Fails unless the manual page is clean and says what the program does.

  man --warnings -l   no warning from groff for the page
  lexgrog             the NAME section is one that whatis and apropos can read
  version             the page, the change log's newest release and the README name the
                      project's version
  example             the scripted-use example of the page and of the README are the same
                      command, and run on the program it gives the report it promises
  sections            SYNOPSIS says arguments are ignored and where the version is; the
                      page says that age and sex do not enter the model; the window notice
                      and its shorter forms are the renderer's texts, the notice for ssh
                      without a terminal the session's; the reference is the
                      report's; SEE ALSO, AUTHORS and LICENSE are there
  weights             the MODEL table's coefficients and constant are the model's, a yes
                      adding each once and a no twice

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


def sections(text):
    """The rendered page's sections by their headings (lines that start at column 0)."""
    found = {}
    name = None
    for line in text.splitlines():
        if line and not line[0].isspace() and line.upper() == line:
            name = line.strip()
            found.setdefault(name, [])
        elif name:
            found[name].append(line.strip())
    return {k: re.sub(r"\s+", " ", " ".join(v)).strip() for k, v in found.items()}


def source(source_dir, path):
    with open(os.path.join(source_dir, path)) as f:
        return f.read()


def quoted_strings(block):
    return [bytes(t, "utf-8").decode("unicode_escape") for t in re.findall(r'"((?:[^"\\]|\\.)*)"', block)]


def check_sections(manpage, version, source_dir):
    _, text, _ = rendered(manpage)
    page = sections(text)
    problems = []
    for name in ("SYNOPSIS", "MODEL", "TERMINALS", "REPORT", "SEE ALSO", "AUTHORS", "LICENSE"):
        if not page.get(name):
            problems.append("no %s section" % name)
    synopsis = page.get("SYNOPSIS", "")
    for words in ("Arguments are ignored", "miaid --version", "miaid %s" % version, "@(#)",
                  "strings(1)", "sccs what"):
        if words not in synopsis:
            problems.append("SYNOPSIS does not say %r" % words)
    # Every page named in SEE ALSO is one that man finds here.
    for name, section in re.findall(r"([\w.+-]+)\((\d)\)", page.get("SEE ALSO", "")):
        if run(["man", "-w", section, name]).returncode != 0:
            problems.append("SEE ALSO names %s(%s), which man does not find" % (name, section))
    whole = re.sub(r"\s+", " ", text)
    if "Age and sex do not enter the model" not in whole:
        problems.append("the page does not say that age and sex do not enter the model")

    # The notices, as the renderer writes them: every one in the page, the longest first.
    renderer = source(source_dir, "src/platform/terminal/terminal_renderer.cpp")
    block = re.search(r"\bnotices\s*\{(.*?)\};", renderer, re.S)
    notices = quoted_strings(block.group(1)) if block else []
    terminals = page.get("TERMINALS", "")
    if len(notices) < 2:
        problems.append("no window notices found in terminal_renderer.cpp")
    for notice in notices:
        if notice not in terminals:
            problems.append("TERMINALS lacks the notice %r" % notice)

    # The notice for ssh without a terminal, as the session writes it: its lines, one under
    # the other.
    session = source(source_dir, "src/platform/session.cpp")
    block = re.search(r"\bsshWithoutTerminalNotice\s*=(.*?);", session, re.S)
    ssh_notice = "".join(quoted_strings(block.group(1))).strip().split("\n") if block else []
    page_lines = [line.strip() for line in text.splitlines()]
    if not ssh_notice:
        problems.append("no sshWithoutTerminalNotice found in session.cpp")
    elif not any(page_lines[i:i + len(ssh_notice)] == ssh_notice for i in range(len(page_lines))):
        problems.append("the page lacks the notice %r line for line" % ssh_notice)

    # The reference, line for line as the report prints it.
    report = source(source_dir, "src/assessment/report.cpp")
    start = report.find('"<The Usefulness')
    citation = quoted_strings(report[start:report.find(">\"", start) + 2]) if start >= 0 else []
    lines = [line.strip() for line in text.splitlines()]
    wanted = [line.strip() for line in citation]
    if len(wanted) != 3 or not any(lines[i:i + 3] == wanted for i in range(len(lines))):
        problems.append("REPORT does not reproduce the reference %r" % wanted)
    if "exactly as the program prints it" not in page.get("REPORT", ""):
        problems.append("REPORT does not say the reference is reproduced exactly")

    if "the miaid developers" not in page.get("AUTHORS", "").lower():
        problems.append("AUTHORS does not name the miaid developers")
    licence = page.get("LICENSE", "")
    for words in ("the miaid developers", "MIT", "as is, without warranty", "LICENSE",
                  "/usr/share/doc/miaid/copyright", "Px_IBM_VGA9", "VileR", "CC BY-SA 4.0"):
        if words not in licence:
            problems.append("LICENSE does not say %r" % words)
    return not problems, "; ".join(problems) or "%d sections, %d notices, the reference" % (
        len(page), len(notices))


# Question numbers of the page, in the order the findings are asked.
QUESTION_ORDER = ["previousMi", "tWavesNormal", "tWaveInversion", "dyspnea", "stNormal",
                  "stShift", "sternalPain", "painPrimary", "anginaHistory"]


def check_weights(manpage, source_dir):
    model = source(source_dir, "src/assessment/probability_model.cpp")
    coefficients = {name: float(value) for name, value in re.findall(
        r"\{&Findings::(\w+)\b[^{}]*?(\d+\.\d+)\s*\}", model)}
    constant = re.search(r"\bconstant\s*=\s*(\d+\.\d+)", model)
    if sorted(coefficients) != sorted(QUESTION_ORDER) or not constant:
        return False, "the coefficients were not found in probability_model.cpp: %s" % coefficients
    _, text, _ = rendered(manpage)
    rows = re.findall(r"^\s+(.+?) \((\d)\)\s+(\d+\.\d+)\s+(\d+\.\d+)\s+(\d+\.\d+)\s*$",
                      text, re.M)
    problems = []
    seen = set()
    for label, number, coefficient, yes, no in rows:
        name = QUESTION_ORDER[int(number) - 1]
        seen.add(name)
        wanted = coefficients[name]
        if abs(float(coefficient) - wanted) > 1e-9 or abs(float(yes) - wanted) > 1e-9 or \
                abs(float(no) - 2 * wanted) > 1e-9:
            problems.append("%s (%s): %s %s %s, the model has %g" % (
                label, number, coefficient, yes, no, wanted))
    if seen != set(QUESTION_ORDER):
        problems.append("the table lacks %s" % sorted(set(QUESTION_ORDER) - seen))
    weights = [float(row[2]) for row in rows]
    if weights != sorted(weights, reverse=True):
        problems.append("the table is not ordered by weight, the heaviest first")
    table_constant = re.search(r"^\s+constant\s+-(\d+\.\d+)", text, re.M | re.I)
    if not table_constant or float(table_constant.group(1)) != float(constant.group(1)):
        problems.append("the table's constant is not -%s" % constant.group(1))
    for words in ("adds the coefficient once", "adds it twice"):
        if words not in re.sub(r"\s+", " ", text):
            problems.append("MODEL does not say a %r" % words)
    return not problems, "; ".join(problems) or "9 coefficients and the constant as in the model"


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
        ("sections", check_sections(args.manpage, args.version, args.source_dir)),
        ("weights", check_weights(args.manpage, args.source_dir)),
    ]
    for name, (ok, evidence) in checks:
        print("%-15s %s  %s" % (name, "ok    " if ok else "FAILED", evidence))
    return 0 if all(ok for _, (ok, _) in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
