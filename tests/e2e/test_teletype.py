"""A terminal without cursor addressing (TERM dumb, empty or unset): the run printed as on a
teletype. Each prompt shows before its answer is typed, the answers are echoed as they are
typed, the report's rows follow one another in order, and the bytes the terminal receives hold
no escape sequence and no line feed without its carriage return. Output that is not a terminal
keeps the final screen as text."""

import os
import subprocess
import unittest

import screens
from screens import BACKSPACE, BREAK, ENTER
from tmux_terminal import MARKER, TmuxTerminal, binary

HISTORY = 1000  # more than a run prints


def lines(screen):
    return [screen.text(row) for row in range(1, screen.height + 1)]


def report_lines():
    """The standard session's report, rows 1-24, as the console shows it before its last line
    end."""
    rows = [""] * 24
    placed = screens.REPORT + [(screens.HIGH_ROW, screens.HIGH_COLUMN, "HIGH")]
    for row, column, text in placed:
        line = rows[row - 1].ljust(column - 1)
        rows[row - 1] = line[:column - 1] + text + line[column - 1 + len(text):]
    return [row.rstrip() for row in rows]


def warning_lines(typed=""):
    """The warning screen's rows 1-14 while the run waits, `typed` echoed after the prompt."""
    screen = screens.warning_screen()
    screen.put(screens.PROMPT_ROW, screens.TYPING_COLUMN, typed)
    return ["".join(cell.char for cell in row).rstrip() for row in screen.rows[:14]]


class Printed:
    """A TmuxTerminal running the program as a teletype, read with its whole history."""

    def __init__(self, terminal):
        self.terminal = terminal

    def screen(self):
        return self.terminal.screen(history=HISTORY)

    def wait_for_line(self, text, what):
        """Waits until the line the cursor is on reads `text` and the cursor stands right
        behind it: what the user sees while the program waits for the next key."""
        def shows(screen):
            row, column = screen.cursor
            return screen.text(row) == text.rstrip() and column == len(text) + 1
        return self.terminal.wait_until(lambda _: shows(self.screen()), what)

    def answer(self, prompt, answer, what):
        self.wait_for_line(prompt, f"the prompt of {what}")
        self.terminal.send(answer.encode())
        self.wait_for_line(prompt + answer, f"the echo of {what}")
        self.terminal.send(ENTER)


def plain_line_ends(test, recorded):
    test.assertNotIn(b"\x1b", recorded, "an escape sequence reached the terminal")
    bare = [i for i, byte in enumerate(recorded) if byte == 0x0A and recorded[i - 1:i] != b"\r"]
    test.assertEqual(bare, [], "line feeds without a carriage return before them")


class WholeRun(unittest.TestCase):
    def test_prompts_echoes_and_report_in_order(self):
        with TmuxTerminal(term="dumb", record=True) as terminal:
            printed = Printed(terminal)
            waiting = "Press 'RETURN' to go on.".rjust(screens.TYPING_COLUMN - 1)
            printed.wait_for_line(waiting, "the warning screen's prompt")
            # The warning screen above it, in its rows, after the one empty line of its clear.
            self.assertEqual(lines(printed.screen())[:15], [""] + warning_lines())
            terminal.send(ENTER)

            # The name with a correction: the erased cell is blanked and the head goes back.
            name_prompt = screens.DETAILS[0][0] + "? "
            printed.wait_for_line(name_prompt, "the name prompt")
            terminal.send(b"JOHN DOWNX")
            printed.wait_for_line(name_prompt + "JOHN DOWNX", "the echo of the name")
            terminal.send(BACKSPACE)
            printed.wait_for_line(name_prompt + "JOHN DOWN", "the name after Backspace")
            terminal.send(b"E")
            printed.wait_for_line(name_prompt + "JOHN DOWNE", "the corrected name")
            terminal.send(ENTER)

            for prompt, answer in screens.DETAILS[1:]:
                printed.answer(prompt + "? ", answer, prompt.strip())
            for prompt, answer in screens.FINDINGS:
                printed.answer(prompt, answer, prompt.strip())
            self.assertEqual(terminal.wait_for_exit(), 0)

            # The report's rows follow each other, both columns on their row, and the shell's
            # line comes right after the citation.
            report = report_lines()
            terminal.wait_until(
                lambda s: s.cursor[1] == 1 and s.text(s.cursor[0] - 1) == report[-1],
                "the citation's last line")
            final = printed.screen()
            all_lines = lines(final)
            self.assertEqual(all_lines.count(report[0]), 1, "the date line is printed once")
            first = all_lines.index(report[0])
            self.assertEqual(all_lines[first:first + len(report)], report)
            self.assertEqual(final.cursor, (first + len(report) + 1, 1))
            self.assertEqual(all_lines[first - 1], "", "the report's clear leaves an empty line")
            # Above it the questions stay as they were answered.
            questions = ([prompt + "? " + answer for prompt, answer in screens.DETAILS] +
                         ["", "", ""] + [prompt + answer for prompt, answer in screens.FINDINGS])
            self.assertEqual(all_lines[first - 1 - len(questions):first - 1],
                             [line.rstrip() for line in questions])

            recorded = terminal.recorded(ends_with=b"8/80>\r\n")
            plain_line_ends(self, recorded)
            # Nothing is repeated at the end: the printed lines are the record.
            self.assertEqual(recorded.count(b"DATE: 1/2/81"), 1)
            self.assertTrue(recorded.endswith(b"8/80>\r\n"), recorded[-40:])

            before, after = terminal.terminal_modes()
            self.assertEqual(before, after)
            terminal.print_marker()
            terminal.wait_until(
                lambda s: s.text(s.cursor[0]) == MARKER and s.cursor[1] == len(MARKER) + 1,
                "the shell's output on a line of its own")


