"""The program as scripts and pipelines start it: the break key ends the run and nothing else,
and a run whose output goes to a file or a pipe is still drawn on the terminal."""

import os
import shlex
import subprocess
import tempfile
import time
import unittest

import screens
from screens import BREAK, ENTER, PROMPT_ROW, waiting_warning
from tmux_terminal import Expected, TmuxTerminal, binary

# A caller as a clinic would write it: plain sh, no traps, no job control. It prints a word of
# its own after the program with the status of what ran last (the program, or the pipeline's
# cat), and keeps the program's status in a file, written whole or not at all since the test
# reads it as soon as it is there.
def caller(run):
    return (run + "\nlast=$?\necho AFTER $last\n"
            "if [ ! -e {dir}/status ]; then\n"
            "  echo $last >{dir}/status.tmp && mv {dir}/status.tmp {dir}/status\n"
            "fi\n"
            "exec sleep 600\n")


SCRIPTS = {
    "script": caller("{program}"),
    "pipeline": caller("{{ {program}; echo $? >{dir}/status.tmp; mv {dir}/status.tmp {dir}/status; }}"
                       " | cat"),
    "setsid": caller("setsid -w {program}"),
}


def first_question(typed):
    screen = Expected()
    screen.put(1, 1, "NAME                         ? " + typed)
    screen.alternate_on = True
    return screen.expect_cursor(1, 32 + len(typed), True)


class BreakKeyReachesOnlyTheProgram(unittest.TestCase):
    def check(self, caller, keys_before, waiting):
        with TmuxTerminal(script=SCRIPTS[caller]) as terminal:
            terminal.wait_for(waiting_warning())
            if keys_before:
                terminal.send(keys_before)
                terminal.wait_for(waiting)
            terminal.send(BREAK)
            self.assertEqual(terminal.wait_for_exit(), 0)
            # The caller goes on after the program, and whatever else
            # stood in the pipeline ended normally.
            screen = terminal.wait_until(
                lambda s: any(s.text(r).endswith("AFTER 0") for r in range(1, s.height + 1)),
                "the caller's word after the program")
            self.assertFalse(screen.alternate_on)

    def test_break_at_the_warning_screen(self):
        for caller in SCRIPTS:
            with self.subTest(caller=caller):
                self.check(caller, b"", None)

    def test_break_in_the_middle_of_an_answer(self):
        for caller in SCRIPTS:
            with self.subTest(caller=caller):
                self.check(caller, ENTER + b"JOH", first_question("JOH"))


class KeysFromAPipe(unittest.TestCase):
    def test_break_typed_at_the_terminal_ends_the_run(self):
        # The keys come from a pipe that has none yet; the terminal the run is drawn on is read
        # for the break key alone.
        with tempfile.TemporaryDirectory() as directory:
            status = shlex.quote(os.path.join(directory, "status"))
            command = ("sleep 30 | {{ {program}; echo $? >" + status + ".tmp; mv " + status +
                       ".tmp " + status + "; }}")
            with TmuxTerminal(command=command) as terminal:
                terminal.wait_for(waiting_warning(), what="the warning screen, waiting")
                terminal.send(b"X" + BREAK)
                screen = terminal.wait_until(lambda s: not s.alternate_on, "the normal screen")
                self.assertEqual(screen.text(PROMPT_ROW).strip(), "Press 'RETURN' to go on.")
                deadline = time.monotonic() + 5
                while not os.path.exists(os.path.join(directory, "status")):
                    self.assertLess(time.monotonic(), deadline, "the program did not end")
                    time.sleep(0.02)
                with open(os.path.join(directory, "status")) as f:
                    self.assertEqual(f.read().strip(), "0")


class OutputToAFile(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)

    def file(self, name):
        return os.path.join(self.directory.name, name)

    def test_drawn_on_the_terminal_and_the_text_in_the_file(self):
        keys = screens.DETAIL_KEYS + screens.FINDING_KEYS
        scripted = subprocess.run([binary()], input=keys, capture_output=True, timeout=10,
                                  env={"TERM": "xterm"}).stdout.decode()
        report = self.file("report.txt")
        with TmuxTerminal(command="{program} >" + shlex.quote(report)) as terminal:
            # Drawn exactly as on a terminal, the report included, and given back as after
            # any run.
            terminal.wait_for(waiting_warning())
            terminal.send(keys)
            self.assertEqual(terminal.wait_for_exit(), 0)
            final = screens.report_screen()
            final.alternate_on = False
            final.expect_cursor(25, 1, True)
            terminal.wait_for(final)
            terminal.check_given_back(final, 25, 1)
        # The text is the scripted run's.
        with open(report) as f:
            written = f.read()
        self.assertIn("MYOCARDIAL INFARCTION IS HIGH", written)
        self.assertEqual(written, scripted)

    def test_break_leaves_the_warning_screen_in_the_file(self):
        text = self.file("warning.txt")
        with TmuxTerminal(command="{program} | cat >" + shlex.quote(text)) as terminal:
            terminal.wait_for(waiting_warning())
            terminal.send(BREAK)
            self.assertEqual(terminal.wait_for_exit(), 0)
            terminal.wait_until(lambda s: not s.alternate_on and
                                s.text(PROMPT_ROW).endswith("Press 'RETURN' to go on."),
                                "the copy of the warning screen")
        with open(text) as f:
            rows = f.read().split("\n")
        self.assertEqual(rows[PROMPT_ROW - 1], " " * 27 + "Press 'RETURN' to go on.")


if __name__ == "__main__":
    unittest.main()
