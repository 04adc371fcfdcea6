"""The terminal given back when the run cannot end the ordinary way: a hang-up sent from
outside while the terminal is still there, a terminal that has stopped reading the program's
output, no descriptor to spare, standard output closed.

Usage: test_give_back.py MIAID_BINARY
"""

import fcntl
import os
import signal
import struct
import sys
import tempfile
import time
import unittest

import harness
from harness import (ANSWER_KEYS, ANSWERS, Run, end_state_problems, wait_for_warning,
                     wait_redrawn)
from terminal import check_output, row_text, trimmed, unwrapped

BINARY = None
PRLIMIT = "/usr/bin/prlimit"
HANG_UP_LIMIT = 1.0  # a hang-up gives the terminal back within this, or gives up
# A run whose terminal does not read ends within the time it may spend writing to it, the
# moment of quiet in which the keys still coming are dropped, and room for a loaded machine.
BLOCKED_END_LIMIT = 2.0 + 0.15 + 1.5
STOP_LIMIT = 1.5  # a stop while a write waits acts within this (it waits 0.1 s for the write)
# A wait for the terminal to take output sleeps: of the 3 s, at most 5 per cent on a processor.
BLOCKED_SECONDS = 3.0
BLOCKED_CPU_SHARE = 0.05

# Up to the name, half typed.
NAME_TYPED = b"\rSMI"
NAME_ROW = "NAME                         ? SMI"


def descriptor_limit(count):
    return [PRLIMIT, f"--nofile={count}:{count}", "--"]


