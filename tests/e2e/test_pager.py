"""A pager on the program's output: `miaid | less` and `miaid | more` share the terminal with
the pager, which sets modes of its own on it. Whichever of the two takes the terminal first,
every answer echoes as it is typed, the pager pages the report as text, and once it has ended
the report is on the normal screen with what the shell writes next on a line of its own below
it, and the terminal's modes are as they were before the pipeline. A pager killed at any moment
holds nothing: the modes come back and the program ends."""

import os
import shlex
import signal
import subprocess
import tempfile
import time
import unittest

import screens
from tmux_terminal import MARKER, TmuxTerminal, binary

# The pagers as a user has them, without the settings of whoever runs the tests.
PAGERS = {
    "less": "env -u LESS -u LESSOPEN -u LESSCLOSE LESSHISTFILE=- /usr/bin/less",
    "more": "env -u MORE /usr/bin/more",
}
# From the last Enter: the terminal's modes back (within 2 s), and the program gone (2 s more),
# once nothing holds it; with room for a loaded machine, far short of the wait for ever that a
# killed pager used to cause.
MODES_BACK_SECONDS = 2.0 + 2.0
GONE_SECONDS = 4.0 + 2.5


def shows(text):
    return lambda s: any(text in s.text(r) for r in range(1, s.height + 1))


def paging(screen):
    """Whether a pager shows the report, waiting at its prompt."""
    rows = [screen.text(r) for r in range(1, screen.height + 1)]
    return (any("MYOCARDIAL INFARCTION IS HIGH" in row for row in rows) and
            any(row == ":" or "--More--" in row or "(END)" in row for row in rows))


def row_shows(row, text):
    return lambda s: s.text(row) == text.rstrip()


def report_text():
    """The final screen as text, as the pager gets it: the standard session run from a pipe."""
    keys = screens.DETAIL_KEYS + screens.FINDING_KEYS
    done = subprocess.run([binary()], input=keys, capture_output=True, timeout=10,
                          env={"PATH": "/usr/bin:/bin", "TERM": "xterm"})
    return [line.rstrip() for line in done.stdout.decode().split("\n")]


class Pipeline:
    """`miaid | pager` in a tmux pane, the one that starts first holding the other back until
    go() lets it start."""

    def __init__(self, pager, pager_first):
        self.directory = tempfile.TemporaryDirectory()
        self.go_file = os.path.join(self.directory.name, "go")
        wait = f"until [ -e {shlex.quote(self.go_file)} ]; do sleep 0.02; done"
        # Literal braces are doubled: the command is formatted with the program.
        if pager_first:
            command = f"{{{{ {wait}; exec {{program}}; }}}} | {PAGERS[pager]}"
        else:
            command = f"{{program}} | {{{{ {wait}; exec {PAGERS[pager]}; }}}}"
        self.terminal = TmuxTerminal(command=command)
        self.pager = pager

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.terminal.close()
        self.directory.cleanup()

    def go(self):
        open(self.go_file, "w").close()

    def pid_of(self, name):
        """The pid of the pipeline's process that runs `name`, or None."""
        for pid in self.terminal.pane_children():
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if os.path.basename(name).encode() in f.read().split(b"\0")[0]:
                        return pid
            except OSError:
                pass
        return None

    def program_runs(self):
        return self.pid_of(binary()) is not None

    def modes_now(self):
        tty = self.terminal._tmux("display-message", "-p", "-t", "e2e", "#{pane_tty}").strip()
        with open(tty) as f:
            return subprocess.run(["stty", "-g"], stdin=f, capture_output=True, text=True,
                                  timeout=5).stdout.strip()


