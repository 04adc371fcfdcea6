"""The PC's colours as the terminal declares it can show them: exactly with COLORTERM truecolor
or 24bit, the 256-colour palette's entries that the README's table states with a TERM ending in
-256color, the terminal's sixteen elsewhere and on the Linux console. Each is checked on the
warning screen while it waits, and on the report line of a run-time error, in light grey, as
the copy leaves it in the normal screen."""

import os
import re
import unittest

import screens
from tmux_terminal import LIGHT_GREY, Expected, TmuxTerminal, in_colours

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def readme_table():
    """{PC colour: (its RGB as ("rgb", r, g, b), its palette entry as ("palette", n))}, from the
    README's table of colours."""
    row = re.compile(r"^\| (\d+) [a-z ]+ \| #([0-9A-F]{6}) \| (\d+) \(#[0-9A-F]{6}\) \|", re.M)
    with open(README, encoding="utf-8") as f:
        found = row.findall(f.read())
    table = {}
    for pc, rgb, entry in found:
        value = int(rgb, 16)
        table[int(pc)] = (("rgb", value >> 16, value >> 8 & 0xFF, value & 0xFF),
                          ("palette", int(entry)))
    return table


TABLE = readme_table()
SIXTEEN = None  # the screens as tmux_terminal expects them


def direct(pc):
    return TABLE[pc][0]


def palette(pc):
    return TABLE[pc][1]


# What the environment declares, and how the PC's colours are then shown.
MODES = [
    ("COLORTERM=truecolor", "xterm-256color", {"COLORTERM": "truecolor"}, direct),
    ("COLORTERM=24bit", "xterm", {"COLORTERM": "24bit"}, direct),
    ("TERM=xterm-256color", "xterm-256color", {}, palette),
    ("TERM=xterm", "xterm", {}, SIXTEEN),
    # GNU screen drops direct colours; the Linux console's own palette is the PC's.
    ("GNU screen", "screen.xterm-256color", {"COLORTERM": "truecolor"}, palette),
    ("Linux console", "linux", {"COLORTERM": "truecolor"}, SIXTEEN),
]


def shown(expected, colour_of_pc):
    return expected if colour_of_pc is SIXTEEN else in_colours(expected, colour_of_pc)


class Colours(unittest.TestCase):
    def test_the_readme_states_every_pc_colour(self):
        self.assertEqual(sorted(TABLE), list(range(16)))
        self.assertEqual(direct(6), ("rgb", 0xAA, 0x55, 0x00), "brown")
        self.assertEqual(direct(7), ("rgb", 0xAA, 0xAA, 0xAA), "light grey")

    def test_warning_screen_in_each_mode(self):
        for name, term, env, colour_of_pc in MODES:
            with self.subTest(name), TmuxTerminal(term=term, env=env) as terminal:
                waiting = screens.waiting_warning(alternate=term != "linux")
                terminal.wait_for(shown(waiting, colour_of_pc), what=name)
                terminal.send(screens.BREAK)
                self.assertEqual(terminal.wait_for_exit(), 0)

    def test_light_grey_report_line_in_the_copy(self):
        for name, term, env, colour_of_pc in MODES[:4]:
            with self.subTest(name), TmuxTerminal(term=term, env=env) as terminal:
                terminal.wait_for(shown(screens.waiting_warning(), colour_of_pc), what=name)
                terminal.send(b"\rJOHN\rM\r1E39\r")
                self.assertEqual(terminal.wait_for_exit(), 0)
                line = terminal.wait_until(lambda s: s.text(5).startswith("Error 6"),
                                           "the report line on row 5").text(5)
                final = Expected()
                for row, ((prompt, _), answer) in enumerate(zip(screens.DETAILS,
                                                                ["JOHN", "M", "1E39"]), 1):
                    final.put(row, 1, prompt + "? " + answer)
                final.put(5, 1, line + " ", fg=LIGHT_GREY)
                final.alternate_on = False
                terminal.wait_for(shown(final.expect_cursor(6, 1, True), colour_of_pc),
                                  what=name)


if __name__ == "__main__":
    unittest.main()
