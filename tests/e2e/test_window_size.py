"""Window sizes: a terminal of 80x24, and a window made too small during the run and then
large enough again."""

import unittest

import screens
from tmux_terminal import DEFAULT, Expected, TmuxTerminal

NOTICE = "Please make this window at least 80 columns by 24 rows."


class TwentyFourRows(unittest.TestCase):
    def test_whole_run(self):
        with TmuxTerminal(height=24) as terminal:
            terminal.wait_for(screens.waiting_warning(height=24))

            terminal.send(screens.DETAIL_KEYS + screens.FINDING_KEYS)
            self.assertEqual(terminal.wait_for_exit(), 0)
            # The copy takes 25 rows with the cursor's: the date line went into the
            # terminal's scrollback, above the 24 rows of the window.
            final = screens.report_screen(height=25)
            final.alternate_on = False
            final.expect_cursor(25, 1, True)
            terminal.wait_for(final, history=1)


class Resized(unittest.TestCase):
    def test_notice_while_too_small_then_redrawn(self):
        with TmuxTerminal() as terminal:
            terminal.wait_for(screens.waiting_warning())
            terminal.send(b"AB")
            terminal.wait_for(screens.waiting_warning("AB"))

            terminal.resize(60, 20)
            notice = Expected(60, 20, bg=DEFAULT).put(1, 1, NOTICE, fg=DEFAULT, bg=DEFAULT)
            notice.cursor_visible = False
            terminal.wait_for(notice)

            # The run goes on behind the notice: these keys are taken and echoed.
            terminal.send(b"CD")
            terminal.resize(80, 25)
            terminal.wait_for(screens.waiting_warning("ABCD"), what="redrawn at 80x25")


if __name__ == "__main__":
    unittest.main()
