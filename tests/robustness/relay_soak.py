"""Whole runs through a relay that delays and splits the traffic, as ssh over a jittery link
does, in parallel pseudo-terminals. A simulated user types a whole session with corrections
(Backspace, the Left arrow, Esc, the keypad) and waits for the prompts now and then; the relay
cuts what is typed into pieces of random length, delivered in order after random delays, and
reads the program's output in pieces of random length at random moments, so that writes may
wait for it. Every run must end by itself with exit status 0 and the screen that a scripted run
of the same keys gives; and whenever the program holds keys it was given, it must answer within
the stall limit: every key of these sessions changes the screen. A quarter of the runs keep the
default wait of 100 ms for the rest of a sequence, which the relay's bursts exceed: sequences
are then cut off (Esc, then their bytes as typed keys), and those runs must end with a report
and nothing stalled, whatever it says.

Usage: relay_soak.py MIAID_BINARY [--runs N] [--seed S] [--jobs J] [--only SEED]
"""

import argparse
import multiprocessing
import os
import random
import select
import sys
import time

from harness import Run, end_state_problems, scripted_screen
from terminal import UnsafeOutput, check_output, row_text, trimmed, unwrapped

STALL_LIMIT = 2.0
ESCDELAY = "1000"  # longer than any delay of the relay, as on a slow link: no key is cut off
ENTERS = [b"\r", b"\r", b"\r", b"\x1bOM"]  # the keypad's Enter too
BACKSPACES = [b"\x7f", b"\x08", b"\x1b[D", b"\x1bOD"]
KEYPAD = {c: b"\x1bO" + bytes([f]) for c, f in zip(b"0123456789*+,-./=", b"pqrstuvwxyjklmnoX")}
# A patient for whom all nine findings are asked.
DETAILS = [b"SMITH J", b"M", b"45", b"1/1/90", b"DR X"]
FINDINGS = [b"N", b"N", b"Y", b"Y", b"N", b"Y", b"Y", b"Y", b"Y"]
WORDS = {b"N": [b"N", b"NO", b"NOPE"], b"Y": [b"Y", b"YES", b"YEP"]}
GARBAGE = b"ABCDEFGHIJKLMNPQRSTUVWXYZ0123456789 -"  # never O or [ right after an Esc


def typed_answer(rng, answer, enters):
    """Keys that leave `answer` on the line: typing with slips erased by Backspace, the Left
    arrow or Esc (only ever on a line that holds something, so that each key shows), digits
    sometimes from the keypad, and an Enter."""
    keys = []
    if rng.random() < 0.3:
        slip = bytes(rng.choice(GARBAGE) for _ in range(rng.randint(1, 6)))
        keys.append(slip)
        keys.append(b"\x1b" if rng.random() < 0.5 else
                    b"".join(rng.choice(BACKSPACES) for _ in slip))
    for position, c in enumerate(answer):
        if c in KEYPAD and rng.random() < 0.5:
            keys.append(KEYPAD[c])
        else:
            keys.append(bytes([c]))
        if rng.random() < 0.1:
            keys.append(bytes([rng.choice(GARBAGE)]) + rng.choice(BACKSPACES))
    return b"".join(keys) + rng.choice(enters)


def session(rng, keypad_enter=True):
    """The answers of one run, each as the keys typed. Without the keypad's Enter, whose
    sequence cut off by the wait would end no answer, where the wait may cut sequences."""
    answers = [b""] + DETAILS + [rng.choice(WORDS[f]) for f in FINDINGS]
    enters = ENTERS if keypad_enter else [b"\r"]
    return [typed_answer(rng, a, enters) for a in answers]


