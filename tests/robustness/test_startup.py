"""A signal in the first moments of a run, before the program could have armed anything: the
terminal must come back exactly as it was. strace holds the program at its first signal
handler for a second, and the signal is sent in that window.

Usage: test_startup.py MIAID_BINARY
"""

import os
import shutil
import signal
import sys
import time
import unittest

import harness
from harness import Run
from terminal import check_output

BINARY = None
DELAY_US = 1_000_000

# The first rt_sigaction call waits a second before it runs.
STRACE = ["-f", "-o", "/dev/null", "-e", "trace=rt_sigaction",
          "-e", f"inject=rt_sigaction:delay_enter={DELAY_US}:when=1"]


def traced_child(strace_pid, binary, timeout=5.0):
    """The pid of the program strace started. strace first forks short-lived children of its
    own to probe what the kernel offers, so the first child is not always the program: it is
    the child that runs the program's binary."""
    deadline = time.monotonic() + timeout
    path = f"/proc/{strace_pid}/task/{strace_pid}/children"
    program = os.path.realpath(binary)
    while time.monotonic() < deadline:
        try:
            with open(path) as f:
                children = [int(pid) for pid in f.read().split()]
        except FileNotFoundError:
            children = []
        for child in children:
            try:
                if os.readlink(f"/proc/{child}/exe") == program:
                    return child
            except OSError:
                pass  # gone, or not yet exec'd
        time.sleep(0.01)
    raise harness.TimedOut("strace started no program")


class SignalBeforeTheHandlers(unittest.TestCase):
    def test_modes_as_before(self):
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            name = signal.Signals(number).name
            with self.subTest(signal=name):
                self.signal_in_the_held_second(number)

    def signal_in_the_held_second(self, number):
        with Run(BINARY, prefix=[shutil.which("strace"), *STRACE]) as run:
            program = traced_child(run.pid, BINARY)
            # Well inside the held second: the program has started, not yet armed.
            run.pump(0.3)
            try:
                os.kill(program, number)
            except ProcessLookupError:
                self.fail("the program was gone before the signal")
            status = run.wait_exit(timeout=10)
            self.assertEqual(run.modes_now(), run.modes_before, "terminal modes (stty -g)")
            check_output(run.output)
            # Ended by the break, or (where a runtime, such as a sanitizer's, sets a handler
            # before the program's own code runs) killed before it began.
            if status != 0:
                self.assertEqual((status, bytes(run.output)), (-number, b""),
                                 "killed after the program had begun")


def main():
    global BINARY
    BINARY = sys.argv.pop(1)
    program = unittest.main(exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
