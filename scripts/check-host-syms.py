#!/usr/bin/env python3
"""Fail when the host build of the kernel library defines a global symbol
that the C library (or the sanitizer runtimes) also define: such a symbol
would silently replace the C library's function in the test process."""
import subprocess, sys

lib = sys.argv[1]
# The host C library and maths library, wherever the compiler finds them.
libc_paths = [subprocess.run(["cc", "-print-file-name=" + name], capture_output=True,
                             text=True).stdout.strip() for name in ("libc.so.6", "libm.so.6")]
ours = set()
out = subprocess.run(["nm", "-g", "--defined-only", lib], capture_output=True, text=True, check=True).stdout
for line in out.splitlines():
    parts = line.split()
    if len(parts) == 3 and parts[1] in "TDBRW":
        ours.add(parts[2])
theirs = set()
for p in libc_paths:
    out = subprocess.run(["nm", "-D", "--defined-only", p], capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            theirs.add(parts[2].split("@")[0])
clash = sorted(ours & theirs)
if clash:
    print("kernel units define C-library names; add them to tests/host/kernel_rename.h:")
    for s in clash:
        print("  " + s)
    sys.exit(1)
