#!/usr/bin/python3
"""Fails unless `cmake --install` puts the program and its documents where they belong, both
with --prefix and with DESTDIR, and the installed program and manual page work. The DESTDIR
install is made with --strip, as the README shows it: the program loses its symbol table and
keeps its version line. Both are made under umask 077, and what they create must still be
readable by all: directories 0755, the program 0755, the documents 0644.

usage: check_install.py BUILD_DIR --cmake CMAKE --prefix-default PREFIX
"""

import argparse
import os
import subprocess
import sys
import tempfile

# Below the prefix; the manual page and the change log are installed compressed.
INSTALLED = ["bin/miaid", "share/man/man1/miaid.1.gz", "share/doc/miaid/changelog.gz",
             "share/doc/miaid/copyright"]
ANSWERS = b"\rJOHN\rF\r50\rTODAY\rDR X\r" + b"NO\r" * 9


def install(cmake, build, root, prefix=None, strip=False):
    command = [cmake, "--install", build] + (["--strip"] if strip else [])
    environment = dict(os.environ)
    if prefix is None:
        environment["DESTDIR"] = root
    else:
        command += ["--prefix", prefix]
        environment.pop("DESTDIR", None)
    result = subprocess.run(command, capture_output=True, text=True, env=environment)
    if result.returncode != 0:
        raise AssertionError("%s failed: %s" % (" ".join(command), result.stderr.strip()))


def mode_problems(created):
    """What is wrong with the permissions of everything below the directory `created`, which
    the installation made."""
    problems = []
    for directory, _, files in os.walk(created):
        paths = [(directory, 0o755)]
        paths += [(os.path.join(directory, name), 0o755 if os.path.basename(directory) == "bin"
                   else 0o644) for name in files]
        for path, wanted in paths:
            mode = os.stat(path).st_mode & 0o7777
            if mode != wanted:
                problems.append("%s has mode %04o, not %04o"
                                % (os.path.relpath(path, created), mode, wanted))
    return problems


def check_tree(top, created, stripped):
    problems = []
    for path in INSTALLED:
        if not os.path.isfile(os.path.join(top, path)):
            problems.append("missing " + path)
    if problems:
        return problems
    problems += mode_problems(created)
    run = subprocess.run([os.path.join(top, "bin/miaid")], input=ANSWERS, capture_output=True,
                         timeout=20)
    if run.returncode != 0 or b"UNLIKELY ACCORDING TO YOUR INPUT." not in run.stdout:
        problems.append("the installed program gave exit %d and no report" % run.returncode)
    with open(os.path.join(top, "bin/miaid"), "rb") as f:
        program = f.read()
    if b"@(#)miaid " not in program:
        problems.append("the installed program has no version line")
    if stripped and b".symtab" in program:
        problems.append("--strip left the symbol table in the program")
    page = subprocess.run(["man", "-l", os.path.join(top, INSTALLED[1])], capture_output=True,
                          text=True, env=dict(os.environ, MANWIDTH="80"))
    if page.returncode != 0 or "miaid - aid in judging" not in " ".join(page.stdout.split()):
        problems.append("man cannot read the installed page: " + page.stderr.strip())
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--prefix-default", required=True)
    args = parser.parse_args()
    failed = False
    with tempfile.TemporaryDirectory(prefix="miaid-install-") as scratch:
        # A user's umask that keeps everything private must not make the installation so.
        os.umask(0o077)
        prefix = os.path.join(scratch, "prefix")
        install(args.cmake, args.build, scratch, prefix=prefix)
        destdir = os.path.join(scratch, "destdir")
        install(args.cmake, args.build, destdir, strip=True)
        # DESTDIR goes before the configured prefix, which must be absolute for that.
        staged = destdir + os.path.abspath(args.prefix_default)
        for name, top, created, stripped in (("--prefix", prefix, prefix, False),
                                             ("DESTDIR", staged, destdir, True)):
            problems = check_tree(top, created, stripped)
            failed = failed or bool(problems)
            print("%-9s %s  %s" % (name, "FAILED" if problems else "ok    ",
                                   "; ".join(problems) or ", ".join(INSTALLED)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
