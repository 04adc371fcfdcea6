"""`ssh host miaid` without -t: the program has pipes, not a terminal, and says so on standard
error before anything else; what it writes to standard output is the same as in any scripted
run, and a scripted run outside ssh writes nothing to standard error."""

import os
import shlex
import shutil
import tempfile
import unittest

from screens import DETAIL_KEYS, FINDING_KEYS
from tmux_terminal import TmuxTerminal

# Two lines, broken at a blank, each within an 80-column terminal.
NOTICE_LINES = ["miaid: no terminal: answers are read from standard input",
                "and the screen is written at the end (use ssh -t)"]
# What sshd sets for a command run without a terminal; SSH_TTY only comes with one.
SSH_WITHOUT_TERMINAL = {"SSH_CONNECTION": "192.0.2.1 50022 192.0.2.2 22", "SSH_TTY": None}
SSH_WITH_TERMINAL = {"SSH_CONNECTION": "192.0.2.1 50022 192.0.2.2 22", "SSH_TTY": "/dev/pts/9"}


class SshWithoutTerminal(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="miaid-ssh-")
        self.addCleanup(shutil.rmtree, self.directory, True)
        self.keys = os.path.join(self.directory, "keys")
        with open(self.keys, "wb") as f:
            f.write(DETAIL_KEYS + FINDING_KEYS)

    def path(self, name):
        return shlex.quote(os.path.join(self.directory, name))

    def run_piped(self, env, name):
        """A run with every standard handle a pipe or file, as ssh without -t gives it: the
        standard output and standard error it wrote."""
        command = (f"{{program}} <{shlex.quote(self.keys)} >{self.path(name + '.out')} "
                   f"2>{self.path(name + '.err')}")
        with TmuxTerminal(env=env, command=command) as terminal:
            self.assertEqual(terminal.wait_for_exit(), 0)
        with open(os.path.join(self.directory, name + ".out"), "rb") as out, \
                open(os.path.join(self.directory, name + ".err"), "rb") as err:
            return out.read(), err.read()

    def test_the_notice_comes_first_on_the_users_terminal(self):
        # Standard error reaches the user's terminal as it is written, standard output through
        # the pipe at the end, as ssh relays them.
        command = f"{{program}} <{shlex.quote(self.keys)} | cat"
        with TmuxTerminal(env=SSH_WITHOUT_TERMINAL, command=command) as terminal:
            self.assertEqual(terminal.wait_for_exit(), 0)
            terminal.wait_until(lambda s: any("Vellmorand" in s.text(r)
                                              for r in range(1, s.height + 1)),
                                "the report's last line")
            # The notice takes two whole rows, unwrapped, and has scrolled up into the history.
            screen = terminal.screen(history=40)
            rows = [screen.text(r) for r in range(1, screen.height + 1)]
            while rows and not rows[0]:
                rows.pop(0)
            self.assertEqual(rows[:2], NOTICE_LINES)
            self.assertEqual(rows[2], "   DATE: 1/2/81")

    def test_standard_output_is_unchanged_and_only_ssh_gets_the_notice(self):
        out_ssh, err_ssh = self.run_piped(SSH_WITHOUT_TERMINAL, "ssh")
        out_plain, err_plain = self.run_piped({}, "plain")
        out_tty, err_tty = self.run_piped(SSH_WITH_TERMINAL, "tty")
        self.assertEqual(err_ssh, "".join(line + "\n" for line in NOTICE_LINES).encode())
        self.assertEqual(err_plain, b"", "a scripted run outside ssh")
        self.assertEqual(err_tty, b"", "SSH_TTY set")
        self.assertIn(b"IS HIGH", out_plain)
        self.assertEqual(out_ssh, out_plain)
        self.assertEqual(out_tty, out_plain)

    def test_no_notice_with_a_terminal(self):
        # ssh -t: the keys are typed at a terminal, whatever SSH_TTY says.
        for env in (SSH_WITH_TERMINAL, SSH_WITHOUT_TERMINAL):
            with self.subTest(env=env), TmuxTerminal(env=env,
                                                     command="{program} 2>" +
                                                     self.path("typed.err")) as terminal:
                terminal.wait_until(lambda s: "Press 'RETURN'" in s.text(14), "the warning")
                terminal.send(b"\x1c")
                self.assertEqual(terminal.wait_for_exit(), 0)
                with open(os.path.join(self.directory, "typed.err"), "rb") as err:
                    self.assertEqual(err.read(), b"")


if __name__ == "__main__":
    unittest.main()
