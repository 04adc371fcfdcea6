"""Output that cannot be written: a pipe closed early, a closed or full standard output, and a
terminal that hangs up while the program waits or writes. The program neither crashes nor
hangs, and it exits with status 0.

Usage: test_output_faults.py MIAID_BINARY
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from harness import ANSWER_KEYS, Run, program_env, wait_for_warning

BINARY = None
HANG_UP_LIMIT = 1.0  # seconds from the hang-up to the program's end
# The end of a run: the terminal's modes back within 2 s whatever standard output does, and
# 2 s more for the final text; room for a loaded machine on top.
MODES_BACK_LIMIT = 2.0 + 2.0
TEXT_LIMIT = 2.0 + 2.0 + 2.5


def run_shell(command, keys, timeout=10):
    """Runs a shell command with $MIAID the program and $KEYS a file holding keys; returns the
    program's exit status, the shell's standard output and its standard error (the status line
    taken out)."""
    with tempfile.NamedTemporaryFile() as keys_file:
        keys_file.write(keys)
        keys_file.flush()
        env = program_env({"MIAID": BINARY, "KEYS": keys_file.name})
        # The program's exit status, not that of the last command of a pipeline.
        script = f"{command}; echo \"status=${{PIPESTATUS[0]}}\" >&2"
        result = subprocess.run(["bash", "-c", script], capture_output=True, timeout=timeout,
                                env=env)
    errors = result.stderr.decode()
    status_lines = [l for l in errors.splitlines() if l.startswith("status=")]
    assert status_lines, result.stderr
    errors = "".join(l + "\n" for l in errors.splitlines() if not l.startswith("status="))
    return int(status_lines[-1][len("status="):]), result.stdout, errors


def full_tmpfs(directory):
    """Mounts a small tmpfs on `directory` and fills it; False when mounting is not permitted."""
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", directory],
                          capture_output=True)
    if done.returncode != 0:
        return False
    try:
        with open(os.path.join(directory, "filler"), "wb") as f:
            while True:
                f.write(b"x" * 4096)
                f.flush()
    except OSError:
        pass
    return True


NO_SPACE = "miaid: the report could not be written: No space left on device\n"


class ScriptedOutputFaults(unittest.TestCase):
    def test_broken_or_missing_standard_output(self):
        cases = {
            "pipe closed after ten bytes": '"$MIAID" < "$KEYS" | head -c 10',
            "pipe closed before the first byte": '"$MIAID" < "$KEYS" | true',
            "standard output closed": '"$MIAID" < "$KEYS" >&-',
            "standard input and output closed": '"$MIAID" <&- >&-',
            "standard error closed too": '"$MIAID" < "$KEYS" >&- 2>&-',
        }
        for keys in (ANSWER_KEYS, b"\x1c", b""):
            for name, command in cases.items():
                with self.subTest(case=name, keys=keys[:6]):
                    started = time.monotonic()
                    status, _, errors = run_shell(command, keys)
                    self.assertEqual(status, 0)
                    self.assertNotIn("miaid:", errors)
                    self.assertLess(time.monotonic() - started, 5)

    def test_pipe_closed_early_still_receives_a_beginning(self):
        # The first bytes of the screen arrive before the reader goes away.
        status, out, _ = run_shell('"$MIAID" < "$KEYS" | head -c 10', ANSWER_KEYS)
        self.assertEqual(status, 0)
        self.assertEqual(len(out), 10)

    def test_a_report_that_cannot_be_written_fails(self):
        # A full disk, a file over the size limit, a standard output open only for reading:
        # one line on standard error and status 1, so that a script can tell that the report
        # was not saved. A broken pipe and a closed standard output stay silent (above).
        cases = {
            "a full disk": ('"$MIAID" < "$KEYS" > /dev/full', NO_SPACE),
            "over the file size limit": (
                '(ulimit -f 0; "$MIAID" < "$KEYS" > {directory}/report.txt)',
                "miaid: the report could not be written: File too large\n"),
            "open only for reading": (
                '"$MIAID" < "$KEYS" 1< "$KEYS"',
                "miaid: the report could not be written: Bad file descriptor\n"),
        }
        for keys in (ANSWER_KEYS, b"\x1c"):
            for name, (command, message) in cases.items():
                with self.subTest(case=name, keys=keys[:6]), \
                        tempfile.TemporaryDirectory() as directory:
                    status, _, errors = run_shell(command.format(directory=directory), keys)
                    self.assertEqual((status, errors), (1, message))
        with tempfile.TemporaryDirectory() as directory:
            if not full_tmpfs(directory):
                self.skipTest("mounting a tmpfs is not permitted here")
            try:
                report = os.path.join(directory, "report.txt")
                status, _, errors = run_shell(f'"$MIAID" < "$KEYS" > {report}', ANSWER_KEYS)
                self.assertEqual((status, errors), (1, NO_SPACE))
            finally:
                subprocess.run(["umount", directory], check=True)


class TerminalOutputFaults(unittest.TestCase):
    def test_a_report_that_cannot_be_written_from_a_terminal_run(self):
        # Drawn on the terminal, the report for standard output: the run goes as always, the
        # terminal is given back, and then the failure is told on standard error.
        with Run(BINARY, stdout="/dev/full") as run:
            wait_for_warning(run)
            run.type(ANSWER_KEYS)
            self.assertEqual(run.wait_exit(), 1)
            self.assertTrue(run.output.endswith(NO_SPACE.replace("\n", "\r\n").encode()),
                            run.output[-120:])
            self.assertEqual(run.modes_now(), run.modes_before)
            self.assertEqual(harness.end_state_problems(run.screen), [])


    def test_a_reader_that_never_reads(self):
        # Standard output a pipe that is full and never read: the terminal is given back
        # first, the text waits for its bound, then the loss is told and the status is 1.
        with Run(BINARY, stdout="full pipe") as run:
            wait_for_warning(run)
            run.type(ANSWER_KEYS)
            ended = time.monotonic()
            while run.modes_now() != run.modes_before:
                self.assertLess(time.monotonic() - ended, MODES_BACK_LIMIT,
                                "the terminal's modes were not given back")
                run.pump(0.02)
            self.assertEqual(run.wait_exit(timeout=TEXT_LIMIT), 1)
            self.assertLess(time.monotonic() - ended, TEXT_LIMIT)
            message = b"miaid: the report could not be written: "
            self.assertIn(message, run.output[-200:])
            self.assertEqual(harness.end_state_problems(run.screen), [])


class TerminalHangUp(unittest.TestCase):
    def assertEndsAtOnce(self, run):
        hung_up = time.monotonic()
        run.hang_up()
        deadline = hung_up + HANG_UP_LIMIT
        while not run.exited and time.monotonic() < deadline:
            run.pump(0.01)
        self.assertTrue(run.exited, f"still running {HANG_UP_LIMIT} s after the hang-up")
        self.assertEqual(run.exit_code, 0)

    def test_hang_up_while_waiting_for_a_key(self):
        # As a job of a shell that ignores the hang-up, the program sees only the end of its
        # input; as the session leader it also gets SIGHUP from the kernel.
        for leader in (False, True):
            for keys in (b"", b"\r", b"\rSMI"):
                with self.subTest(leader=leader, keys=keys), Run(BINARY, leader=leader) as run:
                    wait_for_warning(run)
                    run.type(keys)
                    run.wait_quiet()
                    self.assertEndsAtOnce(run)

    def test_hang_up_while_writing(self):
        # Keys whose echo the terminal never takes: the program waits to write, and the
        # hang-up must end that wait and the run.
        for leader in (False, True):
            with self.subTest(leader=leader), Run(BINARY, leader=leader) as run:
                wait_for_warning(run)
                run.freeze()
                frozen = run.write_counts()
                os.write(run.master, b"\rSMITH")
                run.wait_write_refused(frozen)
                self.assertEndsAtOnce(run)

    def test_hang_up_while_stopped(self):
        # Stopped by SIGTSTP with the terminal given back, then the terminal goes away: once
        # continued, the program ends without touching it.
        with Run(BINARY) as run:
            wait_for_warning(run)
            run.signal(signal.SIGTSTP)
            self.assertIsNotNone(run.wait_event("stopped"))
            run.hang_up()
            run.signal(signal.SIGCONT)
            deadline = time.monotonic() + HANG_UP_LIMIT
            while not run.exited and time.monotonic() < deadline:
                run.pump(0.01)
            self.assertTrue(run.exited, "still running after the hang-up")
            self.assertEqual(run.exit_code, 0)


if __name__ == "__main__":
    harness.run_tests(sys.modules[__name__])
