#!/usr/bin/env python3
"""Boots the test image with every boot option the image registers given
each of a table of hostile values, and fails when any of them crashes,
warns or hangs the boot.

The options come from the list that scripts/list-boot-options.py reads out
of the linked image at build time, so an option is covered the day it is
added.  For each value, the options are given in batches, many words to a
boot; a batch that fails is split in halves until the option that fails
alone is found (or the pair that fails only together).

A boot survives when it reaches the test image's verdict (its suite passes
and the machine exits through the debug-exit port) with no oops, BUG,
WARNING, panic, early-exception report or hang in its log.  An option
whose design makes a bad value stop the boot on purpose is listed
in EXPECTED_PANICS with the message it must stop with, and a debugging
option whose job is to warn in EXPECTED_WARNINGS with the functions that
warn; their boots run one word at a time, and each must either survive or
end in exactly that message, or warn from those functions only.
"""
import argparse
import concurrent.futures
import importlib.util
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("ktest_runner", os.path.join(HERE, "ktest-runner.py"))
runner = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(runner)

# The hostile values: how each turns an option name into a word.
VALUES = [
    ("empty value", lambda n: n + "="),
    ("no value", lambda n: n),
    ("'='", lambda n: n + "=="),
    ("0", lambda n: n + "=0"),
    ("-1", lambda n: n + "=-1"),
    ("2^64", lambda n: n + "=18446744073709551616"),
    ("'0x'", lambda n: n + "=0x"),
    ("junk", lambda n: n + "=junk"),
    ("',,,,'", lambda n: n + "=,,,,"),
    ("1000 characters", lambda n: n + "=" + "1234567890" * 100),
    ("quotes", lambda n: n + '=a"b c"d'),
]

# Options whose bad values stop the boot by design, with the panic messages
# they are meant to stop with: a user memory map that cannot be sorted, or
# that leaves no memory for the page tables; a log buffer larger than the
# machine (the early allocation of the buffer panics when it fails).
EXPECTED_PANICS = {
    "memmap": ["Invalid user supplied memory map", "alloc_low_pages: can not alloc memory"],
    "log_buf_len": ["memblock_virt_alloc_try_nid: Failed to allocate 2147483648 bytes align=0x4 nid=-1 "
                    "from=0x0000000000000000 max_addr=0x0000000000000000"],
}

# Every boot ends with these words: the fuzzed words come first, so that
# none of them can take the serial console or the log level away from the
# verdict, and the suite is short and needs nothing of the log.
SUFFIX = "earlyprintk=serial ignore_loglevel printk.ignore_loglevel=1 ktest=list"
# The boot protocol's command-line limit, with its terminating NUL.
CMDLINE_MAX = 2047
# Words that no option consumes become variables or arguments of the first
# program, of which start-up takes at most 32: a batch stays below that.
BATCH_WORDS = 24

# Debugging options whose job is to warn, with the functions whose
# warnings they turn on: their boots run one word at a time, and allow
# warnings from those functions only.
EXPECTED_WARNINGS = {
    "early_ioremap_debug": ["__early_ioremap", "early_iounmap"],
    # A leaf fanout outside 2..64 is refused with a warning.
    "rcutree.rcu_fanout_leaf": ["rcu_init_geometry", "rcu_init_geometry.cold"],
    # A grace-period thread that seems stuck is kicked with a warning; on a
    # busy host any may seem so.
    "rcutree.rcu_kick_kthreads": ["rcu_stall_kick_kthreads", "rcu_stall_kick_kthreads.part.0"],
}

PANIC_LINE = re.compile(r"^Kernel panic - not syncing: (.*)$", re.M)
# What must never appear, beyond the runner's own failure markers.
FORBIDDEN = [r"^BUG:", r"^Oops", r"^general protection fault", r"^PANIC: early exception"]


def warnings_allowed(functions):
    """The pattern of a warning from any function but these."""
    if not functions:
        return r"^WARNING:"
    return r"^WARNING: (?!.* at \S+ (" + "|".join(map(re.escape, functions)) + r")\+0x)"


