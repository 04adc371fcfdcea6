"""The numeric keypad left in application mode by a program before: its keys send SS3
sequences, which the program reads as the keys printed on them, and the keypad's mode is the
terminal's own, left as it was found."""

import unittest

from screens import BREAK, waiting_warning
from tmux_terminal import MARKER, Expected, TmuxTerminal

KEYPAD_APPLICATION_MODE = "\x1b="  # DECKPAM, as `tput smkx` on many terminals


def first_question(typed):
    screen = Expected()
    screen.put(1, 1, "NAME                         ? " + typed)
    screen.alternate_on = True
    return screen.expect_cursor(1, 32 + len(typed), True)


class KeypadInApplicationMode(unittest.TestCase):
    def test_keypad_keys_are_what_they_are_labelled(self):
        with TmuxTerminal(before=KEYPAD_APPLICATION_MODE) as terminal:
            terminal.wait_for(waiting_warning())
            self.assertTrue(terminal.pane_flag("keypad_flag"), "the keypad is not in application mode")
            # tmux sends ESC O t, ESC O u for these and ESC O M for the keypad's Enter.
            terminal.send_keys("KP4", "KP5")
            terminal.wait_for(waiting_warning("45"), what="keypad digits at the warning screen")
            terminal.send_keys("KPEnter")
            terminal.wait_for(first_question(""), what="the keypad's Enter")
            terminal.send_keys("KP1", "KP/", "KP2", "KP-", "KP3", "KP.", "KP0", "KP+", "KP*",
                               "KP6", "KP7", "KP8", "KP9")
            terminal.wait_for(first_question("1/2-3.0+*6789"), what="the keypad's keys")
            # The program never touched the mode: it is still on while it runs and after it.
            self.assertTrue(terminal.pane_flag("keypad_flag"))
            terminal.send(BREAK)
            self.assertEqual(terminal.wait_for_exit(), 0)
            # Whatever the program wrote last has reached the terminal once the shell's marker,
            # written after it, shows.
            terminal.print_marker()
            terminal.wait_until(lambda s: any(MARKER in s.text(r) for r in range(1, s.height + 1)),
                                "the shell's marker")
            self.assertTrue(terminal.pane_flag("keypad_flag"), "the keypad's mode was changed")


if __name__ == "__main__":
    unittest.main()
