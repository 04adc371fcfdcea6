"""Window sizes: a terminal of 80x24; shorter ones, down to 16 rows, which show the rows around
the cursor, tmux's 80x23 under its status bar among them; windows too small, which show a
request for a larger one that fits them, during the run and after a resize; and the copy that a
run ending in a narrow window leaves in the normal screen."""

import unittest

import screens
from tmux_terminal import DEFAULT, Expected, TmuxTerminal

NOTICE = "Please make this window at least 80 columns by 16 rows."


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


class ShorterWindows(unittest.TestCase):
    def whole_run(self, terminal, height):
        """Every screen of the standard session as far as the window shows it, then the copy
        of all 25 rows, the rows above the window's in the terminal's scrollback."""
        terminal.wait_for(screens.view(screens.waiting_warning(), height), what="the warning")
        terminal.send(screens.DETAIL_KEYS)
        for answered, (_, answer) in enumerate(screens.FINDINGS):
            question = screens.question_screen(answered)
            question.alternate_on = True
            terminal.wait_for(screens.view(question, height),
                              what=f"{answered} findings answered, {height} rows")
            terminal.send(answer.encode() + screens.ENTER)
        self.assertEqual(terminal.wait_for_exit(), 0)
        final = screens.report_screen(height=25)
        final.alternate_on = False
        final.expect_cursor(25, 1, True)
        terminal.wait_for(final, history=25 - height, what=f"the copy, {height} rows")

    def test_tmux_status_bar_leaves_80x23(self):
        with TmuxTerminal(height=23) as terminal:
            client = terminal.attach_client(80, 24)
            self.assertIn("[e2e]", client[23], "the status bar on the terminal's last row")
            self.whole_run(terminal, 23)

    def test_sixteen_rows_follow_the_cursor(self):
        # The findings reach row 17: the view moves down a row for the last of them.
        with TmuxTerminal(height=16) as terminal:
            self.whole_run(terminal, 16)

    def test_the_whole_screen_again_once_the_window_is_tall_enough(self):
        with TmuxTerminal(height=16) as terminal:
            terminal.wait_for(screens.view(screens.waiting_warning(), 16))
            terminal.send(screens.DETAIL_KEYS + b"".join(
                answer.encode() + screens.ENTER for _, answer in screens.FINDINGS[:8]))
            last = screens.question_screen(8)
            last.alternate_on = True
            terminal.wait_for(screens.view(last, 16), what="the last finding at 16 rows")
            terminal.resize(80, 25)
            terminal.wait_for(last, what="redrawn whole at 80x25")
            terminal.resize(80, 15)
            terminal.wait_until(notice_shown, "the notice at 80x15")


def notice_shown(screen):
    """The notice is on the screen whole, broken into lines at its blanks, and nothing else."""
    lines = [screen.text(row) for row in range(1, screen.height + 1)]
    return " ".join(line for line in lines if line) == NOTICE and not screen.cursor_visible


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
            terminal.resize(20, 3)
            terminal.wait_until(notice_shown, "the whole notice at 20x3")
            terminal.resize(80, 25)
            terminal.wait_for(screens.waiting_warning("ABCD"), what="redrawn at 80x25")


class SmallWindows(unittest.TestCase):
    def test_the_notice_fits_the_window(self):
        # Down to 20x3 the notice is readable whole, broken at its blanks.
        for width, height in ((40, 10), (20, 3)):
            with self.subTest(size=f"{width}x{height}"), TmuxTerminal(width, height) as terminal:
                terminal.wait_until(notice_shown, f"the whole notice at {width}x{height}")

    def test_a_narrow_window_keeps_every_character_of_the_copy(self):
        # The whole run behind the notice in a window of 60 columns: at its end the copy
        # wraps each row that is wider than the window and loses no character. Two rows of
        # the report take two lines each, so two lines go into the scrollback.
        with TmuxTerminal(width=60) as terminal:
            terminal.wait_until(notice_shown, "the notice at 60x25")
            terminal.send(screens.DETAIL_KEYS + screens.FINDING_KEYS)
            self.assertEqual(terminal.wait_for_exit(), 0)
            final = screens.wrapped(screens.report_screen(), 60)
            self.assertEqual(final.height, 27)
            final.alternate_on = False
            final.expect_cursor(27, 1, True)
            terminal.wait_for(final, history=2, what="the copy at 60 columns")


if __name__ == "__main__":
    unittest.main()
