"""Escape sequences in a real terminal when their bytes come apart, as over SSH or a serial line,
and the SS3 sequences with parameters that older terminals send for modified keys."""

import unittest

from screens import ESC, waiting_warning
from tmux_terminal import TmuxTerminal

REST_OF_LEFT = b"[D"


class SequenceArrivingInPieces(unittest.TestCase):
    CASES = [
        # (ESCDELAY, pause in seconds, what "ABC" becomes)
        (None, 0.04, "AB"),  # by default the rest may take 100 ms: one Left arrow
        ("10", 0.04, "[D"),  # 10 ms: Esc erases the line, then "[D" is typed
        ("1000", 0.3, "AB"),  # a slow link's own delay
    ]

    def test_the_rest_of_a_left_arrow_comes_late(self):
        for escdelay, pause, shown in self.CASES:
            env = {"ESCDELAY": escdelay} if escdelay is not None else {}
            with self.subTest(escdelay=escdelay, pause=pause), TmuxTerminal(env=env) as terminal:
                terminal.wait_for(waiting_warning())
                terminal.send(b"ABC")
                terminal.wait_for(waiting_warning("ABC"))
                terminal.send_apart(ESC, pause, REST_OF_LEFT)
                # The Z typed next lands right behind: the sequence is over.
                terminal.wait_for(waiting_warning(shown), what=f"ESCDELAY {escdelay}")
                terminal.send(b"Z")
                terminal.wait_for(waiting_warning(shown + "Z"), what=f"ESCDELAY {escdelay}")


class Ss3WithParameters(unittest.TestCase):
    def test_modified_keys_are_ignored(self):
        with TmuxTerminal() as terminal:
            terminal.wait_for(waiting_warning())
            # Ctrl+Left, Shift+F1 and Ctrl+Left with two parameters change nothing and echo
            # nothing; a plain SS3 Left arrow still erases.
            terminal.send(b"AB\x1bO5D\x1bO2P\x1bO1;5DC")
            terminal.wait_for(waiting_warning("ABC"))
            terminal.send(b"\x1bODX")
            terminal.wait_for(waiting_warning("ABX"))


if __name__ == "__main__":
    unittest.main()
