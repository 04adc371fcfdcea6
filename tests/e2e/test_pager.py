"""A pager on the program's output: `miaid | less` shares the terminal with less, which sets
modes of its own on it. Whichever of the two takes the terminal first, every answer echoes as
it is typed, the report reaches the terminal, and once less has ended the terminal's modes are
as they were before the pipeline."""

import os
import shlex
import tempfile
import unittest

import screens
from tmux_terminal import TmuxTerminal, binary

# less as a user has it, without the settings of whoever runs the tests.
LESS = "env -u LESS -u LESSOPEN -u LESSCLOSE LESSHISTFILE=- /usr/bin/less"


def shows(text):
    return lambda s: any(text in s.text(r) for r in range(1, s.height + 1))


def row_shows(row, text):
    return lambda s: s.text(row) == text.rstrip()


class PagerSharesTheTerminal(unittest.TestCase):
    def run_pipeline(self, pager_first):
        with tempfile.TemporaryDirectory() as directory:
            go = os.path.join(directory, "go")
            wait = f"until [ -e {shlex.quote(go)} ]; do sleep 0.02; done"
            # Literal braces are doubled: the command is formatted with the program.
            if pager_first:
                command = f"{{{{ {wait}; exec {{program}}; }}}} | {LESS}"
            else:
                command = f"{{program}} | {{{{ {wait}; exec {LESS}; }}}}"
            with TmuxTerminal(command=command) as terminal:
                self.check(terminal, go, pager_first)

    def check(self, terminal, go, pager_first):
        if pager_first:
            # less has taken the terminal and waits for its input before the program starts.
            terminal.wait_until(lambda s: s.alternate_on, "less on the alternate screen")
            open(go, "w").close()
            terminal.wait_until(shows("Press 'RETURN' to go on."), "the warning screen")
        else:
            terminal.wait_for(screens.waiting_warning())
            open(go, "w").close()
            # less has set its modes and written its own start to the terminal, which moved the
            # cursor: the program paints its screen again.
            terminal.wait_until(lambda s: terminal.keypad_on(), "less's keypad mode")
            terminal.wait_for(screens.waiting_warning(), what="the warning screen painted again")
        terminal.send(screens.ENTER)
        rows = [(row, prompt + "? ", answer)
                for row, (prompt, answer) in enumerate(screens.DETAILS, start=1)]
        rows += [(row, prompt, answer)
                 for row, (prompt, answer) in enumerate(screens.FINDINGS, start=9)]
        for row, prompt, answer in rows:
            terminal.wait_until(row_shows(row, prompt.rstrip()), f"the prompt on row {row}")
            # Each key shows at once, not when the next one comes.
            for typed in range(1, len(answer) + 1):
                terminal.send(answer[typed - 1].encode())
                terminal.wait_until(row_shows(row, prompt + answer[:typed]),
                                    f"{answer[:typed]!r} echoed on row {row}")
            terminal.send(screens.ENTER)
        # less shows the report; q ends it and the pipeline. Keys typed while the run ends are
        # dropped with its own where it still holds the terminal (less took it first): q waits
        # for the program's end. Taken over by less, it leaves the keys to less, and waits for
        # it to give the terminal back.
        terminal.wait_until(shows("MYOCARDIAL INFARCTION IS HIGH"), "the report")
        if pager_first:
            terminal.wait_until(lambda _: not self.program_runs(terminal), "the program's end")
        terminal.send(b"q")
        self.assertEqual(terminal.wait_for_exit(), 0)
        screen = terminal.wait_until(shows("PATIENT: JOHN DOWNE"), "the report after less")
        self.assertTrue(shows("MYOCARDIAL INFARCTION IS HIGH")(screen), screen.render())
        before, after = terminal.terminal_modes()
        self.assertEqual(after, before, "stty -g before and after the pipeline")

    @staticmethod
    def program_runs(terminal):
        """Whether the program is still among the pipeline's processes."""
        for pid in terminal.pane_children():
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if os.path.basename(binary()).encode() in f.read():
                        return True
            except OSError:
                pass
        return False

    def test_program_takes_the_terminal_first(self):
        self.run_pipeline(pager_first=False)

    def test_pager_takes_the_terminal_first(self):
        self.run_pipeline(pager_first=True)


if __name__ == "__main__":
    unittest.main()
