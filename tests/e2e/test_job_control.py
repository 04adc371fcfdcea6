"""The program under an interactive shell with job control: stopped from outside, sent to the
background with bg, brought back with fg."""

import os
import shlex
import signal
import unittest

import screens
from screens import waiting_warning
from tmux_terminal import TmuxTerminal

SHELL = "exec env PS1='$ ' bash --norc --noprofile -i\n"


def shows(text):
    return lambda s: any(text in s.text(r) for r in range(1, s.height + 1))


class BackgroundAndForeground(unittest.TestCase):
    def test_bg_then_fg(self):
        for stop in (signal.SIGTSTP, signal.SIGTTOU):
            with self.subTest(stop=stop.name):
                self.check_bg_then_fg(stop)

    def check_bg_then_fg(self, stop):
        with TmuxTerminal(script=SHELL) as terminal:
            terminal.wait_until(shows("$"), "the shell's prompt")
            before, after = terminal.path("before"), terminal.path("after")
            # One command a line: a stopped job would end a list of them.
            terminal.send(f"stty -g >{shlex.quote(before)}\r{terminal.program}\r")
            terminal.wait_for(waiting_warning())
            (program,) = terminal.pane_children()  # the shell runs it in a job of its own

            # Stopped from outside, the terminal is the shell's again.
            os.kill(program, stop)
            terminal.wait_until(lambda s: not s.alternate_on and shows("Stopped")(s),
                                "the shell after the stop")

            # In the background the program keeps off the terminal: the shell goes on.
            terminal.send("bg\r")
            terminal.send("echo ALIVE\r")
            screen = terminal.wait_until(shows("ALIVE"), "the shell after bg")
            self.assertFalse(screen.alternate_on)
            with open(f"/proc/{program}/stat") as f:
                self.assertEqual(f.read().split(") ")[1][0], "T", "not stopped in the background")

            # Back in the foreground, the screen is drawn again and the run goes on.
            terminal.send("fg\r")
            terminal.wait_for(waiting_warning())
            terminal.send(screens.DETAIL_KEYS + screens.FINDING_KEYS)
            terminal.wait_until(shows("INFARCTION IS HIGH"), "the report")
            # Keys typed while the run ends are dropped with the rest of its keys: the shell's
            # command waits for the program's end.
            terminal.wait_until(lambda _: not terminal.pane_children(), "the program's end")
            terminal.send(f"stty -g >{shlex.quote(after)}; echo DONE\r")
            terminal.wait_until(shows("DONE"), "the shell after the run")
            with open(before) as f, open(after) as g:
                self.assertEqual(f.read(), g.read(), "stty -g before and after")


if __name__ == "__main__":
    unittest.main()
