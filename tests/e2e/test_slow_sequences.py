"""Escape sequences in a real terminal when their bytes come apart, as over SSH or a serial line,
a sequence cut off by the wait, and the SS3 sequences with parameters that older terminals send
for modified keys."""

import unittest

from screens import ENTER, ESC, waiting_warning
from tmux_terminal import Expected, TmuxTerminal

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


def name_question(typed):
    screen = Expected()
    screen.put(1, 1, "NAME                         ? " + typed)
    screen.alternate_on = True
    return screen.expect_cursor(1, 32 + len(typed), True)


class SequenceCutOffByTheWait(unittest.TestCase):
    # (typed before, the start of a sequence, what comes 300 ms later, the name then shown):
    # the Esc erases what was typed, and the bytes after it are keys as typed.
    CASES = [
        ("GARBAGE", ESC + b"O", b"LGA", "OLGA"),
        ("JOHNX", ESC + b"[", b"D", "[D"),
        ("SMITH", ESC + b"[1;", b"5D", "[1;5D"),
    ]

    def test_esc_then_the_bytes_after_it_as_typed(self):
        for typed, start, rest, shown in self.CASES:
            with self.subTest(start=start, rest=rest), TmuxTerminal() as terminal:
                terminal.wait_for(waiting_warning())
                terminal.send(ENTER + typed.encode())
                terminal.wait_for(name_question(typed))
                terminal.send_apart(start, 0.3, rest)
                terminal.wait_for(name_question(shown), what=f"{typed} {start!r} {rest!r}")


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