class PagerSharesTheTerminal(unittest.TestCase):
    def start(self, pipeline, pager_first):
        terminal = pipeline.terminal
        if pager_first:
            # The pager has the terminal and waits for its input before the program starts.
            if pipeline.pager == "less":
                terminal.wait_until(lambda s: s.alternate_on, "less on the alternate screen")
            else:
                terminal.wait_until(lambda s: pipeline.pid_of("/usr/bin/more"), "more started")
            pipeline.go()
            terminal.wait_until(shows("Press 'RETURN' to go on."), "the warning screen")
        else:
            terminal.wait_for(screens.waiting_warning())
            pipeline.go()
            if pipeline.pager == "less":
                # less has set its modes and written its own start to the terminal, which moved
                # the cursor: the program paints its screen again.
                terminal.wait_until(lambda s: terminal.keypad_on(), "less's keypad mode")
                terminal.wait_for(screens.waiting_warning(),
                                  what="the warning screen painted again")
            else:
                terminal.wait_until(lambda s: pipeline.pid_of("/usr/bin/more"), "more started")

    def answer_one_key_at_a_time(self, terminal):
        terminal.send(screens.ENTER)
        rows = [(row, prompt + "? ", answer)
                for row, (prompt, answer) in enumerate(screens.DETAILS, start=1)]
        rows += [(row, prompt, answer)
                 for row, (prompt, answer) in enumerate(screens.FINDINGS, start=9)]
        for row, prompt, answer in rows:
            terminal.wait_until(row_shows(row, prompt.rstrip()), f"the prompt on row {row}")
            # Each key shows at once, not when the next one comes.
            for typed in range(1, len(answer) + 1):
                terminal.send(answer[typed - 1].encode())
                terminal.wait_until(row_shows(row, prompt + answer[:typed]),
                                    f"{answer[:typed]!r} echoed on row {row}")
            terminal.send(screens.ENTER)

    def check_paged_as_text(self, screen, text):
        """The pager's page: rows of the report as text, each from column 1, as the text has
        them: no staircase."""
        rows = [screen.text(r) for r in range(1, screen.height + 1)]
        prompt = next(i for i, row in enumerate(rows) if "--More--" in row or row == ":"
                      or "(END)" in row)
        page = rows[:prompt]
        while page and not page[-1]:
            page.pop()
        first = text.index(next(row for row in page if row))
        start = first - page.index(next(row for row in page if row))
        self.assertEqual(page, text[start:start + len(page)], screen.render())

    def check_ended_cleanly(self, terminal):
        """After the pager's end: the report on the normal screen, the shell's next line on a
        line of its own below it, the modes as before."""
        terminal.wait_for_exit()
        before, after = terminal.terminal_modes()
        self.assertEqual(after, before, "stty -g before and after the pipeline")
        terminal.print_marker()
        screen = terminal.wait_until(
            lambda s: shows(MARKER)(s) and s.cursor[1] == len(MARKER) + 1,
            "the wrapper's marker after the pipeline")
        self.assertFalse(screen.alternate_on, screen.render())
        rows = [screen.text(r) for r in range(1, screen.height + 1)]
        last = max(i for i, row in enumerate(rows, start=1) if row.startswith("Vellmorand"))
        self.assertTrue(any(row.startswith("PATIENT: JOHN DOWNE") for row in rows[:last]),
                        screen.render())
        self.assertTrue(any("MYOCARDIAL INFARCTION IS HIGH" in row for row in rows[:last]),
                        screen.render())
        self.assertEqual(rows[last], MARKER, screen.render())
        self.assertEqual(screen.cursor, (last + 1, len(MARKER) + 1), screen.render())

    def run_pipeline(self, pager, pager_first):
        with Pipeline(pager, pager_first) as pipeline:
            terminal = pipeline.terminal
            self.start(pipeline, pager_first)
            self.answer_one_key_at_a_time(terminal)
            # The pager shows the report, the program's screen behind it.
            screen = terminal.wait_until(paging, "the pager showing the report")
            self.check_paged_as_text(screen, report_text())
            terminal.send(b"q")
            self.check_ended_cleanly(terminal)

    def test_less_after_the_program(self):
        self.run_pipeline("less", pager_first=False)

    def test_less_before_the_program(self):
        self.run_pipeline("less", pager_first=True)

    def test_more_after_the_program(self):
        self.run_pipeline("more", pager_first=False)

    def test_more_before_the_program(self):
        self.run_pipeline("more", pager_first=True)


class PagerKilled(unittest.TestCase):
    """The pager killed while it shares the terminal, having taken it over after the program:
    its modes stay behind, and nobody will give the terminal back but the program."""

    def kill_and_finish(self, pager, moment, number=signal.SIGKILL):
        with Pipeline(pager, pager_first=False) as pipeline:
            terminal = pipeline.terminal
            PagerSharesTheTerminal.start(self, pipeline, pager_first=False)
            with open(terminal.path("stty_before")) as f:
                before = f.read().strip()
            keys = screens.DETAIL_KEYS + screens.FINDING_KEYS
            split = {"the name prompt": 1, "mid-run": len(screens.DETAIL_KEYS)}.get(moment)
            pager_pid = pipeline.pid_of("/usr/bin/" + pager)
            self.assertIsNotNone(pager_pid)
            if split is not None:
                terminal.send(keys[:split])
                time.sleep(0.2)
                os.kill(pager_pid, number)
                terminal.send(keys[split:])
                ended = time.monotonic()
            else:
                terminal.send(keys)
                terminal.wait_until(paging, "the pager showing the report")
                # Nothing typed after it: the program sees that the rest of its job has ended.
                os.kill(pager_pid, number)
                ended = time.monotonic()
            while pipeline.modes_now() != before:
                self.assertLess(time.monotonic() - ended, MODES_BACK_SECONDS,
                                "the terminal's modes")
                time.sleep(0.05)
            while pipeline.program_runs():
                self.assertLess(time.monotonic() - ended, GONE_SECONDS, "the program's end")
                time.sleep(0.05)

    def test_killed_at_every_moment(self):
        for pager in PAGERS:
            for moment in ("the name prompt", "mid-run", "the report"):
                with self.subTest(pager=pager, moment=moment):
                    self.kill_and_finish(pager, moment)

    def test_more_ended_by_sigterm_at_the_report(self):
        self.kill_and_finish("more", "the report", signal.SIGTERM)


if __name__ == "__main__":
    unittest.main()
