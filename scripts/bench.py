#!/usr/bin/env python3
"""Run the benchmarks and report them.

  bench.py run       host benchmarks and in-kernel benchmarks: one table on
                     standard output, everything in BUILD/bench/results.json
  bench.py compare   the in-kernel figures against bench/baseline.json; a
                     figure more than 5% above its baseline is marked and
                     makes the exit status 1
  bench.py smoke     every benchmark once, with a tiny count: each must print
                     its line (figures are not judged); make test gives it
                     the sanitizer build of the host rows (--host-bench)
  bench.py repeat    two boots print the same figures, and the calibration
                     loop measures exactly 2,001 instructions
  bench.py selftest  compare against a baseline edited below the figures
  bench.py baseline  writes the in-kernel figures to bench/baseline.json, for
                     the commit that changes a figure on purpose

In-kernel figures come from the test image booted with "bench=" under
"-icount shift=0,sleep=off": the guest's time-stamp counter then counts
guest instructions, so the figures are exact and the same on every run.  The
real-time clock is pinned too, so nothing in the guest follows the host's
time.
"""
import argparse
import json
import os
import re
import runpy
import subprocess
import sys
import tempfile
import types

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BASELINE = os.path.join(TOP, "bench", "baseline.json")
# Figures more than this far above their baseline are marked.
TOLERANCE = 0.05

# The boot runner's machine, log reading and failure markers.
runner = types.SimpleNamespace(**runpy.run_path(os.path.join(TOP, "scripts", "ktest-runner.py")))

EXACT = ["-icount", "shift=0,sleep=off", "-rtc", "base=2020-01-01T00:00:00,clock=vm"]
LINE = re.compile(r"^bench (\S+): (\d+) (\S+)$", re.M)
SUMMARY = re.compile(r"^bench: (\d+) run, (\d+) failed$", re.M)


class Failure(Exception):
    pass


def natural(name):
    """Sort key that puts kmalloc_8 before kmalloc_64."""
    return [int(p) if p.isdigit() else p for p in re.split(r"(\d+)", name)]


def boot_bench(build, selection, iters=None, timeout=300):
    """Boots the test image to run the selected benchmarks; returns
    [(name, value, unit)] in the order printed."""
    append = f"earlyprintk=serial bench={selection}"
    if iters:
        append += f" bench_iters={iters}"
    with tempfile.TemporaryDirectory() as tmp:
        log_path = os.path.join(tmp, "serial.log")
        cmd = [runner.QEMU, *runner.MACHINE, *EXACT, "-display", "none", "-monitor", "none",
               "-no-reboot", "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
               "-kernel", os.path.join(build, "sysimage-test"), "-append", append,
               "-serial", f"file:{log_path}"]
        try:
            proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
            code = proc.returncode
        except subprocess.TimeoutExpired:
            code = None
        log = runner.read(log_path)
    for reason, marker in runner.FAILURE_MARKERS:
        if marker.search(log):
            raise Failure(f"benchmark boot shows {reason}:\n{log}")
    summary = SUMMARY.search(log)
    if code is None or not summary:
        raise Failure(f"benchmark boot did not finish (QEMU status {code}):\n{log}")
    figures = [(m.group(1), int(m.group(2)), m.group(3)) for m in LINE.finditer(log)]
    if int(summary.group(2)) or code != 1 or len(figures) != int(summary.group(1)):
        raise Failure(f"benchmark boot: {summary.group(0)}, {len(figures)} figures, "
                      f"QEMU status {code}:\n{log}")
    return figures


def row_name(benchmark_name):
    """A row's own name, without what Google Benchmark appends to it."""
    return re.sub(r"/(iterations:\d+|repeats:\d+|manual_time)", "", benchmark_name)


