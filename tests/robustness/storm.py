"""Key storms: many runs of random key streams through the real binary, in parallel
pseudo-terminals. Every run must end, with exit status 0, only the program's own output and
the terminal given back.

Usage: storm.py MIAID_BINARY [--runs N] [--seed S] [--jobs J] [--only SEED]
"""

import argparse
import multiprocessing
import os
import sys
import time

from key_streams import describe, timed_storm_run


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=500)
    parser.add_argument("--seed", type=int, default=int(os.environ.get("MIAID_STORM_SEED", 1)))
    parser.add_argument("--jobs", type=int, default=min(12, os.cpu_count() or 2))
    parser.add_argument("--only", type=int, help="repeat the one run of this seed")
    parser.add_argument("--time-limit", type=float, default=180.0)
    args = parser.parse_args()

    seeds = [args.only] if args.only is not None else [args.seed * 100000 + i
                                                       for i in range(args.runs)]
    started = time.monotonic()
    failures = []
    durations = []
    context = multiprocessing.get_context("fork")
    with context.Pool(args.jobs) as pool:
        results = pool.imap_unordered(timed_storm_run, [(args.binary, s) for s in seeds])
        for _ in seeds:
            remaining = args.time_limit - (time.monotonic() - started)
            try:
                seed, problems, duration = results.next(timeout=max(remaining, 1))
            except multiprocessing.TimeoutError:
                print(f"storm: over the time limit of {args.time_limit} s", file=sys.stderr)
                pool.terminate()
                return 1
            durations.append(duration)
            if problems:
                failures.append((seed, problems))
    elapsed = time.monotonic() - started
    passed = len(seeds) - len(failures)
    for seed, problems in sorted(failures):
        print(describe(seed))
        for p in problems:
            print(f"    {p}")
    print(f"storm runs passed: {passed} of {len(seeds)} in {elapsed:.1f} s with {args.jobs} jobs "
          f"(longest run {max(durations):.2f} s)")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
