"""Long pastes into a run: the answers, or a break in the middle of one, followed by lines a
shell would run. A terminal's input buffer holds only a few kilobytes, and the rest of a paste
arrives after the report as fast as the program reads it; none of it may reach the shell that
started the program. The shell is an interactive bash, and each line pasted would append to a
file. Bracketed (the program asks the terminal for the paste markers) and not (a terminal that
ignores the request)."""

import os
import shlex
import time
import unittest

import screens
from screens import BREAK, ENTER, waiting_warning
from tmux_terminal import TmuxTerminal

SHELL = "exec env PS1='$ ' bash --norc --noprofile -i\n"
ANSWERS = screens.DETAIL_KEYS + screens.FINDING_KEYS


def shows(text):
    return lambda s: any(text in s.text(r) for r in range(1, s.height + 1))


def shell_lines(leak, count=None, size=None):
    """Lines that each append one line to `leak`: `count` of them, or `size` bytes' worth."""
    lines = []
    while (count is None or len(lines) < count) and (size is None or
                                                     sum(map(len, lines)) < size):
        lines.append(f"echo leaked line {len(lines) + 1} >> {shlex.quote(leak)}\n".encode())
    return b"".join(lines)


class Pastes(unittest.TestCase):
    def paste_into_a_run(self, paste, bracketed=True, report=True):
        with TmuxTerminal(script=SHELL) as terminal:
            terminal.wait_until(shows("$"), "the shell's prompt")
            leak = terminal.path("leak.txt")
            before, after = terminal.path("before"), terminal.path("after")
            terminal.send(f"stty -g >{shlex.quote(before)}\r{terminal.program}\r")
            terminal.wait_for(waiting_warning())
            terminal.paste(paste(leak), bracketed)
            deadline = time.monotonic() + 15
            while terminal.pane_children():
                self.assertLess(time.monotonic(), deadline, "the program did not end")
                time.sleep(0.02)
            shown = terminal.screen(history=100)
            # The shell's next command comes after whatever of the paste reached it.
            terminal.send(f"stty -g >{shlex.quote(after)}; echo DONE\r")
            terminal.wait_until(shows("DONE"), "the shell after the run", timeout=15)
            leaked = open(leak).read().splitlines() if os.path.exists(leak) else []
            self.assertEqual(len(leaked), 0, f"pasted lines ran in the shell: {leaked[:3]}...")
            if report:
                self.assertTrue(shows("8/80>")(shown), "the report's last line")
            with open(before) as f, open(after) as g:
                self.assertEqual(f.read(), g.read(), "stty -g before and after")

    def test_answers_then_8_kilobytes_of_lines(self):
        for bracketed in (True, False):
            with self.subTest(bracketed=bracketed):
                self.paste_into_a_run(lambda leak: ANSWERS + shell_lines(leak, size=8192),
                                      bracketed)

    def test_a_break_in_an_answer_then_16_kilobytes(self):
        self.paste_into_a_run(
            lambda leak: ENTER + b"JO" + BREAK + shell_lines(leak, size=16384), report=False)

    def test_answers_then_400_lines(self):
        self.paste_into_a_run(lambda leak: ANSWERS + shell_lines(leak, count=400))


if __name__ == "__main__":
    unittest.main()
