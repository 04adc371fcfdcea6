"""Terminals other than a colour xterm: the Linux console, which has no alternate screen, and
a user who asked for no colour."""

import unittest

import screens
from screens import BREAK
from tmux_terminal import TmuxTerminal


class LinuxConsole(unittest.TestCase):
    def test_run_drawn_in_place_and_left_there(self):
        with TmuxTerminal(term="linux", before="EARLIER OUTPUT\n") as terminal:
            terminal.wait_for(screens.waiting_warning(alternate=False))

            terminal.send(screens.DETAIL_KEYS + screens.FINDING_KEYS)
            self.assertEqual(terminal.wait_for_exit(), 0)
            # The screen stays as the console's last line end left it: the date line has
            # scrolled out of rows 1-24, row 24 is blank and holds the cursor.
            final = screens.report_screen(top=-1)
            final.alternate_on = False
            final.expect_cursor(24, 1, True)
            terminal.wait_for(final)

            terminal.check_given_back(final, 24, 1)


class NoColour(unittest.TestCase):
    def test_no_colour_but_blink(self):
        # An empty NO_COLOR asks for nothing.
        for value, colour in (("1", False), ("", True)):
            with self.subTest(NO_COLOR=value), TmuxTerminal(env={"NO_COLOR": value}) as terminal:
                terminal.wait_for(screens.waiting_warning(colour=colour))
                terminal.send(BREAK)
                self.assertEqual(terminal.wait_for_exit(), 0)
                copy = screens.waiting_warning(colour=colour, alternate=False)
                copy.expect_cursor(screens.PROMPT_ROW + 1, 1, True)
                terminal.wait_for(copy, what="the copy in the normal screen")


if __name__ == "__main__":
    unittest.main()