class ErasedAnswer(unittest.TestCase):
    def test_an_erasure_across_rows_prints_the_answer_again(self):
        # 255 characters fill the name's row and three more; erased back to nothing, each row
        # left behind is followed by the prompt and what remains, so that the last line that
        # begins with the prompt is the answer as entered, right above the next question.
        with TmuxTerminal(term="dumb", record=True) as terminal:
            printed = Printed(terminal)
            waiting = "Press 'RETURN' to go on.".rjust(screens.TYPING_COLUMN - 1)
            printed.wait_for_line(waiting, "the warning screen's prompt")
            terminal.send(ENTER)
            name_prompt = screens.DETAILS[0][0] + "? "
            printed.wait_for_line(name_prompt, "the name prompt")
            typed = "".join(chr(ord("a") + i % 26) for i in range(255))
            terminal.send(typed.encode())
            last_row = typed[49 + 80 + 80:]
            printed.wait_for_line(last_row, "the name's fourth row")
            terminal.send(BACKSPACE * 255)
            printed.wait_for_line(name_prompt, "the name erased")
            terminal.send(b"OK")
            printed.wait_for_line(name_prompt + "OK", "the name typed again")
            terminal.send(ENTER)
            sex_prompt = screens.DETAILS[1][0] + "? "
            printed.wait_for_line(sex_prompt, "the sex prompt")

            all_lines = lines(printed.screen())
            sex = len(all_lines) - 1 - all_lines[::-1].index(sex_prompt.rstrip())
            self.assertEqual(all_lines[sex - 1], (name_prompt + "OK").rstrip())
            versions = [line for line in all_lines[:sex] if line.startswith("NAME ")]
            self.assertEqual(versions[-1], (name_prompt + "OK").rstrip())
            # Each earlier version is the prompt and the answer's whole rows as they stood: no
            # line holds what was erased from it.
            whole_rows = {typed[49:129], typed[129:209]}
            first = all_lines.index(versions[0])
            for line in all_lines[first:sex]:
                self.assertTrue(line.startswith("NAME ") or line in whole_rows,
                                f"a line that is not the answer's: {line!r}")
            self.assertEqual(len(versions), 4, versions)
            plain_line_ends(self, terminal.recorded(ends_with=sex_prompt.encode()))
            terminal.send(BREAK)
            self.assertEqual(terminal.wait_for_exit(), 0)


class TerminalTypes(unittest.TestCase):
    def test_dumb_empty_or_unset_term_gets_the_teletype(self):
        for term in ("dumb", "", None):
            with self.subTest(TERM=term), TmuxTerminal(term=term, record=True) as terminal:
                printed = Printed(terminal)
                waiting = "Press 'RETURN' to go on.".rjust(screens.TYPING_COLUMN - 1)
                printed.wait_for_line(waiting, "the warning screen's prompt")
                terminal.send(b"ok")
                printed.wait_for_line(waiting + "ok", "the echo")
                terminal.send(BREAK)
                self.assertEqual(terminal.wait_for_exit(), 0)

                # The break leaves the head within the line: the run ends it.
                screen = terminal.wait_until(lambda s: s.cursor == (16, 1), "the line ended")
                self.assertEqual(lines(screen)[:16], [""] + warning_lines("ok") + [""])
                plain_line_ends(self, terminal.recorded(ends_with=b"ok\r\n"))
                terminal.print_marker()
                terminal.wait_until(lambda s: s.text(16) == MARKER, "the shell's output")


class NotATerminal(unittest.TestCase):
    def test_output_to_a_pipe_keeps_the_final_screen_text(self):
        # TERM dumb does not matter here: output that is not a terminal gets the final screen,
        # the rows that scrolled off first, each row ended by a line feed.
        keys = screens.DETAIL_KEYS + screens.FINDING_KEYS
        done = subprocess.run([binary()], input=keys, capture_output=True, timeout=10,
                              env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                   "TERM": "dumb"})
        self.assertEqual(done.returncode, 0)
        self.assertNotIn(b"\x1b", done.stdout)
        self.assertNotIn(b"\r", done.stdout)
        self.assertEqual(done.stdout.decode().split("\n"), report_lines() + ["", "", ""])


if __name__ == "__main__":
    unittest.main()
