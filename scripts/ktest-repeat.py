#!/usr/bin/env python3
"""Run one boot test many times and count its failures per case.

  scripts/ktest-repeat.py NAME [-n RUNS] [-j AT_ONCE] [--cpus LIST] [--build DIR]

NAME is a boot test as CTest knows it (tests/ktest/tests.cmake).  Its command
is run RUNS times, AT_ONCE at a time, each pinned with taskset to the host
processors LIST (e.g. "0,1": what a two-core CI machine gives).  The report
lists each run's verdict and time, then the failures per case: a case that
failed, the case a hang or crash happened in, or the boot's own reason when
no case can be named.  The exit status is 1 when any run failed.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CASE_FAIL = re.compile(r"^(?:\[[ 0-9.]+\] )?ktest: (\S+) FAIL\r?$", re.M)
VERDICT = re.compile(r"^ktest-runner: .*: (.*) -> (ok|FAILED)$", re.M)
IN_CASE = re.compile(r"(?:in|hung in) case (\S+)")


def test_command(build, name):
    """The command and working directory CTest runs for the test name."""
    out = subprocess.run(["ctest", "--show-only=json-v1", "-R", f"^{re.escape(name)}$"],
                         cwd=build, capture_output=True, text=True, check=True).stdout
    tests = json.loads(out)["tests"]
    if len(tests) != 1:
        sys.exit(f"ktest-repeat: {len(tests)} tests named {name} in {build}")
    t = tests[0]
    cwd = build
    for p in t.get("properties", []):
        if p["name"] == "WORKING_DIRECTORY":
            cwd = p["value"]
    return t["command"], cwd


def one_run(cmd, cwd, cpus, index):
    if cpus:
        cmd = ["taskset", "-c", cpus, *cmd]
    start = time.monotonic()
    proc = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          errors="replace")
    return index, proc.returncode, time.monotonic() - start, proc.stdout + proc.stderr


def failures_of(output):
    """What a failed run is blamed on: its failed cases, or the case a hang,
    panic or oops happened in, or the runner's own explanation."""
    cases = set(CASE_FAIL.findall(output))
    v = VERDICT.search(output)
    why = v.group(1) if v else "no verdict from the runner"
    m = IN_CASE.search(why)
    if m:
        cases.add(m.group(1))
    if cases:
        return sorted(cases), why
    return [f"(boot: {why})"], why


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("name", help="the boot test's CTest name, e.g. ktest_all_smp4")
    ap.add_argument("-n", "--runs", type=int, default=10)
    ap.add_argument("-j", "--at-once", type=int, default=2)
    ap.add_argument("--cpus", default="", help="host processors for taskset, e.g. 0,1 (default: any)")
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    ap.add_argument("--logs", help="directory to keep each failed run's output in")
    args = ap.parse_args()

    cmd, cwd = test_command(os.path.abspath(args.build), args.name)
    per_case = collections.Counter()
    failed = 0
    times = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.at_once) as pool:
        runs = [pool.submit(one_run, cmd, cwd, args.cpus, i + 1) for i in range(args.runs)]
        for fut in concurrent.futures.as_completed(runs):
            index, code, seconds, output = fut.result()
            times.append(seconds)
            if code == 0:
                print(f"run {index:3}: ok      {seconds:7.1f} s", flush=True)
                continue
            failed += 1
            cases, why = failures_of(output)
            per_case.update(cases)
            print(f"run {index:3}: FAILED  {seconds:7.1f} s  {why}", flush=True)
            if args.logs:
                os.makedirs(args.logs, exist_ok=True)
                with open(os.path.join(args.logs, f"{args.name}.{index}.log"), "w") as f:
                    f.write(output)
    pinned = f", pinned to host CPUs {args.cpus}" if args.cpus else ""
    print(f"{args.name}: {args.runs - failed} of {args.runs} runs passed, {args.at_once} at a time{pinned}; "
          f"{min(times):.0f}-{max(times):.0f} s each")
    for case, n in sorted(per_case.items(), key=lambda kv: (-kv[1], kv[0])):
        print(f"  {n:3} x {case}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