class Fuzz:
    def __init__(self, image, timeout):
        self.image = image
        self.timeout = timeout
        self.boots = 0

    def survives(self, words, warners=()):
        """(ok, why, log) of one boot with these words; warnings are
        allowed from the functions warners only."""
        argv = ["--image", self.image, "--append", " ".join(words + [SUFFIX])]
        if self.timeout:
            argv += ["--timeout", str(self.timeout)]
        for f in FORBIDDEN + [warnings_allowed(warners)]:
            argv += ["--forbid", f]
        self.boots += 1
        ok, why, log, _ = runner.run(runner.parse_args(argv))
        return ok, why, log

    def stops_as_designed(self, word, messages):
        """A word of an option with expected panics: the boot survives, or
        ends in exactly one of those panics with nothing worse before it."""
        ok, why, log = self.survives([word])
        if ok:
            return ok, why, log
        m = PANIC_LINE.search(log)
        forbidden = FORBIDDEN + [warnings_allowed(())]
        if m and m.group(1) in messages and not any(re.search(f, log, re.M) for f in forbidden):
            return True, "ends in its expected panic", log
        return False, why, log

    def culprits(self, words):
        """The words of a failing batch that fail alone, or the batch itself
        when only its halves together fail."""
        ok, why, log = self.survives(words)
        if ok:
            return []
        if len(words) == 1:
            return [(words, why, log)]
        half = len(words) // 2
        found = self.culprits(words[:half]) + self.culprits(words[half:])
        return found or [(words, why + " (only together)", log)]


def batches(words):
    """Consecutive runs of words within the batch and command-line limits."""
    batch, length = [], len(SUFFIX)
    for w in words:
        if batch and (len(batch) == BATCH_WORDS or length + 1 + len(w) > CMDLINE_MAX):
            yield batch
            batch, length = [], len(SUFFIX)
        batch.append(w)
        length += 1 + len(w)
    if batch:
        yield batch


def shorten(words):
    return " ".join(w if len(w) < 80 else w[:60] + f"...({len(w)} characters)" for w in words)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--image", required=True, help="the test image")
    ap.add_argument("--options", required=True, help="the image's option list, one name a line")
    ap.add_argument("--only", action="append", default=[], help="fuzz only these options")
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    ap.add_argument("--timeout", type=float, help="hang limit of one boot (default: the runner's)")
    args = ap.parse_args()

    with open(args.options) as f:
        names = [line.strip() for line in f if line.strip()]
    if args.only:
        names = [n for n in names if n in args.only]
    for n in list(EXPECTED_PANICS) + list(EXPECTED_WARNINGS):
        if n not in names and not args.only:
            print(f"option-fuzz: {n} is listed as an exception but the image has no such option")
            return 1

    fuzz = Fuzz(args.image, args.timeout)
    plain = [n for n in names if n not in EXPECTED_PANICS and n not in EXPECTED_WARNINGS]
    jobs = []
    for label, word in VALUES:
        for batch in batches([word(n) for n in plain]):
            jobs.append((label, "batch", batch, None))
        for n in names:
            if n in EXPECTED_PANICS:
                jobs.append((label, "panic", [word(n)], n))
            if n in EXPECTED_WARNINGS:
                jobs.append((label, "warn", [word(n)], n))

    start = time.monotonic()
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        def work(job):
            label, kind, words, name = job
            if kind == "panic":
                ok, why, log = fuzz.stops_as_designed(words[0], EXPECTED_PANICS[name])
            elif kind == "warn":
                ok, why, log = fuzz.survives(words, EXPECTED_WARNINGS[name])
            else:
                return label, fuzz.culprits(words)
            return label, [] if ok else [(words, why, log)]

        for label, found in pool.map(work, jobs):
            for words, why, log in found:
                failures.append((label, words, why, log))
                # At once, so that a run stopped from outside still names it.
                print(f"option-fuzz: FAILED with {label}: {shorten(words)}: {why}", flush=True)

    print(f"option-fuzz: {len(names)} options, {len(VALUES)} values, {fuzz.boots} boots "
          f"in {time.monotonic() - start:.0f} s")
    for label, words, why, log in failures:
        print(f"----- serial log: {label}: {' '.join(words)[:200]} -----")
        print(log)
    if failures:
        return 1
    print("option-fuzz: every option survived every value")
    return 0


if __name__ == "__main__":
    sys.exit(main())