class Link:
    """One jittery link's behaviour, chosen per run."""

    def __init__(self, rng):
        self.one_byte = rng.random() < 0.25  # some links deliver every byte on its own
        self.rng = rng

    def pieces(self, data):
        out = []
        while data:
            n = 1 if self.one_byte else self.rng.randint(1, 12)
            out.append(data[:n])
            data = data[n:]
        return out

    def delay(self):
        r = self.rng.random()
        if r < 0.03:
            return self.rng.uniform(0.05, 0.3)  # a burst of jitter
        if r < 0.2:
            return self.rng.uniform(0.005, 0.03)
        return self.rng.uniform(0, 0.004)


class Relay:
    """Between the simulated user and the program's terminal."""

    def __init__(self, run, rng):
        self.run = run
        self.rng = rng
        self.link = Link(rng)
        self.schedule = []  # (due time, bytes), in order
        self.last_due = 0.0
        self.next_read = 0.0
        self.waiting_since = None  # the program holds keys and has not answered since
        self.longest_stall = 0.0

    def send(self, data):
        now = time.monotonic()
        due = max(now, self.last_due)
        for piece in self.link.pieces(data):
            due += self.link.delay()
            self.schedule.append((due, piece))
        self.last_due = due

    def step(self, limit):
        now = time.monotonic()
        if self.waiting_since is not None:
            self.longest_stall = max(self.longest_stall, now - self.waiting_since)
        wake = [now + limit]
        if self.next_read > now:
            wake.append(self.next_read)
        if self.schedule:
            wake.append(self.schedule[0][0])
        timeout = max(0.0, min(wake) - now)
        reading = self.run.master_open and now >= self.next_read
        readable, _, _ = select.select([self.run.master] if reading else [], [], [], timeout)
        now = time.monotonic()
        if readable:
            try:
                chunk = os.read(self.run.master, self.rng.choice([1, 16, 256, 4096, 65536]))
            except OSError:  # EIO: the program has closed its terminal
                chunk = b""
            if chunk:
                self.run.output += chunk
                self.waiting_since = None
                r = self.rng.random()
                if r < 0.01:
                    pause = self.rng.uniform(0.05, 0.3)  # the link holds the output back
                elif r < 0.3:
                    pause = self.rng.uniform(0, 0.02)
                else:
                    pause = 0
                self.next_read = now + pause
            else:
                self.next_read = now + 0.01
        while self.schedule and self.schedule[0][0] <= now:
            _, piece = self.schedule.pop(0)
            os.write(self.run.master, piece)
            if self.waiting_since is None:
                self.waiting_since = now
        # The session leader's report of the program's end, without reading the terminal.
        if self.run.event_pipe is not None and select.select([self.run.event_pipe], [], [], 0)[0]:
            self.run._read_events()

    def idle(self):
        return not self.schedule

# What each answer's question shows, in the order asked.
PROMPTS = ["Press 'RETURN' to go on.", "NAME", "SEX", "AGE", "DATE", "DOCTOR/CLINIC",
           "HISTORY OF PREVIOUS M.I.", "T WAVES NORMAL?", "T WAVES INVERTED", "DYSPNEA?",
           "ST SEGMENT NORMAL?", "ST SEGMENT ELEVATED", "CHEST PAIN LOCATION", "CHEST PAIN MOST",
           "HISTORY OF ANGINA?"]


def showing(run, prompt):
    """Whether the screen shows the prompt, as far as the output read so far goes: a sequence
    or character that a read cut in two waits for its rest (the longest, a rendition of two
    direct colours, is under 48 bytes)."""
    end = len(run.output)
    tail = run.output[max(run.fed, end - 48):]
    starts = [i for i, b in enumerate(tail) if b == 0x1B or b >= 0xC0]
    if starts:
        end -= len(tail) - starts[-1]
    run.screen.feed(run.output[run.fed:end])
    run.fed = end
    return any(prompt in row for row in run.screen.text_rows())


