"""Whatever is typed, miaid writes to a terminal only its own sequences and UTF-8 glyphs.

Hostile key streams and random ones run through the real binary in a pseudo-terminal; every
byte it writes is parsed, and the copy it leaves in the normal screen is compared with what a
scripted run of the same keys writes.

Usage: test_safe_output.py MIAID_BINARY
"""

import multiprocessing
import sys
import unittest

import harness
from harness import ANSWERS, Run, end_state_problems, wait_for_warning
from key_streams import timed_storm_run
from terminal import UnsafeOutput, check_output, row_text, trimmed, unwrapped

BINARY = None


class OutputChecker(unittest.TestCase):
    """The checker itself: it must accept the program's sequences and nothing else."""

    def test_accepts_the_programs_own_sequences(self):
        for data in [
            b"\x1b[?1049h\x1b[?25l\x1b[1;24r\x1b[H\x1b[2J\x1b[0;5;31;40mWARNING\x1b[0m",
            b"\x1b[25;80H\x1b[3A\x1b[12B\x1b[C\x1b[79D\x1b[52G\r\n\x08\x07\x1b[K",
            b"\x1b[5;25;33;97;47m\x1b[m\x1b[r\x1b[?1049l\x1b[?25h",
            "\u263a\u25ba\u25c4\u2302\u00c7\u2591\u2592\u2593\u2502\u00a0\u25a0".encode(),
        ]:
            with self.subTest(data=data):
                check_output(data)

    def test_rejects_every_foreign_byte(self):
        for data in [
            b"\x1b(B",  # charset designation
            b"\x1b7",  # save cursor the DEC way
            b"\x1b]0;title\x07",  # window title
            b"\x1b[1m",  # bold
            b"\x1b[38;5;7m",  # one of the terminal's own sixteen colours, by the palette
            b"\x1b[38;2;256;0;0m",  # a direct colour out of range
            b"\x1b[38;2;170;85m",  # a direct colour cut short
            b"\x1b[3J",  # erase the scrollback
            b"\x1b[?1h",  # application cursor keys
            b"\x1b[?1000h",  # mouse reporting
            b"\x1b[6n",  # cursor position report: the terminal would answer
            b"\x1b[c",  # device attributes: the same
            b"\x1b[2;1r",  # another scrolling region
            b"\x1b[1 q",  # cursor shape, with an intermediate byte
            b"\x1b[0K",  # erase, but not as the program writes it
            b"\x1b[0H",
            b"\x9b31m",  # an 8-bit control sequence introducer
            b"\x0e",  # shift out
            b"\x7f",
            b"\x00",
            b"\xc3",  # cut short at the end
            b"\xe2\x96",
            b"\xc0\x80",  # overlong
            b"\xed\xa0\x80",  # a surrogate
            "\u0085".encode(),  # a C1 control as UTF-8
            "\u200b".encode(),  # zero width
            "\u0301".encode(),  # combining
            "\u65e5".encode(),  # two cells wide
            b"\x1b",  # unterminated at the end
            b"\x1b[12",
            b"\x1b[?25",
            b"\x1b[1\x1b[r",  # a sequence broken off by another
        ]:
            with self.subTest(data=data), self.assertRaises(UnsafeOutput):
                check_output(b"ok " + data)


EVERY_KEY = bytes(b for b in range(256) if b not in (0x0A, 0x0D, 0x1C))
LONG = bytes(0x21 + i % 94 for i in range(300))


def answered(answers):
    return b"".join(a + b"\r" for a in answers)


# Streams that end with the answers complete, or with a break after the last key.
STREAMS = {
    "every byte value at the pause and the name": (
        EVERY_KEY + b"\r" + EVERY_KEY + b"\r" + answered(ANSWERS[2:]), "answers"),
    "lines past 255 characters, erased across the edge": (
        b"\r" + LONG + b"\x7f" * 130 + LONG[:40] + b"\r" + answered(ANSWERS[2:]), "answers"),
    "long answers that scroll the questionnaire": (
        b"\r" + b"".join(a + LONG[: 200 - len(a)] + b"\r" for a in ANSWERS[1:]), "answers"),
    "break after the questionnaire scrolled": (
        b"\r" + b"".join(a + LONG[:180] + b"\r" for a in ANSWERS[1:12]) + LONG[:90], "break"),
    "escape sequences whole and cut short": (
        b"\r\x1b[A\x1b[1;5D\x1bOP\x1b[15~X\x1b[\x1bY\x1bO\x1b[200~Z\x1b[201~\r"
        + answered(ANSWERS[2:]), "answers"),
}

VARIANTS = [
    ("xterm 80x25", {}, 25, 80),
    ("sixteen colours", {"TERM": "xterm"}, 25, 80),
    ("direct colour", {"COLORTERM": "truecolor"}, 25, 80),
    ("no colour", {"NO_COLOR": "1"}, 25, 80),
    ("linux console", {"TERM": "linux"}, 25, 80),
    ("80x24", {}, 24, 80),
    ("shorter, 80x17", {}, 17, 80),
    ("wider, 100x30", {}, 30, 100),
    ("too small, 60x20", {}, 20, 60),
]


class HostileStreams(unittest.TestCase):
    def run_stream(self, keys, ending, env, rows, columns):
        with Run(BINARY, rows=rows, columns=columns, env=env) as run:
            if columns < 80 or rows < 16:
                run.wait_for(b"80 columns")  # a notice stands in place of the screen
                run.wait_quiet()
            else:
                wait_for_warning(run)
            run.type(keys)
            if ending == "break":
                run.wait_quiet()
                run.type(b"\x1c")
            run.wait_exit(timeout=10)
            check_output(run.output)
            self.assertEqual(run.exit_code, 0)
            self.assertEqual(run.modes_now(), run.modes_before)
            linux = env.get("TERM") == "linux"
            self.assertEqual(end_state_problems(run.screen, alternate=not linux), [])
            if linux:
                return
            # The copy in the normal screen is what a scripted run of the same keys writes,
            # each row whole even in a narrow window.
            block, _, _ = run.screen.copied_block()
            scripted_keys = keys + (b"\x1c" if ending == "break" else b"")
            self.assertEqual(trimmed(row_text(r) for r in unwrapped(block)),
                             harness.scripted_screen(BINARY, scripted_keys, env))

    def test_hostile_streams(self):
        for name, (keys, ending) in STREAMS.items():
            for variant, env, rows, columns in VARIANTS:
                with self.subTest(stream=name, terminal=variant):
                    self.run_stream(keys, ending, env, rows, columns)

    def test_random_streams(self):
        # The storm's random streams, a few dozen of them, on every kind of terminal.
        seeds = [(BINARY, 7_000_000 + i) for i in range(48)]
        with multiprocessing.get_context("fork").Pool(6) as pool:
            results = pool.map(timed_storm_run, seeds, chunksize=1)
        failures = {seed: problems for seed, problems, _ in results if problems}
        self.assertEqual(failures, {})


if __name__ == "__main__":
    harness.run_tests(sys.modules[__name__])
