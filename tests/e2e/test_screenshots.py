"""The README's screenshots are those the program shows now: made again from the real program
in tmux, they must equal the committed docs/screenshots/*.svg byte for byte."""

import difflib
import os
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import screenshots  # noqa: E402
from tmux_terminal import binary  # noqa: E402

COMMITTED = os.path.join(ROOT, "docs", "screenshots")


class Screenshots(unittest.TestCase):
    def test_committed_screenshots_are_current(self):
        with tempfile.TemporaryDirectory(prefix="miaid-screenshots-") as fresh:
            names = screenshots.write_all(binary(), fresh)
            self.assertEqual(sorted(n for n in os.listdir(COMMITTED) if n.endswith(".svg")),
                             names, "docs/screenshots holds other pictures than those made")
            for name in names:
                with open(os.path.join(fresh, name), encoding="utf-8") as f:
                    made = f.read()
                with open(os.path.join(COMMITTED, name), encoding="utf-8") as f:
                    committed = f.read()
                if made != committed:
                    diff = "".join(list(difflib.unified_diff(
                        committed.splitlines(True), made.splitlines(True),
                        "docs/screenshots/" + name, "made now"))[:40])
                    self.fail(f"docs/screenshots/{name} is stale; renew the pictures with "
                              f"scripts/screenshots.sh and look at them:\n{diff}")


if __name__ == "__main__":
    unittest.main()
