"""Random key streams for the real binary in a pseudo-terminal, and the checks of one run.

A stream is a list of pieces, each bytes to type and a pause after them. It never holds more
line ends than a run takes answers, so the run is still waiting when the stream has been
typed; it then ends with the break key or by answering everything, one Enter at a time, so
that nothing is typed after the program has given the terminal back.
"""

import random
import time

from harness import Run, end_state_problems, wait_for_warning
from terminal import UnsafeOutput, check_output, row_text

BREAK = b"\x1c"
ENTERS = (b"\r", b"\n", b"\r\n")
ANSWERS_IN_A_RUN = 15  # the pause, five details, nine findings
KEY_SEQUENCES = [
    b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D", b"\x1bOD", b"\x1bOA", b"\x1b[H", b"\x1b[F",
    b"\x1b[2~", b"\x1b[3~", b"\x1b[5~", b"\x1b[6~", b"\x1bOP", b"\x1b[15~", b"\x1b[24~",
    b"\x1b[1;5D", b"\x1b[1;2C", b"\x1b[200~", b"\x1b[201~", b"\x1b[M !!", b"\x1b[<0;10;5M",
]
CUT_SEQUENCES = [b"\x1b", b"\x1b[", b"\x1b[1", b"\x1b[1;", b"\x1b[1;5", b"\x1bO", b"\x1b[?"]
ENVIRONMENTS = [
    ({}, 6),
    ({"NO_COLOR": "1"}, 2),
    ({"TERM": "linux"}, 2),
]


def _any_bytes(rng, n):
    """Bytes of every value but the break byte and the line ends, which are placed on purpose."""
    out = bytearray()
    while len(out) < n:
        b = rng.randrange(256)
        if b not in (0x1C, 0x0A, 0x0D):
            out.append(b)
    return bytes(out)


def random_stream(rng):
    """A random stream: (pieces, ending), ending "break" or "answers"."""
    pieces = []
    enters = 0
    for _ in range(rng.randint(1, 40)):
        kind = rng.random()
        if kind < 0.25:
            data = _any_bytes(rng, rng.randint(1, 48))
        elif kind < 0.35:
            data = bytes(rng.randrange(0x20, 0x7F) for _ in range(rng.randint(80, 700)))
        elif kind < 0.50:
            data = rng.choice(KEY_SEQUENCES)
        elif kind < 0.60:
            # Cut short: what follows (or the pause) decides how it is read.
            data = rng.choice(CUT_SEQUENCES) + rng.choice([b"", _any_bytes(rng, 1), b"x"])
        elif kind < 0.72:
            data = rng.choice([b"\x7f", b"\x08", b"\x1b", b"\x03", b"\x1a", b"\x00", b"\x11",
                               b"\x13", b"\x04", b"\x16", b"\x0f", b"\t"]) * rng.randint(1, 30)
        elif kind < 0.80:
            data = "ÄÖÜ€日本".encode()[: rng.randint(1, 14)]
        elif enters < ANSWERS_IN_A_RUN - 1:
            answer = bytes(rng.randrange(0x20, 0x7F) for _ in range(rng.randint(0, 12)))
            data = answer + rng.choice(ENTERS)
            enters += 1
        else:
            data = b"Y"
        pause = rng.choice([0, 0, 0, 0, 0.002, 0.01, 0.04])
        pieces.append((data, pause))
    ending = rng.choice(["break", "break", "answers"])
    if ending == "break" and rng.random() < 0.5:
        # The break typed ahead together with the last keys.
        data, _ = pieces[-1]
        pieces[-1] = (data + BREAK, 0)
    elif ending == "break":
        pieces.append((BREAK, 0))
    return pieces, ending


def choose_environment(rng):
    envs = [e for e, weight in ENVIRONMENTS for _ in range(weight)]
    return rng.choice(envs)


def answer_until_the_end(run, limit=40):
    """Presses Enter, waiting each time until the next input waits, until the run ends."""
    for _ in range(limit):
        start = len(run.output)
        run.type(b"\r")
        while not run.exited:
            run.wait_quiet(0.015, timeout=10)
            if b"\x1b[?25h" in run.output[start:]:
                break
        if run.exited or b"\x1b[r" in run.output[start:]:
            return
    raise AssertionError(f"{limit} Enters did not end the run")


def _ended_by_itself(screen):
    """Whether the normal screen shows the report's last line or a run-time error report."""
    rows = [row_text(r) for r in screen.history + screen.normal.cells]
    return any("Vellmorand" in r or " at pgm-ctr:" in r for r in rows)


def storm_run(binary, seed):
    """One run of a random stream; a list of what went wrong, empty when all is well."""
    rng = random.Random(seed)
    env = choose_environment(rng)
    pieces, ending = random_stream(rng)
    problems = []
    with Run(binary, env=env) as run:
        try:
            wait_for_warning(run)
            for data, pause in pieces:
                if run.exited:
                    break
                run.type(data)
                if pause:
                    run.pump(pause)
            if ending == "answers" and not run.exited:
                run.wait_quiet(0.05, timeout=10)
                answer_until_the_end(run)
            run.wait_exit(timeout=10)
        except AssertionError as e:
            problems.append(str(e))
            return problems
        try:
            check_output(run.output)
            run.update_screen()
        except UnsafeOutput as e:
            problems.append(f"unsafe output: {e}")
            return problems
        if run.exit_code != 0:
            problems.append(f"exit status {run.exit_code}")
        if run.modes_now() != run.modes_before:
            problems.append("terminal modes not restored")
        problems += end_state_problems(run.screen, alternate=env.get("TERM") != "linux")
        if ending == "answers" and not _ended_by_itself(run.screen):
            problems.append("answered everything, yet neither the report nor an error stands")
    return problems


def describe(seed):
    rng = random.Random(seed)
    env = choose_environment(rng)
    pieces, ending = random_stream(rng)
    typed = b"".join(p for p, _ in pieces)
    return f"seed {seed}: env {env}, {len(typed)} bytes, ends by {ending}: {typed[:120]!r}..."


def timed_storm_run(args):
    binary, seed = args
    started = time.monotonic()
    try:
        problems = storm_run(binary, seed)
    except Exception as e:  # a fault of the harness is a failed run too, never a hang
        problems = [f"{type(e).__name__}: {e}"]
    return seed, problems, time.monotonic() - started
