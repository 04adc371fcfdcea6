"""Long pastes into a run in a pseudo-terminal, as a terminal delivers them: written as fast as
the program reads, which a terminal's input buffer of a few kilobytes holds back, between the
paste markers when the program has asked for them, or without (a terminal that ignores the
request). Whatever the program has not read when it ends goes to the shell after it; nothing
may. Also the bounds: a paste whose end never comes, and input that never pauses.

Without a paste open the program takes input that stops for 150 ms as its end: a writer here
that pauses that long (descheduled on a loaded machine) would end its own paste. An attempt in
which the writer paused more than WRITER_GAP is inconclusive and made again.

Usage: test_pastes.py MIAID_BINARY
"""

import os
import select
import sys
import termios
import time
import unittest

import harness
from harness import ANSWER_KEYS, Run, end_state_problems, wait_for_warning

BINARY = None
PASTE_START, PASTE_END = b"\x1b[200~", b"\x1b[201~"
ASKED = b"\x1b[?2004h"


def shell_lines(count=None, size=None):
    lines = []
    while (count is None or len(lines) < count) and (size is None or
                                                     sum(map(len, lines)) < size):
        lines.append(f"echo leaked line {len(lines) + 1} >> leak.txt\r".encode())
    return b"".join(lines)


PASTES = {
    "answers, then 8 KB of lines": ANSWER_KEYS + shell_lines(size=8192),
    "a break in an answer, then 16 KB": b"\rJO\x1c" + shell_lines(size=16384),
    "answers, then 400 lines": ANSWER_KEYS + shell_lines(count=400),
}


WRITER_GAP = 0.1  # well under the 150 ms that end input without a paste open
ATTEMPTS = 3


class Gaps:
    """The longest time between successive write attempts (a write, or finding the terminal's
    buffer full): while the buffer is full the program has input, so only the writer's own
    pauses count."""

    def __init__(self):
        self.last = None
        self.longest = 0.0

    def attempt(self):
        now = time.monotonic()
        if self.last is not None:
            self.longest = max(self.longest, now - self.last)
        self.last = now


def write_until_end(run, data, gaps, timeout=15.0):
    """Writes `data` as fast as the terminal takes it, until it is all written and the program
    has ended; returns what was still unwritten when the program ended."""
    deadline = time.monotonic() + timeout
    while not run.exited:
        if time.monotonic() > deadline:
            raise harness.TimedOut("the program did not end")
        if data:
            gaps.attempt()
            _, writable, _ = select.select([], [run.master], [], 0.01)
            if writable:
                try:
                    data = data[os.write(run.master, data[:4096]):]
                except BlockingIOError:
                    pass
        run.pump(0 if data else 0.01)
    return data


def unread_input(run):
    """The bytes the terminal holds for whoever reads it next."""
    modes = termios.tcgetattr(run.slave)
    raw = list(modes)
    raw[3] &= ~termios.ICANON
    raw[6] = list(modes[6])
    raw[6][termios.VMIN] = 0
    raw[6][termios.VTIME] = 0
    termios.tcsetattr(run.slave, termios.TCSANOW, raw)
    try:
        got = b""
        while chunk := os.read(run.slave, 65536):
            got += chunk
        return got
    finally:
        termios.tcsetattr(run.slave, termios.TCSANOW, modes)


class Pastes(unittest.TestCase):
    def until_conclusive(self, attempt):
        """Makes attempt() again while it returns the writer's gap, an inconclusive attempt;
        it returns None once it has checked the program."""
        gaps = []
        while len(gaps) < ATTEMPTS:
            gap = attempt()
            if gap is None:
                return
            gaps.append(gap)
            print(f"inconclusive: the writer paused {gap * 1000:.0f} ms; made again",
                  file=sys.stderr)
        self.fail(f"inconclusive: in all {ATTEMPTS} attempts the writer paused longer than "
                  f"{WRITER_GAP * 1000:.0f} ms (" +
                  ", ".join(f"{gap * 1000:.0f} ms" for gap in gaps) + ")")

    def test_nothing_of_a_long_paste_reaches_the_shell(self):
        # A teletype is sent no escape sequence: its pastes are never marked.
        cases = [(name, paste, markers, "xterm-256color") for name, paste in PASTES.items()
                 for markers in (True, False)]
        cases += [(name, paste, False, "dumb") for name, paste in PASTES.items()]
        for name, paste, markers, term in cases:
            with self.subTest(paste=name, markers=markers, TERM=term):
                self.until_conclusive(lambda: self.paste_into_run(paste, markers, term))

    def paste_into_run(self, paste, markers, term):
        with Run(BINARY, env={"TERM": term}) as run:
            if term == "dumb":
                run.wait_for(harness.WARNING_PROMPT)
                run.wait_quiet()
            else:
                wait_for_warning(run)
            asked = ASKED in run.output
            data = PASTE_START + paste + PASTE_END if markers and asked else paste
            started = time.monotonic()
            gaps = Gaps()
            unwritten = write_until_end(run, data, gaps)
            self.assertEqual(run.wait_exit(), 0)
            # Between the markers a pause ends nothing.
            if gaps.longest > WRITER_GAP and not (markers and asked):
                return gaps.longest
            self.assertEqual(run.modes_now(), run.modes_before)
            leaked = len(unwritten) + len(unread_input(run))
            self.assertEqual(leaked, 0, f"{leaked} pasted bytes left for the shell")
            self.assertLess(time.monotonic() - started, 5)
            if term != "dumb":
                self.assertEqual(end_state_problems(run.screen), [])
            if b"\x1c" not in paste:
                self.assertIn(b"8/80>", run.output)
            self.assertEqual(asked, term != "dumb", "bracketed paste asked for")

    def test_dropping_is_bounded(self):
        # A paste whose end marker never comes is dropped for 5 s from the end; input that
        # never pauses, for 2 s. The terminal is given back all the same. Within the open
        # paste a pause ends nothing.
        cases = [("a paste without its end", PASTE_START + b"\r\x1c", 5.0, False),
                 ("input that never pauses", b"\r\x1c", 2.0, True)]
        for name, start, bound, pauses_matter in cases:
            with self.subTest(case=name):
                self.until_conclusive(lambda: self.drop_until_bound(start, bound, pauses_matter))

    def drop_until_bound(self, start, bound, pauses_matter):
        with Run(BINARY) as run:
            wait_for_warning(run)
            run.type(start)
            began = time.monotonic()
            gaps = Gaps()
            while not run.exited and time.monotonic() < began + bound + 3:
                gaps.attempt()
                try:
                    os.write(run.master, b"x")
                except BlockingIOError:
                    pass
                run.pump(0.02)
            took = time.monotonic() - began
            self.assertTrue(run.exited, f"still running {took:.1f} s after the break")
            self.assertEqual(run.wait_exit(), 0)
            if pauses_matter and gaps.longest > WRITER_GAP:
                return gaps.longest
            self.assertGreater(took, bound - 0.5)
            self.assertLess(took, bound + 1.0)
            self.assertEqual(run.modes_now(), run.modes_before)
            self.assertEqual(end_state_problems(run.screen), [])


if __name__ == "__main__":
    harness.run_tests(sys.modules[__name__])