def run_host(program, extra):
    """Runs the host benchmark program; returns its rows as dicts."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "host.json")
        cmd = [program, f"--benchmark_out={out}",
               "--benchmark_out_format=json", *extra]
        proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if proc.returncode:
            raise Failure(f"host_bench failed ({proc.returncode}):\n{proc.stdout}{proc.stderr}")
        with open(out) as f:
            report = json.load(f)
    rows = {}
    for b in report["benchmarks"]:
        # With repetitions, the median of each figure.
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = row_name(b.get("run_name", b["name"]))
        label = b.get("label", "")
        rows[name] = {
            "name": name,
            "counterpart": label.replace(" (context)", ""),
            "context": label.endswith(" (context)"),
            "tarel_ns": b["tarel_ns"],
            "other_ns": b["other_ns"],
            "ratio": b["ratio"],
        }
    return list(rows.values())


def host_names(program):
    proc = subprocess.run([program, "--benchmark_list_tests=true"],
                          capture_output=True, text=True, check=True)
    return [row_name(n) for n in proc.stdout.split()]


def load_baseline(path=BASELINE):
    with open(path) as f:
        return json.load(f)["kernel"]


def compare_lines(figures, baseline):
    """Lines of the comparison, and the names of the figures marked."""
    lines, marked = [], []
    for name, value, unit in sorted(figures, key=lambda f: natural(f[0])):
        base = baseline.get(name)
        if base is None:
            note = "no baseline"
        else:
            change = (value - base) / base if base else 0.0
            note = f"{change:+.1%}"
            if change > TOLERANCE:
                note += "  <-- above baseline"
                marked.append(name)
        lines.append(f"  {name:<32} {value:>10} {unit:<13} {'' if base is None else base:>10}  {note}")
    return lines, marked


def host_table(rows):
    out = ["Host: ns per operation; ratio = counterpart's time / Tarel's (above 1: Tarel is faster)",
           f"  {'routine':<32} {'Tarel':>10}  {'counterpart':<26} {'':>10} {'ratio':>7}"]
    for r in rows:
        other = r["counterpart"] + (" (context)" if r["context"] else "")
        out.append(f"  {r['name']:<32} {r['tarel_ns']:>10.1f}  {other:<26} {r['other_ns']:>10.1f} "
                   f"{r['ratio']:>6.2f}x")
    return out


def cmd_run(args):
    host = run_host(args.host_bench, ["--benchmark_min_time=0.1", "--benchmark_repetitions=3",
                                 "--benchmark_report_aggregates_only=true"])
    figures = boot_bench(args.build, "all")
    baseline = load_baseline()
    lines, marked = compare_lines(figures, baseline)
    print("\n".join(host_table(host)))
    print()
    print("In-kernel: exact guest instructions per operation (or bytes)")
    print(f"  {'benchmark':<32} {'figure':>10} {'':<13} {'baseline':>10}")
    print("\n".join(lines))
    os.makedirs(os.path.join(args.build, "bench"), exist_ok=True)
    results = {
        "host": host,
        "kernel": [{"name": n, "value": v, "unit": u, "baseline": baseline.get(n)}
                   for n, v, u in sorted(figures, key=lambda f: natural(f[0]))],
    }
    path = os.path.join(args.build, "bench", "results.json")
    with open(path, "w") as f:
        json.dump(results, f, indent=1)
    print(f"\nWritten to {path}")
    return 0


def cmd_compare(args):
    figures = boot_bench(args.build, "all")
    lines, marked = compare_lines(figures, load_baseline(args.baseline))
    print(f"In-kernel figures against {args.baseline}")
    print("\n".join(lines))
    if marked:
        print(f"{len(marked)} figure(s) more than {TOLERANCE:.0%} above baseline: {', '.join(marked)}")
        return 1
    return 0


def cmd_smoke(args):
    names = host_names(args.host_bench)
    rows = run_host(args.host_bench, ["--smoke"])
    missing = sorted(set(names) - {r["name"] for r in rows})
    if not names or missing:
        raise Failure(f"host rows without figures: {missing or 'no rows at all'}")
    figures = boot_bench(args.build, "all", iters=1)
    print(f"bench smoke: {len(rows)} host rows and {len(figures)} in-kernel benchmarks ran")
    return 0


def cmd_repeat(args):
    first = boot_bench(args.build, "all,selftest_loop")
    second = boot_bench(args.build, "all,selftest_loop")
    if first != second:
        diff = [f"  {a} / {b}" for a, b in zip(first, second) if a != b]
        raise Failure("two boots gave different figures:\n" + "\n".join(diff))
    loop = [v for n, v, _ in first if n == "selftest_loop"]
    if loop != [2001]:
        raise Failure(f"calibration loop measured {loop}, wanted [2001]")
    print(f"bench repeat: {len(first)} figures identical in two boots; calibration loop 2001")
    return 0


def cmd_selftest(args):
    """compare against a baseline edited below the measured figures: the
    figure 6% above its baseline is marked, the one 4% above is not, and a
    figure with no baseline is listed unmarked."""
    figures = boot_bench(args.build, "all")
    counts = sorted((v, n) for n, v, u in figures if u == "insns/op")
    (_, new), (v4, up4), (v6, up6) = counts[0], counts[-2], counts[-1]
    baseline = {n: v for n, v, _ in figures if n != new}
    baseline[up6] = round(v6 / 1.06)
    baseline[up4] = round(v4 / 1.04)
    with tempfile.TemporaryDirectory() as tmp:
        args.baseline = os.path.join(tmp, "baseline.json")
        with open(args.baseline, "w") as f:
            json.dump({"kernel": baseline}, f)
        status = cmd_compare(args)
    lines, marked = compare_lines(figures, baseline)
    if status != 1 or marked != [up6] or sum("<--" in line for line in lines) != 1:
        raise Failure(f"wanted only {up6} marked, and exit status 1; got {marked}, status {status}")
    if not any(line.split()[0] == new and line.endswith("no baseline") for line in lines):
        raise Failure(f"{new}, without a baseline, is not listed as such")
    print("bench selftest: ok")
    return 0


def cmd_baseline(args):
    figures = boot_bench(args.build, "all")
    with open(args.baseline, "w") as f:
        json.dump({"kernel": {n: v for n, v, _ in sorted(figures, key=lambda f: natural(f[0]))}}, f, indent=1)
        f.write("\n")
    print(f"{len(figures)} figures written to {args.baseline}")
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("command", choices=["run", "compare", "smoke", "repeat", "selftest", "baseline"])
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    ap.add_argument("--baseline", default=BASELINE)
    ap.add_argument("--host-bench", help="the host benchmark program (default: BUILD/host_bench)")
    args = ap.parse_args()
    if not args.host_bench:
        args.host_bench = os.path.join(args.build, "host_bench")
    try:
        return globals()["cmd_" + args.command](args)
    except Failure as e:
        print(f"bench {args.command}: FAILED: {e}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
