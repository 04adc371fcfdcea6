"""The program under an interactive shell with job control: stopped from outside, sent to the
background with bg, brought back with fg."""

import os
import shlex
import signal
import time
import unittest

import screens
from screens import waiting_warning
from tmux_terminal import TmuxTerminal, binary

SHELL = "exec env PS1='$ ' bash --norc --noprofile -i\n"
# A shell that takes half a second to prompt once a command has ended. The shell keeps the
# modes it finds when it prompts, and gives them back after each line it reads.
SLOW_PROMPT_SHELL = "exec env PS1='$(sleep .5)$ ' bash --norc --noprofile -i\n"


def shows(text):
    return lambda s: any(text in s.text(r) for r in range(1, s.height + 1))


class BackgroundAndForeground(unittest.TestCase):
    def test_bg_then_fg(self):
        for stop in (signal.SIGTSTP, signal.SIGTTOU):
            with self.subTest(stop=stop.name):
                self.check_bg_then_fg(stop)

    def check_bg_then_fg(self, stop):
        with TmuxTerminal(script=SHELL) as terminal:
            terminal.wait_until(shows("$"), "the shell's prompt")
            before, after = terminal.path("before"), terminal.path("after")
            # One command a line: a stopped job would end a list of them.
            terminal.send(f"stty -g >{shlex.quote(before)}\r{terminal.program}\r")
            terminal.wait_for(waiting_warning())
            (program,) = terminal.pane_children()  # the shell runs it in a job of its own

            # Stopped from outside, the terminal is the shell's again.
            os.kill(program, stop)
            terminal.wait_until(lambda s: not s.alternate_on and shows("Stopped")(s),
                                "the shell after the stop")

            # In the background the program keeps off the terminal: the shell goes on.
            terminal.send("bg\r")
            terminal.send("echo AL\"\"IVE\r")
            screen = terminal.wait_until(shows("ALIVE"), "the shell after bg")
            self.assertFalse(screen.alternate_on)
            # Continued by bg, it stops again the moment it would take the terminal.
            self.assertTrue(wait_status(program, "T", 5), "not stopped in the background")

            # Back in the foreground, the screen is drawn again and the run goes on.
            terminal.send("fg\r")
            terminal.wait_for(waiting_warning())
            terminal.send(screens.DETAIL_KEYS + screens.FINDING_KEYS)
            terminal.wait_until(shows("INFARCTION IS HIGH"), "the report")
            # Keys typed while the run ends are dropped with the rest of its keys: the shell's
            # command waits for the program's end.
            terminal.wait_until(lambda _: not terminal.pane_children(), "the program's end")
            terminal.send(f"stty -g >{shlex.quote(after)}; echo DONE\r")
            terminal.wait_until(shows("DONE"), "the shell after the run")
            with open(before) as f, open(after) as g:
                self.assertEqual(f.read(), g.read(), "stty -g before and after")


def stat_fields(pid):
    """The fields of /proc/pid/stat after the command's name: state, ppid, pgrp, session, tty,
    tpgid, and so on; None once the process is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(") ", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None


def status_of(pid):
    """The state letter of a process, or None once it is gone (a zombie counts as gone)."""
    fields = stat_fields(pid)
    return None if fields is None or fields[0] in "ZX" else fields[0]


def wait_status(pid, wanted, seconds):
    """Whether the process reaches the state letter `wanted` (None: gone) within `seconds`."""
    deadline = time.monotonic() + seconds
    while status_of(pid) != wanted:
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def session_members(session):
    """The processes of a session, however deep below its leader and whoever their parent."""
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            fields = stat_fields(int(name))
            if fields is not None and int(fields[3]) == session:
                found.append(int(name))
    return found


def the_program(terminal, candidates, seconds=5):
    """The pid of the program among the processes that candidates() lists, once it is there."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for pid in candidates():
            try:
                if os.path.realpath(f"/proc/{pid}/exe") == binary():
                    return pid
            except OSError:
                pass
        time.sleep(0.02)
    raise AssertionError("the program is not found:\n" + terminal.screen().render())


