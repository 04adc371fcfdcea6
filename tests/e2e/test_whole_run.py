"""A whole run in a real terminal: the questions while they wait, and the report that the run
leaves in the normal screen."""

import re
import unittest

import screens
from tmux_terminal import LIGHT_GREY, Expected, TmuxTerminal


class Questionnaire(unittest.TestCase):
    def test_details_then_findings_while_waiting(self):
        with TmuxTerminal() as terminal:
            terminal.wait_for(screens.waiting_warning())
            terminal.send(screens.DETAIL_KEYS)
            first = screens.question_screen(answered=0)
            first.alternate_on = True
            terminal.wait_for(first)

            # Each answer brings up the next prompt on the next row, the conditional
            # questions included, while the answers before it stay.
            for answered in range(1, len(screens.FINDINGS)):
                answer = screens.FINDINGS[answered - 1][1]
                terminal.send(answer.encode() + screens.ENTER)
                terminal.wait_for(screens.question_screen(answered),
                                  what=f"after finding answer {answered}")


class Report(unittest.TestCase):
    def test_report_left_in_the_normal_screen(self):
        with TmuxTerminal() as terminal:
            terminal.wait_for(screens.waiting_warning())
            terminal.send(screens.DETAIL_KEYS + screens.FINDING_KEYS)
            self.assertEqual(terminal.wait_for_exit(), 0)

            # The date line scrolled off the console's window at the last line end; the copy
            # writes it first, so the normal screen shows the whole report, and the cursor
            # stands in column 1 of the row below the citation.
            final = screens.report_screen()
            final.alternate_on = False
            final.expect_cursor(25, 1, True)
            terminal.wait_for(final)

            terminal.check_given_back(final, 25, 1)


class AgeTooLarge(unittest.TestCase):
    def test_error_report_line_ends_the_run(self):
        locations = set()
        for age in ("1E39", "-1E39"):
            with self.subTest(age=age), TmuxTerminal() as terminal:
                terminal.wait_for(screens.waiting_warning())
                terminal.send(b"\rJOHN\rM\r" + age.encode() + b"\r")
                self.assertEqual(terminal.wait_for_exit(), 0)

                # One empty row below the answer, then the report line in light grey on black;
                # the date question never comes.
                pattern = re.compile(r"Error 6  at pgm-ctr: (\d+)")
                line = terminal.wait_until(lambda s: pattern.fullmatch(s.text(5)),
                                           "the report line on row 5").text(5)
                locations.add(pattern.fullmatch(line)[1])
                final = Expected()
                answers = ["JOHN", "M", age]
                for row, ((prompt, _), answer) in enumerate(zip(screens.DETAILS, answers), 1):
                    final.put(row, 1, prompt + "? " + answer)
                final.put(5, 1, line + " ", fg=LIGHT_GREY)
                final.alternate_on = False
                # The cursor stood after the report line: the shell starts on the next line.
                terminal.wait_for(final.expect_cursor(6, 1, True))
        self.assertEqual(len(locations), 1, f"the same place gave locations {locations}")


if __name__ == "__main__":
    unittest.main()