def soak_run(binary, seed):
    """One whole run; (what went wrong, the longest stall in seconds)."""
    rng = random.Random(seed)
    exact = rng.random() < 0.75
    answers = session(rng, keypad_enter=exact)
    env = {"ESCDELAY": ESCDELAY} if exact else {}
    problems = []
    with Run(binary, env=env) as run:
        relay = Relay(run, rng)
        deadline = time.monotonic() + 60
        try:
            for number, (prompt, answer) in enumerate(zip(PROMPTS, answers)):
                # The user reads the question before answering, or types ahead; never before
                # the program has the terminal, whose line editing would take the keys.
                if number == 0 or rng.random() < 0.7:
                    while not showing(run, prompt) and not run.exited:
                        if time.monotonic() > deadline:
                            raise AssertionError(
                                f"{prompt!r} did not come within 60 s; events {run.events}, "
                                f"the last output: {bytes(run.output[-200:])!r}")
                        relay.step(0.05)
                relay.send(answer)
            while not run.exited:
                if time.monotonic() > deadline:
                    raise AssertionError("the run did not end within 60 s")
                relay.step(0.05)
            while not relay.idle():
                relay.step(0.05)
            run.wait_exit(timeout=5)
        except AssertionError as e:
            return [str(e)], relay.longest_stall
        if relay.longest_stall > STALL_LIMIT:
            problems.append(f"a stall of {relay.longest_stall:.2f} s")
        try:
            check_output(run.output)
            run.update_screen()
        except UnsafeOutput as e:
            return problems + [f"unsafe output: {e}"], relay.longest_stall
        if run.exit_code != 0:
            problems.append(f"exit status {run.exit_code}")
        if run.modes_now() != run.modes_before:
            problems.append("terminal modes not restored")
        problems += end_state_problems(run.screen)
        if not problems:
            block, _, _ = run.screen.copied_block()
            shown = trimmed(row_text(r) for r in unwrapped(block))
            if not any("Vellmorand" in row for row in shown):
                problems.append("the run ended without the report:\n" + "\n".join(shown))
            elif exact and shown != scripted_screen(binary, b"".join(answers), env):
                problems.append("the final screen is not the scripted run's:\n" +
                                "\n".join(shown))
    return problems, relay.longest_stall


def timed_soak_run(args):
    binary, seed = args
    started = time.monotonic()
    try:
        problems, stall = soak_run(binary, seed)
    except Exception as e:  # a fault of the harness is a failed run too, never a hang
        problems, stall = [f"{type(e).__name__}: {e}"], 0.0
    return seed, problems, stall, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--seed", type=int, default=int(os.environ.get("MIAID_SOAK_SEED", 1)))
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--only", type=int, help="repeat the one run of this seed")
    parser.add_argument("--time-limit", type=float, default=240.0)
    args = parser.parse_args()

    seeds = [args.only] if args.only is not None else [args.seed * 100000 + i
                                                       for i in range(args.runs)]
    started = time.monotonic()
    failures = []
    stalls = []
    durations = []
    with multiprocessing.get_context("fork").Pool(args.jobs) as pool:
        results = pool.imap_unordered(timed_soak_run, [(args.binary, s) for s in seeds])
        for _ in seeds:
            remaining = args.time_limit - (time.monotonic() - started)
            try:
                seed, problems, stall, duration = results.next(timeout=max(remaining, 1))
            except multiprocessing.TimeoutError:
                print(f"soak: over the time limit of {args.time_limit} s", file=sys.stderr)
                pool.terminate()
                return 1
            stalls.append(stall)
            durations.append(duration)
            if problems:
                failures.append((seed, problems))
    elapsed = time.monotonic() - started
    for seed, problems in sorted(failures):
        print(f"seed {seed}:")
        for p in problems:
            print(f"    {p}")
    print(f"relayed runs passed: {len(seeds) - len(failures)} of {len(seeds)} in {elapsed:.1f} s "
          f"with {args.jobs} jobs (longest stall {max(stalls):.2f} s, longest run "
          f"{max(durations):.2f} s)")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
