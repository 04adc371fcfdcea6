"""Signals at every stage of a run in a pseudo-terminal: the run ends as the break key (a
hang-up sent from outside too), or goes on after a stop or a resize and can be finished; whatever
happens the exit status is 0 and the terminal is given back as it was found.

Usage: test_signals.py MIAID_BINARY
"""

import signal
import sys
import unittest

import harness
from harness import (ANSWER_KEYS, ANSWERS, Run, end_state_problems, wait_for_warning,
                     wait_redrawn)
from terminal import check_output, glyph_row, row_text, trimmed, unwrapped

BINARY = None

BREAK_SIGNALS = {"SIGINT": signal.SIGINT, "SIGTERM": signal.SIGTERM, "SIGQUIT": signal.SIGQUIT}
# A stop from outside, whichever signal asks for it, gives the terminal back until SIGCONT.
STOP_SIGNALS = {"SIGTSTP+SIGCONT": signal.SIGTSTP, "SIGTTIN+SIGCONT": signal.SIGTTIN,
                "SIGTTOU+SIGCONT": signal.SIGTTOU}
KINDS = [*BREAK_SIGNALS, "SIGHUP", *STOP_SIGNALS, "SIGWINCH"]
STAGES = ["warning", "answer", "report"]

def shell_cursor(row, column):
    """Where the shell starts after a run that left the console's cursor at (row, column): there
    in column 1, else at the start of the next line."""
    return (row, column) if column == 1 else (row + 1, 1)


# Up to the dyspnea finding: the pause, five details and the first three findings.
BEFORE_DYSPNEA = b"".join(a + b"\r" for a in ANSWERS[:9])
DYSPNEA_TYPED = b"YE"
DYSPNEA_REST = b"S\r" + b"".join(a + b"\r" for a in ANSWERS[10:])


def wait_for_typed(run, question, typed):
    """Waits until the keys typed ahead stand after the question and the output has settled."""
    typed = typed.decode()
    run.wait_screen(lambda screen: any(question in row and row.rstrip().endswith(typed)
                                       for row in screen.text_rows()),
                    f"{typed!r} stood after {question!r}")
    run.wait_quiet()


def wait_for_notice(run):
    """Waits until the notice that the window is too small stands, and nothing else."""
    run.wait_screen(lambda screen: not screen.cursor_visible and "80" in screen.text_rows()[0],
                    "the notice that the window is too small")
    run.wait_quiet()


class Stage:
    """A run brought to a stage, with what the screen showed there."""

    def __init__(self, run, name):
        self.run = run
        self.name = name
        if name == "warning":
            wait_for_warning(run)
            self.rest = ANSWER_KEYS
        elif name == "answer":
            wait_for_warning(run)
            run.type(BEFORE_DYSPNEA + DYSPNEA_TYPED)
            wait_for_typed(run, "DYSPNEA?", DYSPNEA_TYPED)
            self.rest = DYSPNEA_REST
        else:
            wait_for_warning(run)
            run.type(ANSWER_KEYS[:-1])
            wait_for_typed(run, "HISTORY OF ANGINA?", ANSWERS[-1])
            self.rest = b"\r"
        screen = run.screen
        assert screen.on_alternate and screen.cursor_visible, "the input does not wait"
        self.text = trimmed(screen.text_rows())
        self.glyphs = screen.glyph_rows()[: len(self.text)]
        self.cursor = (screen.row, screen.column)
        self.mark = len(run.output)


