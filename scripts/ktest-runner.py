#!/usr/bin/env python3
"""Boot an image under QEMU and judge what it printed on its serial port.

Modes:
  ktest (default)  the image is a test image: pass when it reports
                   "ktest: N passed, 0 failed" and exits through the debug-exit
                   port with success; fail on a failed case, an early-exception
                   panic, a kernel panic, an oops, or a time-out (a hang).
  --boot           an ordinary image: pass when every --expect line has been
                   seen and no failure marker has; the machine is then stopped.
                   The log is judged up to the last expected line: what a
                   fast machine prints between that line and the stop (the
                   rest of the boot) is not part of the verdict.
  --exits          the machine must end by itself (a restart under -no-reboot).
  --want-failure R the boot must fail for reason R (case, early-exception,
                   panic, oops, hang): used to prove that the runner catches
                   each kind of failure, and by tests of the failure output
                   itself (with --expect for the lines that must be there).
  --exact-time     guest time follows the instructions the guest executes
                   ("-icount shift=0"), not the host's clock, and the image
                   is told so ("ktest_exact_time"): a test image runs the
                   cases that judge durations, rates, shares or lateness
                   only then, so that a loaded host cannot stretch or bunch
                   what they see.  Boots without it skip the start-up
                   check of the timer's route ("no_timer_check"), which
                   counts ticks over a stretch of host time.

A test image names each case as it starts ("ktest: <suite>.<case> start"):
when a boot hangs, panics or oopses inside a case, the verdict names it.

A boot that prints nothing for HANG_LIMIT seconds, or reaches no verdict
within TOTAL_LIMIT seconds, has hung.  Those are the time limits of every boot
test, whichever way it is run (make test, ctest, or this script by hand): a
silent machine is judged by the first, so a long suite that keeps reporting its
cases survives a loaded host, and a machine that prints for ever by the
second.  --timeout changes the silence limit only for a test of the hang
verdict itself.  ctest's own time-out is a backstop above both.

The serial log is printed when the verdict is not the one wanted.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

QEMU = os.environ.get("QEMU", "qemu-system-x86_64")
# Pinned machine and processor model: boot messages are compared as text.
MACHINE = ["-machine", "pc-i440fx-7.2", "-cpu", "Nehalem-v1", "-m", "512M", "-smp", "1"]

HANG_LIMIT = 300  # seconds of silence
TOTAL_LIMIT = 1000  # seconds in all, below ctest's 1100-second backstop

FAILURE_MARKERS = [
    ("early-exception", re.compile(r"PANIC: early exception")),
    ("panic", re.compile(r"Kernel panic - not syncing")),
    # An oops header names its trap: "invalid opcode: 0000 [#1] ...".
    ("oops", re.compile(r"^(Oops|BUG: |general protection fault|[a-z][^\n:]*: [0-9a-f]{4} \[#\d+\])",
                        re.M)),
    ("case", re.compile(r"^ktest: \S+ FAIL$", re.M)),
]
SUMMARY = re.compile(r"^ktest: (\d+) passed, (\d+) failed$", re.M)
CASE_START = re.compile(r"^ktest: (\S+) start$", re.M)
CASE_END = re.compile(r"^ktest: (\S+) (ok|FAIL)$", re.M)
# Guest time from executed instructions (one nanosecond each; while every
# processor idles, time goes straight to the next timer), the real-time
# clock from the guest's own time: what the guest measures does not depend
# on how the host schedules it.
EXACT_TIME = ["-icount", "shift=0,sleep=off", "-rtc", "clock=vm"]
# The start-up check of the timer's route counts IRQ 0's ticks over a
# stretch of TSC time, and a loaded host can starve the emulated timer of
# them: the boot then panics "IO-APIC + timer doesn't work!" whatever it
# was meant to test.  Boots whose guest time follows the host skip the
# check; those that judge the route run with exact time, where it holds.
NO_TIMER_CHECK = "no_timer_check"
# The last line of a panic that does not restart the machine, and the
# report of an exception before the trap handlers exist (a register dump
# follows it, then the processor halts): the boot is over.
END_OF_PANIC = re.compile(r"^---\[ end Kernel panic - not syncing: ", re.M)
EARLY_EXCEPTION = FAILURE_MARKERS[0][1]
# Time left for the register dump after an early exception's report.
REPORT_GRACE = 2.0


def boot(args, log_path):
    ports = []
    for i in range(args.serial_ports):
        ports += ["-serial", f"file:{log_path}" if i == args.port - 1 else "null"]
    machine = list(MACHINE)
    machine[machine.index("-machine") + 1] = args.machine
    machine[machine.index("-cpu") + 1] = args.cpu
    machine[machine.index("-m") + 1] = args.memory
    machine[machine.index("-smp") + 1] = args.smp
    cmd = [QEMU, *machine, "-display", "none", "-monitor", "none", "-no-reboot",
           "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
           "-kernel", args.image, "-append", args.append, *ports, *args.qemu_arg]
    if args.exact_time:
        cmd += EXACT_TIME
        cmd[cmd.index("-append") + 1] += " ktest_exact_time"
    else:
        cmd[cmd.index("-append") + 1] += " " + NO_TIMER_CHECK
    if args.initrd:
        cmd += ["-initrd", args.initrd]
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    start = time.monotonic()
    deadline = start + args.timeout
    seen = 0
    grace = False
    timed_out = False
    while proc.poll() is None:
        now = time.monotonic()
        if now > deadline or now - start > TOTAL_LIMIT:
            timed_out = True
            break
        log = read(log_path)
        if len(log) > seen and not grace:
            seen = len(log)
            deadline = now + args.timeout
        if args.boot and all_expected(log, args.expect):
            break
        if not args.exits and END_OF_PANIC.search(log):
            break
        if EARLY_EXCEPTION.search(log) and not grace:
            grace = True
            deadline = min(deadline, time.monotonic() + REPORT_GRACE)
        if (args.want_failure and not args.exits
                and failure_seen(log, args.want_failure, args.expect)):
            break
        time.sleep(0.1)
    if proc.poll() is None:
        proc.kill()
    out, _ = proc.communicate()
    return proc.returncode, timed_out, out.decode(errors="replace")


TIME_PREFIX = re.compile(r"^\[[ 0-9.]+\] ", re.M)
# A level header ("\x01" and a level digit or "c"): messages written straight
# to the early console ("force_early_printk") keep theirs.
LEVEL_HEADER = re.compile(r"\x01[0-7c]")


def read(path):
    """The serial log, with carriage returns, printk's time prefixes and
    level headers removed so that lines are judged by their text."""
    try:
        with open(path, "rb") as f:
            text = f.read().decode(errors="replace").replace("\r\n", "\n")
    except FileNotFoundError:
        return ""
    return TIME_PREFIX.sub("", LEVEL_HEADER.sub("", text))


def failure_seen(log, reason, expected):
    """The wanted failure has shown with every expected line: nothing more
    is needed from the machine (a panicked kernel may halt for ever)."""
    for r, marker in FAILURE_MARKERS:
        if r == reason and marker.search(log):
            return all_expected(log, expected)
    return False


def all_expected(log, expected):
    return all(re.search(e, log, re.M) for e in expected)


def judged_part(args, log):
    """The part of the log a verdict looks at: all of it, or for --boot
    up to the end of the line where the last expected text was found."""
    if not (args.boot and args.expect and all_expected(log, args.expect)):
        return log
    end = max(re.search(e, log, re.M).end() for e in args.expect)
    nl = log.find("\n", end)
    return log if nl < 0 else log[:nl + 1]


def unfinished_case(log):
    """The case that started last and printed no result, or None."""
    last = None
    for m in CASE_START.finditer(log):
        last = m
    if not last:
        return None
    name = last.group(1)
    if any(m.group(1) == name for m in CASE_END.finditer(log, last.end())):
        return None
    return name


def in_case(log):
    case = unfinished_case(log)
    return f" in case {case}" if case else ""


def verdict(args, log, code, timed_out):
    """Returns (failure reason or None, explanation)."""
    for reason, marker in FAILURE_MARKERS:
        if marker.search(log):
            if reason == "case":
                failed = sorted(set(m.group(1) for m in CASE_END.finditer(log) if m.group(2) == "FAIL"))
                return reason, "failed: " + ", ".join(failed)
            return reason, f"log shows {reason}" + in_case(log)
    if timed_out and not (args.boot and all_expected(log, args.expect)):
        return "hang", (f"no output for {args.timeout} s or no verdict within {TOTAL_LIMIT} s"
                        + (f"; hung in case {unfinished_case(log)}" if unfinished_case(log) else ""))
    forbidden = [f for f in args.forbid if re.search(f, log, re.M)]
    if forbidden:
        return "forbidden", "log shows " + ", ".join(forbidden)
    missing = [e for e in args.expect if not re.search(e, log, re.M)]
    if missing:
        return "missing", "expected lines not seen: " + ", ".join(missing)
    if args.boot:
        return None, "expected lines seen"
    m = SUMMARY.search(log)
    if not m:
        return "no-summary", f"no ktest summary (QEMU exit {code})"
    if int(m.group(2)) != 0:
        return "case", f"{m.group(2)} cases failed"
    if int(m.group(1)) == 0:
        return "no-summary", "no case ran"
    # isa-debug-exit: QEMU exits with (value << 1) | 1; the image writes 0.
    if code != 1:
        return "exit", f"QEMU exit status {code}, wanted 1"
    return None, m.group(0)


def parse_args(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--image", required=True)
    ap.add_argument("--append", default="earlyprintk=serial")
    ap.add_argument("--initrd")
    ap.add_argument("--timeout", type=float, default=HANG_LIMIT,
                    help="seconds before a boot counts as hung (default: HANG_LIMIT)")
    ap.add_argument("--boot", action="store_true")
    ap.add_argument("--expect", action="append", default=[],
                    help="a regular expression that must match in the log")
    ap.add_argument("--line", action="append", default=[],
                    help="a whole line that must appear (time prefix aside)")
    ap.add_argument("--forbid", action="append", default=[],
                    help="a regular expression that must not match in the log")
    ap.add_argument("--want-failure")
    ap.add_argument("--exits", action="store_true",
                    help="QEMU must end by itself before the time-out (a restart under -no-reboot)")
    ap.add_argument("--serial-ports", type=int, default=1)
    ap.add_argument("--cpu", default=MACHINE[MACHINE.index("-cpu") + 1],
                    help="QEMU processor model (messages depend on it: keep it pinned)")
    ap.add_argument("--port", type=int, default=1, help="serial port whose output is judged (1-based)")
    ap.add_argument("--memory", default=MACHINE[MACHINE.index("-m") + 1],
                    help="guest RAM size as QEMU's -m takes it (default: the pinned size)")
    ap.add_argument("--machine", default=MACHINE[MACHINE.index("-machine") + 1],
                    help="QEMU machine model (keep it a pinned, versioned one)")
    ap.add_argument("--smp", default=MACHINE[MACHINE.index("-smp") + 1],
                    help="processors as QEMU's -smp takes them")
    ap.add_argument("--exact-time", action="store_true",
                    help="guest time follows executed instructions (-icount shift=0)")
    ap.add_argument("--qemu-arg", action="append", default=[],
                    help="one more QEMU argument (repeat for each, e.g. --qemu-arg=-smbios)")
    args = ap.parse_args(argv)
    args.expect += ["^" + re.escape(line) + "$" for line in args.line]
    return args


def run(args):
    """One boot judged: (ok, explanation, serial log, QEMU's own output)."""
    with tempfile.TemporaryDirectory() as tmp:
        log_path = os.path.join(tmp, "serial.log")
        code, timed_out, qemu_out = boot(args, log_path)
        log = read(log_path)

    reason, why = verdict(args, judged_part(args, log), code, timed_out)
    if args.want_failure:
        ok = (reason == args.want_failure and all_expected(log, args.expect)
              and not any(re.search(f, log, re.M) for f in args.forbid))
    else:
        ok = reason is None
    if args.exits and timed_out:
        ok = False
        why += "; QEMU did not end by itself"
    return ok, why, log, qemu_out


def main():
    args = parse_args(sys.argv[1:])
    ok, why, log, qemu_out = run(args)
    status = "ok" if ok else "FAILED"
    print(f"ktest-runner: {os.path.basename(args.image)} [{args.append}]: {why} -> {status}")
    if not ok:
        print("----- serial log -----")
        print(log)
        if qemu_out.strip():
            print("----- qemu -----")
            print(qemu_out)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
