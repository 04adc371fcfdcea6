"""scripts/test.sh reports in 80 columns and ends with its verdict: it is run on a small
project whose tests pass, fail, are skipped and have a long name, with the set-up, the
project's build and the fuzzing replaced by stand-ins, and ctest the real one.

usage: test_test_command.py --source-dir DIR --cmake CMAKE --ctest CTEST --generator GENERATOR
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None
FUZZ_TABLE = """target             workers   executions  exec/s a core result
fuzz_key_decoder         1        19595           3919 ok
fuzz_screen              1        31256           6251 ok
"""


def stand_in(path, text):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + text)
    os.chmod(path, 0o755)


class TestCommand(unittest.TestCase):
    def run_test_command(self, environment):
        with tempfile.TemporaryDirectory(prefix="miaid-test-command-") as top:
            os.makedirs(os.path.join(top, "scripts"))
            os.makedirs(os.path.join(top, "bin"))
            for name in ("test.sh", "test_report.py"):
                shutil.copy(os.path.join(ARGS.source_dir, "scripts", name),
                            os.path.join(top, "scripts", name))
            stand_in(os.path.join(top, "scripts", "setup.sh"), "exit 0\n")
            stand_in(os.path.join(top, "scripts", "fuzz.sh"),
                     "cat <<'TABLE'\n" + FUZZ_TABLE + "TABLE\n")
            configured = subprocess.run(
                [ARGS.cmake, "-S", os.path.join(ARGS.source_dir, "tests/scripts/fixture"), "-B",
                 os.path.join(top, "build"), "-G", ARGS.generator], capture_output=True,
                text=True)
            self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
            # The project is built already: cmake does nothing, ctest is the real one.
            stand_in(os.path.join(top, "bin", "cmake"), "exit 0\n")
            os.symlink(ARGS.ctest, os.path.join(top, "bin", "ctest"))
            env = dict(os.environ, PATH=os.path.join(top, "bin") + ":/usr/bin:/bin",
                       **environment)
            result = subprocess.run([os.path.join(top, "scripts", "test.sh")],
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    env=env, timeout=120)
        return result.returncode, (result.stdout + result.stderr).splitlines()

    def test_report_and_verdict(self):
        cases = [
            ({"MIAID_FIXTURE_FAIL": "1"}, 1, "4 passed, 1 failed, 1 skipped"),
            ({"MIAID_FIXTURE_FAIL": ""}, 0, "5 passed, 0 failed, 1 skipped"),
        ]
        for environment, status, verdict in cases:
            with self.subTest(environment=environment):
                exit_status, lines = self.run_test_command(environment)
                report = "\n".join(lines)
                self.assertEqual(lines[-1] if lines else "", verdict, report)
                self.assertEqual(exit_status, status, report)
                wide = [line for line in lines if len(line) > 80]
                self.assertEqual(wide, [], "lines wider than 80 columns")
                self.assertIn("skipped: skipped: no browser here", lines)
                if status:
                    # The failing test's own standard error, and how to run it alone.
                    self.assertIn("program: no room", lines)
                    self.assertTrue(any("fails_when_asked (Failed)" in line for line in lines),
                                    report)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--ctest", required=True)
    parser.add_argument("--generator", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