class StartedInTheBackground(unittest.TestCase):
    def test_ended_while_waiting_for_the_foreground(self):
        # `miaid &` stops at once, the terminal untouched; a signal that ends a program ends
        # it there, with status 0, once the shell lets it run.
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=number.name), TmuxTerminal(script=SHELL) as terminal:
                terminal.wait_until(shows("$"), "the shell's prompt")
                before, after = terminal.path("before"), terminal.path("after")
                terminal.send(f"stty -g >{shlex.quote(before)}\r{terminal.program} &\r")
                program = the_program(terminal, terminal.pane_children)
                self.assertTrue(wait_status(program, "T", 5), "not stopped in the background")
                # The modes are recorded before the status is shown, so that the file is
                # whole once the status is on the screen.
                terminal.send(f"kill -{number.name[3:]} %1; kill -CONT %1; wait %1; s=$?;"
                              f" stty -g >{shlex.quote(after)}; echo ST\"\"ATUS $s\r")
                screen = terminal.wait_until(shows("STATUS "), "the job's end")
                self.assertTrue(shows("STATUS 0")(screen), screen.render())
                self.assertFalse(screen.alternate_on)
                with open(before) as f, open(after) as g:
                    self.assertEqual(f.read(), g.read(), "stty -g before and after")


class Orphaned(unittest.TestCase):
    """A run whose caller went away without the shell knowing of the program: its process
    group will never be brought to the foreground again."""

    def start(self, terminal, command):
        terminal.wait_until(shows("$"), "the shell's prompt")
        before = terminal.path("before")
        terminal.send(f"stty -g >{shlex.quote(before)}\r")
        terminal.send(command.format(program=terminal.program) + "\r")
        terminal.wait_for(waiting_warning())
        shell = terminal.pane_pid()
        program = the_program(terminal, lambda: session_members(shell))
        return int(stat_fields(program)[1]), program

    def check_shell_after(self, terminal, program):
        # The shell has its terminal back: the normal screen, and the modes it had.
        self.assertTrue(wait_status(program, None, 3), "the orphaned program is still running")
        after = terminal.path("after")
        terminal.send(f"stty -g >{shlex.quote(after)}; echo AL\"\"IVE\r")
        screen = terminal.wait_until(shows("ALIVE"), "the shell after the program")
        self.assertFalse(screen.alternate_on, screen.render())
        with open(terminal.path("before")) as f, open(after) as g:
            self.assertEqual(f.read(), g.read(), "stty -g before and after")

    def test_caller_killed(self):
        for number in (signal.SIGKILL, signal.SIGTERM):
            with self.subTest(signal=number.name), TmuxTerminal(script=SHELL) as terminal:
                caller, program = self.start(terminal, "sh -c '{program}; echo x'")
                os.kill(caller, number)
                terminal.wait_until(lambda s: not s.alternate_on, "the normal screen")
                self.check_shell_after(terminal, program)

    def test_caller_ended_leaving_it_behind(self):
        # The program outlives its caller in the caller's process group, which the shell
        # takes the terminal from once the caller has ended. The program gives the modes back
        # the moment its caller ends, from the signal that says so; a shell that prompts first
        # keeps the run's modes, which is a race the program can narrow but not close. The
        # slow prompt shows that the modes were given back within half a second, whatever the
        # load.
        with TmuxTerminal(script=SLOW_PROMPT_SHELL) as terminal:
            # The caller ends once the test has found the program.
            caller_lives = f"while [ ! -e {terminal.path('end')} ]; do sleep .02; done"
            _, program = self.start(terminal, "sh -c '{program} </dev/tty & " + caller_lives + "'")
            open(terminal.path("end"), "w").close()
            terminal.wait_until(lambda s: not s.alternate_on, "the normal screen")
            self.check_shell_after(terminal, program)

    def test_ending_signals_end_it(self):
        # Left behind in the background, in a key wait that nothing else ends, it still ends
        # on the signals that end a program. Its own caller lives on (so no parent-death
        # hang-up comes); the caller's caller is killed, and the shell takes the terminal.
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=number.name), TmuxTerminal(script=SHELL) as terminal:
                caller, program = self.start(terminal, "sh -c \"sh -c '{program}; :'; echo x\"")
                os.kill(int(stat_fields(caller)[1]), signal.SIGKILL)
                deadline = time.monotonic() + 5
                while (fields := stat_fields(program)) and fields[5] == fields[2]:  # tpgid, pgrp
                    self.assertLess(time.monotonic(), deadline, "the shell took no terminal")
                    time.sleep(0.02)
                # A moment for anything that would end it without the signal.
                time.sleep(0.2)
                self.assertIsNotNone(status_of(program), "it ended before the signal")
                os.kill(program, number)
                self.assertTrue(wait_status(program, None, 2), f"{number.name} did not end it")


if __name__ == "__main__":
    unittest.main()
