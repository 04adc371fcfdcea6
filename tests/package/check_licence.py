#!/usr/bin/python3
"""Fails unless the licence is stated wherever it must be, and the same everywhere.

  LICENSE          the MIT licence, copyright the miaid developers, with its "AS IS" clause
  docs/copyright   Debian's machine-readable format: Files: * under Expat, whose text is
                   LICENSE's; every licence named has its text; the browser edition's font
                   credited under CC-BY-SA-4.0
  README.md        a Licence section naming the licence, LICENSE and the font's credit
  windows readme   the zip's README.txt points to LICENSE

usage: check_licence.py --source-dir DIR
"""

import argparse
import os
import re
import sys

HOLDER = "the miaid developers"
FONT = "Px_IBM_VGA9"


def read(source_dir, path):
    with open(os.path.join(source_dir, path), encoding="utf-8") as f:
        return f.read()


def words(text):
    return re.sub(r"\s+", " ", text).strip()


def check_licence_file(source_dir):
    text = read(source_dir, "LICENSE")
    problems = []
    if not re.match(r"MIT License\n\nCopyright \(c\) \d{4} %s\n" % HOLDER, text):
        problems.append("LICENSE does not begin with the MIT title and 'Copyright (c) YEAR %s'"
                        % HOLDER)
    for clause in ("Permission is hereby granted, free of charge,",
                   "The above copyright notice and this permission notice shall be included",
                   'THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND'):
        if clause not in words(text):
            problems.append("LICENSE lacks %r" % clause)
    return not problems, "; ".join(problems) or "MIT, copyright %s" % HOLDER


def paragraphs(text):
    """Debian copyright paragraphs: field name -> value, continuation lines joined."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields = {}
        name = None
        for line in block.splitlines():
            if line.startswith((" ", "\t")) and name:
                fields[name] += "\n" + ("" if line.strip() == "." else line[1:])
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        result.append(fields)
    return result


def check_copyright(source_dir):
    text = read(source_dir, "docs/copyright")
    parts = paragraphs(text)
    problems = []
    if not parts or not parts[0].get("Format", "").startswith(
            "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0"):
        problems.append("no Format header of Debian's copyright format")
    files = [p for p in parts if "Files" in p]
    standalone = {p["License"].split("\n")[0]: p["License"].partition("\n")[2]
                  for p in parts if "License" in p and "Files" not in p and "Format" not in p}
    everything = [p for p in files if p["Files"].split() == ["*"]]
    if not everything or everything[0].get("License") != "Expat":
        problems.append("Files: * is not under License: Expat")
    elif HOLDER not in everything[0].get("Copyright", ""):
        problems.append("Files: * is not Copyright %s" % HOLDER)
    licence = read(source_dir, "LICENSE")
    permission = licence[licence.find("Permission is hereby granted"):] if licence else ""
    if words(standalone.get("Expat", "")) != words(permission):
        problems.append("the Expat text differs from LICENSE's")
    for p in files:
        first, _, text_here = p.get("License", "").partition("\n")
        for name in re.split(r"\s+(?:and|or)\s+", first.strip()):
            if not text_here.strip() and not standalone.get(name, "").strip():
                problems.append("License %s of Files: %s has no text" % (name, p["Files"]))
    font = [p for p in files if FONT in p.get("Comment", "")]
    if not font or "CC-BY-SA-4.0" not in font[0].get("License", "") or \
            "VileR" not in font[0].get("Copyright", ""):
        problems.append("no Files stanza credits %s to VileR under CC-BY-SA-4.0" % FONT)
    if "Attribution-ShareAlike 4.0 International Public License" not in words(
            standalone.get("CC-BY-SA-4.0", "")):
        problems.append("the CC-BY-SA-4.0 text is missing")
    return not problems, "; ".join(problems) or "%d Files stanzas, licences %s" % (
        len(files), ", ".join(sorted(standalone)))


def check_readme(source_dir):
    readme = read(source_dir, "README.md")
    section = re.search(r"^## Licen[cs]e\n(.*?)(?=^## |\Z)", readme, re.M | re.S)
    problems = []
    if not section:
        return False, "README.md has no Licence section"
    body = words(section.group(1))
    for phrase in (HOLDER, "MIT licence", "LICENSE", '"AS IS"', FONT, "VileR", "CC BY-SA 4.0",
                   "THIRD-PARTY.txt"):
        if phrase not in body:
            problems.append("the README's Licence section lacks %r" % phrase)
    windows = read(source_dir, "docs/windows-readme.txt")
    if "LICENSE" not in windows or "THIRD-PARTY.txt" not in windows:
        problems.append("docs/windows-readme.txt does not point to LICENSE and THIRD-PARTY.txt")
    return not problems, "; ".join(problems) or "Licence section and the zip's README"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    checks = [
        ("LICENSE", check_licence_file(args.source_dir)),
        ("copyright", check_copyright(args.source_dir)),
        ("README", check_readme(args.source_dir)),
    ]
    for name, (ok, evidence) in checks:
        print("%-10s %s  %s" % (name, "ok    " if ok else "FAILED", evidence))
    return 0 if all(ok for _, (ok, _) in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
