"""The warning screen in a real terminal: its cells, the break key, and the line editor that
waits after its prompt."""

import unittest

import screens
from screens import BACKSPACE, BREAK, CTRL_C, CTRL_LEFT, CTRL_Z, ENTER, ESC, LEFT, RIGHT
from screens import PROMPT_ROW, waiting_warning
from tmux_terminal import DEFAULT, Expected, TmuxTerminal


class BreakAtTheWarningScreen(unittest.TestCase):
    def check_break(self, before, top, term="xterm"):
        with TmuxTerminal(before=before, term=term) as terminal:
            terminal.wait_for(waiting_warning(alternate=term != "linux"))
            terminal.send(BREAK)
            self.assertEqual(terminal.wait_for_exit(), 0)

            # The warning screen is left in the normal screen below what stood there before,
            # with its colours. The cursor stood right after the prompt: the shell starts in
            # column 1 of the next line, on a line of its own.
            final = screens.warning_screen(top=top)
            if before:
                final.put(1, 1, before.rstrip("\n"), fg=DEFAULT, bg=DEFAULT)
            final.alternate_on = False
            final.expect_cursor(top + PROMPT_ROW + 1, 1, True)
            terminal.wait_for(final)

            # What the shell writes next is in the terminal's default rendition.
            terminal.check_given_back(final, top + PROMPT_ROW + 1, 1)

    def test_fresh_pane(self):
        self.check_break(before="", top=0)

    def test_below_earlier_output(self):
        # The shell's cursor stood on row 2: the copy starts there and row 1 is kept.
        self.check_break(before="EARLIER OUTPUT\n", top=1)

    def test_drawn_in_place(self):
        # The Linux console: the screen stays where the run drew it.
        self.check_break(before="", top=0, term="linux")


class EditingAfterThePrompt(unittest.TestCase):
    def test_editing_keys(self):
        with TmuxTerminal() as terminal:
            terminal.wait_for(waiting_warning())
            steps = [
                (b"ABC", "ABC"),
                (BACKSPACE, "AB"),
                (LEFT, "A"),
                # Right, Ctrl+Left, Ctrl+C, Ctrl+Z, Tab and the bytes of a UTF-8 character
                # change nothing and echo nothing; the Z after them shows that they have been
                # taken and that the run goes on.
                (RIGHT + CTRL_LEFT + CTRL_C + CTRL_Z + b"\t" + "é".encode() + b"Z", "AZ"),
                (b"XY", "AZXY"),
                (ESC, ""),  # alone, so that it is not the start of a sequence
                # On an empty line there is nothing to erase: the prompt stays, and the Q
                # after them still goes right behind it.
                (BACKSPACE + ESC, ""),
                (b"Q", "Q"),
            ]
            for keys, shown in steps:
                terminal.send(keys)
                terminal.wait_for(waiting_warning(shown), what=f"after {keys!r}")

            terminal.send(ENTER)
            first_question = Expected()
            first_question.put(1, 1, "NAME                         ? ")
            first_question.alternate_on = True
            terminal.wait_for(first_question.expect_cursor(1, 32, True))
            self.assertTrue(terminal.running())


if __name__ == "__main__":
    unittest.main()