class SignalMatrix(unittest.TestCase):
    passed = []

    @classmethod
    def setUpClass(cls):
        cls.report = harness.scripted_screen(BINARY, ANSWER_KEYS)
        assert any("IS HIGH" in row for row in cls.report), cls.report

    def copied(self, run):
        block, row, column = run.screen.copied_block()
        text = trimmed(row_text(r) for r in block)
        glyphs = [glyph_row(r) for r in block[: len(text)]]
        return text, glyphs, (row, column)

    def assertGivenBack(self, run):
        check_output(run.output)
        self.assertEqual(run.exit_code, 0, "exit status")
        self.assertEqual(run.modes_now(), run.modes_before, "terminal modes (stty -g)")
        self.assertEqual(end_state_problems(run.screen), [])

    def assertFullReport(self, run):
        block, _, _ = run.screen.copied_block()
        text = trimmed(row_text(r) for r in unwrapped(block))
        self.assertEqual(text, self.report, "the copy left in the normal screen is not the report")

    def assertScreenAsAt(self, run, stage):
        """The live screen shows again what it showed at the stage."""
        screen = run.screen
        self.assertTrue(screen.on_alternate)
        self.assertEqual(trimmed(screen.text_rows()), stage.text)
        self.assertEqual(screen.glyph_rows()[: len(stage.text)], stage.glyphs)
        self.assertTrue(screen.cursor_visible)
        self.assertEqual((screen.row, screen.column), stage.cursor)

    def finish(self, run, stage):
        run.type(stage.rest)
        run.wait_exit()
        self.assertGivenBack(run)
        self.assertFullReport(run)

    # The cases.

    def break_case(self, run, stage, number):
        if stage.name == "report":
            run.type(b"\r")
        run.signal(number)
        run.wait_exit()
        self.assertGivenBack(run)
        text, glyphs, cursor = self.copied(run)
        if stage.name != "report" or text == stage.text:
            # Ended at the input: the screen as it stood, the typed characters kept.
            self.assertEqual(text, stage.text)
            self.assertEqual(glyphs, stage.glyphs)
            self.assertEqual(cursor, shell_cursor(*stage.cursor))
            return
        # Ended while the report was written: what was written of it.
        joined, full = "\n".join(text), "\n".join(self.report)
        self.assertTrue(full.startswith(joined), f"not a beginning of the report: {text}")
        if not text:
            self.assertEqual(cursor, shell_cursor(1, 4))

    def hangup_case(self, run, stage):
        # A hang-up sent while the terminal is still there ends the run as the break key does,
        # and gives the terminal back in full.
        if stage.name == "report":
            run.type(b"\r")
        run.signal(signal.SIGHUP)
        run.wait_exit()
        self.assertGivenBack(run)
        text, glyphs, cursor = self.copied(run)
        if stage.name != "report":
            self.assertEqual(text, stage.text)
            self.assertEqual(glyphs, stage.glyphs)
            self.assertEqual(cursor, shell_cursor(*stage.cursor))
            return
        # Ended after the last answer: the screen it left, or as much of the report as was
        # written.
        joined, full = "\n".join(text), "\n".join(self.report)
        self.assertTrue(full.startswith(joined) or text[:len(stage.text)] == stage.text,
                        f"neither the answers nor a beginning of the report: {text}")

    def stop_case(self, run, stage, number):
        if stage.name == "report":
            run.type(b"\r")
        run.signal(number)
        stopped = run.wait_event("stopped", timeout=2)
        if stage.name != "report":
            self.assertIsNotNone(stopped, f"{signal.Signals(number).name} did not stop it")
        mark = len(run.output)
        if stopped:
            run.drain()  # what it wrote before it stopped
            run.update_screen()
            self.assertEqual(run.modes_now(), run.modes_before, "modes while stopped")
            self.assertEqual(end_state_problems(run.screen), [], "terminal while stopped")
            mark = len(run.output)
            run.signal(signal.SIGCONT)
            if stage.name != "report":  # a run that ends at once is not seen continued
                self.assertIsNotNone(run.wait_event("continued"), "SIGCONT did not continue it")
        if stage.name == "report":
            run.wait_exit()
            self.assertGivenBack(run)
            self.assertFullReport(run)
            return
        wait_redrawn(run, mark)
        self.assertScreenAsAt(run, stage)
        self.finish(run, stage)

    def resize_case(self, run, stage):
        if stage.name == "report":
            # Narrowed first: a run that ended before the window narrowed would have its copy
            # cut by the terminal, not by the program.
            run.resize(20, 60)
            wait_for_notice(run)
            run.type(b"\r")
            run.wait_exit()
            self.assertGivenBack(run)
            # Ended while the window was narrow, the copy wraps its rows and keeps them whole.
            self.assertFullReport(run)
            return
        run.resize(20, 60)
        wait_for_notice(run)
        rows = run.screen.text_rows()
        self.assertIn("80", rows[0])
        self.assertIn("16", rows[0])
        self.assertEqual(trimmed(rows), rows[:1], "only the notice stands on the screen")
        self.assertFalse(run.screen.cursor_visible)
        mark = len(run.output)
        run.resize(25, 80)
        wait_redrawn(run, mark, entered=False)
        self.assertScreenAsAt(run, stage)
        self.finish(run, stage)

    def run_case(self, kind, stage_name):
        with Run(BINARY) as run:
            stage = Stage(run, stage_name)
            if kind in BREAK_SIGNALS:
                self.break_case(run, stage, BREAK_SIGNALS[kind])
            elif kind == "SIGHUP":
                self.hangup_case(run, stage)
            elif kind in STOP_SIGNALS:
                self.stop_case(run, stage, STOP_SIGNALS[kind])
            else:
                self.resize_case(run, stage)

    def test_every_signal_at_every_stage(self):
        for kind in KINDS:
            for stage in STAGES:
                with self.subTest(signal=kind, stage=stage):
                    self.run_case(kind, stage)
                    SignalMatrix.passed.append((kind, stage))

    def test_break_byte_on_a_pipe_after_the_last_answer(self):
        # Keys from a pipe, the screen drawn live: the break pending before the report ends
        # the run at its first text, on the cleared screen.
        with Run(BINARY, stdin_bytes=ANSWER_KEYS + b"\x1c") as run:
            run.wait_exit()
            self.assertGivenBack(run)
            text, _, cursor = self.copied(run)
            self.assertEqual(text, [], "the report screen is not blank")
            self.assertEqual(cursor, shell_cursor(1, 4))

    def test_break_key_right_behind_a_key(self):
        # The key wakes the wait and the break key, a moment later, flushes it before it is
        # read: the read must not block with the break unseen. A race, so tried many times.
        hung = 0
        for i in range(100):
            with Run(BINARY) as run:
                run.wait_for(harness.SHOW_CURSOR)
                run.type(b"A")
                run.type(b"\x1c")
                try:
                    run.wait_exit(timeout=2)
                except harness.TimedOut:
                    hung += 1
                    continue
                self.assertEqual(run.exit_code, 0)
        self.assertEqual(hung, 0, "runs that did not end after the break key")

    def test_a_full_row_keeps_its_last_column_in_the_copy(self):
        # An answer that ends in column 80: the copy must not erase the glyph the terminal's
        # cursor stands on while its wrap is pending.
        with Run(BINARY) as run:
            wait_for_warning(run)
            run.type(b"\r" + b"A" * 49)
            run.wait_quiet()
            run.type(b"\x1c")
            run.wait_exit()
            self.assertGivenBack(run)
            text, _, cursor = self.copied(run)
            self.assertEqual(text, ["NAME                         ? " + "A" * 49])
            self.assertEqual(cursor, (2, 1))

    def test_unusual_modes_are_given_back(self):
        # Whatever the user had set, down to the control characters, comes back.
        modes = ["-icrnl", "-onlcr", "intr", "^G", "quit", "^_", "susp", "^Y", "erase", "^H",
                 "-echoe", "ixoff", "min", "3", "time", "7"]
        for ending in (b"\x1c", ANSWER_KEYS):
            with self.subTest(ending=ending[:8]), Run(BINARY, stty=modes) as run:
                wait_for_warning(run)
                run.type(ending)
                run.wait_exit()
                self.assertGivenBack(run)


def main():
    global BINARY
    BINARY = sys.argv.pop(1)
    program = unittest.main(exit=False, verbosity=2)
    print(f"signal cases passed: {len(SignalMatrix.passed)} of {len(KINDS) * len(STAGES)}")
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