def cpu_seconds(pid):
    """The processor time the process has used, user and system."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(") ", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def dynamically_linked():
    """Whether the program names a loader (an ELF PT_INTERP header), as a build with
    -DMIAID_STATIC=OFF does."""
    with open(BINARY, "rb") as f:
        image = f.read()
    wide = image[4] == 2  # ELFCLASS64
    order = "<" if image[5] == 1 else ">"
    if wide:
        offset, = struct.unpack_from(order + "Q", image, 32)
        size, count = struct.unpack_from(order + "HH", image, 54)
    else:
        offset, = struct.unpack_from(order + "I", image, 28)
        size, count = struct.unpack_from(order + "HH", image, 42)
    return any(struct.unpack_from(order + "I", image, offset + i * size)[0] == 3  # PT_INTERP
               for i in range(count))


def inherited_descriptors():
    """The descriptors above standard error that the program inherits from this process (the
    test runner may leave some open)."""
    found = set()
    for name in os.listdir("/proc/self/fd"):
        try:
            if int(name) > 2 and os.get_inheritable(int(name)):
                found.add(int(name))
        except OSError:  # the listing's own descriptor, closed by now
            pass
    return found


def fewest_descriptors(static_limit):
    """The descriptor limit for a run that has none to spare: a static program starts with
    static_limit; a dynamic one needs one descriptor more, which its loader opens each library
    with in turn (under static_limit it ends with exit status 127), and which the program has
    free once it runs."""
    if not dynamically_linked():
        return descriptor_limit(static_limit)
    free = 3
    while free in inherited_descriptors():
        free += 1
    return descriptor_limit(free + 1)


def skip_without_descriptors(test):
    """A sanitizer's runtime opens files before the program starts: with no descriptor to spare
    it cannot run at all."""
    with open(BINARY, "rb") as f:
        image = f.read()
        if b"libasan" in image or b"AddressSanitizer" in image:
            test.skipTest("a sanitizer build needs descriptors of its own")


class GivenBack(unittest.TestCase):
    def assertGivenBack(self, run):
        check_output(run.output)
        self.assertEqual(run.exit_code, 0, "exit status")
        self.assertEqual(run.modes_now(), run.modes_before, "terminal modes (stty -g)")
        self.assertEqual(end_state_problems(run.screen), [])

    def copied_text(self, run):
        block, _, _ = run.screen.copied_block()
        return trimmed(row_text(r) for r in unwrapped(block))

    def wait_exit_within(self, run, seconds):
        started = time.monotonic()
        while not run.exited and time.monotonic() - started < seconds:
            run.pump(0.01) if run.master_open else time.sleep(0.01)
        self.assertTrue(run.exited, f"still running {seconds} s later")
        return time.monotonic() - started


class HangUpFromOutside(GivenBack):
    """SIGHUP sent while the terminal is alive: the screen it leaves is the one a break
    leaves, the copy in the normal screen included."""

    def check(self, prefix=()):
        with Run(BINARY, prefix=prefix) as run:
            wait_for_warning(run)
            run.type(NAME_TYPED)
            run.wait_for(b"SMI")
            run.wait_quiet()
            run.signal(signal.SIGHUP)
            self.wait_exit_within(run, HANG_UP_LIMIT)
            run.wait_exit()
            self.assertGivenBack(run)
            self.assertEqual(self.copied_text(run), [NAME_ROW])

    def test_terminal_given_back_in_full(self):
        self.check()

    def test_with_no_descriptor_to_spare(self):
        skip_without_descriptors(self)
        self.check(prefix=fewest_descriptors(0))


class OutputNotRead(GivenBack):
    """The terminal stops reading while the program writes (a frozen terminal, a stalled
    connection): what ends or stops the run still acts at once."""

    def blocked_run(self, run):
        wait_for_warning(run)
        run.type(NAME_TYPED)
        run.wait_for(b"SMI")
        run.wait_quiet()
        run.freeze()
        frozen = run.write_counts()
        # The echo of these keys cannot be written.
        run.type(b"TH")
        run.wait_write_refused(frozen)

    def test_ending_while_a_write_is_blocked(self):
        endings = {"SIGTERM": signal.SIGTERM, "SIGINT": signal.SIGINT, "SIGHUP": signal.SIGHUP,
                   "SIGQUIT": signal.SIGQUIT, "break key": None}
        for name, number in endings.items():
            with self.subTest(ending=name), Run(BINARY) as run:
                self.blocked_run(run)
                if number is None:
                    run.type(b"\x1c")
                else:
                    run.signal(number)
                # Bounded by what it may spend writing to a terminal that never reads.
                self.wait_exit_within(run, BLOCKED_END_LIMIT)
                # The modes are back while the terminal still reads nothing.
                self.assertEqual(run.modes_now(), run.modes_before, "terminal modes")
                self.assertEqual(run.exit_code, 0)
                run.thaw()
                run.wait_exit()
                check_output(run.output)

    def test_a_blocked_write_sleeps_through_resizes_and_sees_the_break_key(self):
        # Each resize is a signal that ends the wait for room: the wait must go on asleep,
        # not spin, and a break key typed meanwhile still ends the run.
        with Run(BINARY) as run:
            self.blocked_run(run)
            used = cpu_seconds(run.pid)
            started = time.monotonic()
            tall = False
            while time.monotonic() - started < BLOCKED_SECONDS:
                tall = not tall
                run.resize(26 if tall else 25, 80)
                time.sleep(0.05)
            used = cpu_seconds(run.pid) - used
            self.assertLess(used, BLOCKED_CPU_SHARE * BLOCKED_SECONDS,
                            f"{used:.2f} s of processor time while blocked for 3 s")
            run.type(b"\x1c")
            self.wait_exit_within(run, BLOCKED_END_LIMIT)
            self.assertEqual(run.exit_code, 0)

    def test_no_flag_is_left_on_the_shared_terminal_when_killed_in_a_blocked_write(self):
        # The terminal's open file is the shell's too: were O_NONBLOCK set on it when the
        # program dies, the shell's next program would find reads that fail with EAGAIN.
        left = 0
        for attempt in range(20):
            with self.subTest(attempt=attempt), Run(BINARY) as run:
                self.blocked_run(run)
                run.resize(26, 80)  # a signal while the write waits
                time.sleep(0.01 * (attempt % 5))
                run.signal(signal.SIGKILL)
                run.thaw()
                run.wait_exit()
                if fcntl.fcntl(run.slave, fcntl.F_GETFL) & os.O_NONBLOCK:
                    left += 1
        self.assertEqual(left, 0, "runs of 20 that left O_NONBLOCK on the terminal")

    def test_stop_while_a_write_is_blocked(self):
        with Run(BINARY) as run:
            self.blocked_run(run)
            stopped_at = time.monotonic()
            run.signal(signal.SIGTSTP)
            self.assertIsNotNone(run.wait_event("stopped", timeout=STOP_LIMIT + 1),
                                 "SIGTSTP did not stop it")
            self.assertLess(time.monotonic() - stopped_at, STOP_LIMIT,
                            "the stop waited for the terminal")
            self.assertEqual(run.modes_now(), run.modes_before, "modes while stopped")
            # Nothing that was held back is lost: thawed and continued, the run shows the keys
            # and can be finished.
            run.thaw()
            mark = len(run.output)
            run.signal(signal.SIGCONT)
            self.assertIsNotNone(run.wait_event("continued"))
            wait_redrawn(run, mark)
            run.wait_screen(lambda screen: screen.text_rows()[0].startswith(NAME_ROW + "TH"),
                            "the held keys stood in the name")
            run.wait_quiet()
            self.assertEqual(trimmed(run.screen.text_rows()), [NAME_ROW + "TH"])
            run.type(b"\r" + b"".join(a + b"\r" for a in ANSWERS[2:]))
            run.wait_exit()
            self.assertGivenBack(run)


class StandardOutputElsewhere(GivenBack):
    def test_standard_output_closed(self):
        # The screen is drawn once on the terminal and copied once into its normal screen;
        # the final text has nowhere to go.
        with Run(BINARY, stdout="closed") as run:
            wait_for_warning(run)
            run.type(ANSWER_KEYS)
            run.wait_exit()
            self.assertGivenBack(run)
            self.assertEqual(run.output.count(b"Vellmorand"), 2, "the report's last row")
            self.assertTrue(any("IS HIGH" in row for row in self.copied_text(run)))

    def test_no_descriptor_left_for_the_terminal(self):
        # Standard output a file and no descriptor left to open /dev/tty with: the run is drawn
        # on standard input's terminal, which is open for writing. A dynamic program opens
        # /dev/tty with the descriptor its loader needed, and is drawn there alike.
        skip_without_descriptors(self)
        report = harness.scripted_screen(BINARY, ANSWER_KEYS)
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "report.txt")
            with Run(BINARY, stdout=path, prefix=fewest_descriptors(3)) as run:
                wait_for_warning(run)
                run.type(ANSWER_KEYS)
                run.wait_exit()
                self.assertGivenBack(run)
                self.assertEqual(self.copied_text(run), report)
            with open(path, encoding="utf-8") as f:
                self.assertEqual(trimmed(f.read().split("\n")), report)


if __name__ == "__main__":
    harness.run_tests(sys.modules[__name__])
