#!/usr/bin/python3
"""Fails unless the golden sessions run against an installed program, as a distribution's
tests of its package run them: the sources configured with -DMIAID_TEST_BINARY=PROGRAM, and
`ctest -L golden`, with nothing built. The program here is a stand-in that counts its runs and
then runs the program built here.

usage: check_installed_golden.py --source-dir DIR --binary MIAID --cmake CMAKE --ctest CTEST
       --generator GENERATOR
"""

import argparse
import glob
import os
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    for option in ("--source-dir", "--binary", "--cmake", "--ctest", "--generator"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    cases = glob.glob(os.path.join(args.source_dir, "tests/golden/screens/*.keys"))
    with tempfile.TemporaryDirectory(prefix="miaid-installed-") as scratch:
        runs = os.path.join(scratch, "runs")
        installed = os.path.join(scratch, "miaid")
        with open(installed, "w") as f:
            f.write("#!/bin/sh\necho run >>'%s'\nexec '%s' \"$@\"\n" % (runs, args.binary))
        os.chmod(installed, 0o755)
        build = os.path.join(scratch, "build")
        configured = subprocess.run(
            [args.cmake, "-S", args.source_dir, "-B", build, "-G", args.generator,
             "-DMIAID_TEST_BINARY=" + installed], capture_output=True, text=True)
        if configured.returncode != 0:
            print("configure with -DMIAID_TEST_BINARY failed:\n" + configured.stdout
                  + configured.stderr)
            return 1
        tested = subprocess.run([args.ctest, "--test-dir", build, "-L", "golden",
                                 "--output-on-failure"], capture_output=True, text=True)
        try:
            with open(runs) as f:
                count = len(f.readlines())
        except FileNotFoundError:
            count = 0
        print(tested.stdout[-2000:] + tested.stderr)
        if tested.returncode != 0 or count != len(cases):
            print("ctest -L golden: exit %d, the installed program run %d times for %d cases"
                  % (tested.returncode, count, len(cases)))
            return 1
        if os.path.exists(os.path.join(build, "miaid")):
            print("the program was built, though the tests run the installed one")
            return 1
    print("ctest -L golden ran the %d sessions against the installed program" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
