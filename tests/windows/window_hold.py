#!/usr/bin/python3
"""The Windows console window after a run, under wine in tmux: held for a key when the program is
alone on its console, as when it is double-clicked; left at once when a shell shares it.

  alone       `wine64 miaid.exe`: after the report the title is "miaid - press a key to close"
              and the program waits; the key pressed is not echoed and nothing on the screen
              changes; then it ends with status 0 and the title is what it was
  from cmd    `wine64 cmd /c miaid.exe`: the program ends after the report without a key, and
              the title is never changed, not even for a moment

Wine's console, on a terminal, shows the console's title with the terminal's title sequence,
which tmux keeps as the pane's title. Both take it over a moment after the program sets it:
the title is polled for, and the bytes the pane was sent show every title it was given.

    window_hold.py --program build-win/miaid.exe --emulator /usr/lib/wine/wine64
"""

import argparse
import os
import shlex
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

HOLD_TITLE = "miaid - press a key to close"
ANSWERS = ["JOHN DOWNE", "M", "45", "1/2/81", "DR X", "YES", "NO", "Y", "NO", "N", "YES", "YES",
           "NO", "NO"]
# The terminal wine's console draws on: with plain xterm's description it misplaces text in tmux.
WINE_TERM = "xterm-256color"
START_SECONDS = 60  # wine may have to create its prefix first
WAIT_SECONDS = 30


def title(term):
    return term._tmux("display-message", "-p", "-t", "e2e", "#{pane_title}").strip()


def rows(screen):
    return [screen.rows[r] for r in range(screen.height)]


def run_to_report(term):
    term.wait_until(lambda s: "**** WARNING ****" in s.text(4), "the warning screen",
                    timeout=START_SECONDS)
    term.send("\r")
    for answer in ANSWERS:
        time.sleep(0.1)
        term.send(answer + "\r")
    return term.wait_until(lambda s: any(s.text(r).startswith("Vellmorand") for r in
                                         range(1, s.height + 1)), "the report",
                           timeout=WAIT_SECONDS)


def wait_for_title(term, condition, timeout=WAIT_SECONDS):
    """Polls until condition(title) holds; False when it never did."""
    deadline = time.monotonic() + timeout
    while not condition(title(term)):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def check_alone(tmux_terminal, command):
    problems = []
    with tmux_terminal.TmuxTerminal(command=command, term=WINE_TERM) as term:
        run_to_report(term)
        if not wait_for_title(term, lambda shown: shown == HOLD_TITLE):
            problems.append("alone: the title is %r, not %r" % (title(term), HOLD_TITLE))
            return problems
        time.sleep(1.0)
        if not term.running():
            problems.append("alone: the program ended without a key")
            return problems
        held = term.screen()
        term.send("x")
        status = term.wait_for_exit(timeout=WAIT_SECONDS)
        after = term.screen()
        if status != 0:
            problems.append("alone: exit status %d" % status)
        if rows(after) != rows(held):
            problems.append("alone: the screen changed with the key:\n%s\n--- after:\n%s" % (
                held.render(), after.render()))
        if not wait_for_title(term, lambda shown: shown != HOLD_TITLE):
            problems.append("alone: the title was not given back")
    return problems


def check_from_shell(tmux_terminal, command):
    problems = []
    with tmux_terminal.TmuxTerminal(command=command, record=True, term=WINE_TERM) as term:
        before = title(term)
        run_to_report(term)
        try:
            status = term.wait_for_exit(timeout=WAIT_SECONDS)
        except AssertionError:
            return ["from cmd: the program waits after the report"]
        if status != 0:
            problems.append("from cmd: exit status %d" % status)
        # The recording settles once tmux has had all that wine wrote.
        if HOLD_TITLE.encode() in term.recorded(b""):
            problems.append("from cmd: the title showed %r" % HOLD_TITLE)
        if title(term) != before:
            problems.append("from cmd: the title became %r" % title(term))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", required=True)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    os.environ["MIAID_BINARY"] = program  # named for the terminal; the commands run wine
    import tmux_terminal  # noqa: E402

    environment = " ".join("%s=%s" % (name, shlex.quote(os.environ[name]))
                           for name in ("WINEPREFIX", "WINEDEBUG") if name in os.environ)
    wine = "env %s %s" % (environment, shlex.quote(args.emulator))
    checks = [
        ("alone", check_alone(tmux_terminal, "%s %s" % (wine, shlex.quote(program)))),
        ("from cmd", check_from_shell(tmux_terminal,
                                      "%s cmd /c %s" % (wine, shlex.quote(program)))),
    ]
    for name, problems in checks:
        print("%-9s %s" % (name, "ok" if not problems else "FAILED"))
        for problem in problems:
            print("    " + problem)
    return 0 if all(not problems for _, problems in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
