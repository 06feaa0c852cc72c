#!/usr/bin/env python3
"""Lists every boot option a linked image registers, read from its own
tables: the rows of the option table (__setup_start .. __setup_end) and the
built-in parameters (__start___param .. __stop___param).

One option per line, as it is typed before any "=": a row "foo=" gives
"foo", a flag row "foo" gives "foo", a parameter "mod.name" gives
"mod.name".  Each name appears once, in table order."""
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from elf64 import Elf  # noqa: E402

# struct obs_kernel_param: str, setup_func, early (padded to 24 bytes).
SETUP_ROW = 24
# struct kernel_param: name, mod, ops, perm, level, flags, then a pointer.
PARAM_ROW = 40


def table(elf, syms, start, end, row):
    lo, hi = syms[start], syms[end]
    if (hi - lo) % row:
        raise SystemExit(f"{start}..{end}: {hi - lo} bytes is not a whole number of {row}-byte rows")
    data = elf.read(lo, hi - lo) if hi > lo else b""
    for off in range(0, len(data), row):
        (text,) = struct.unpack_from("<Q", data, off)
        yield elf.cstring(text)


def options(path):
    elf = Elf(path)
    syms = elf.symbols()
    names = []
    for text in table(elf, syms, "__setup_start", "__setup_end", SETUP_ROW):
        names.append(text[:-1] if text.endswith("=") else text)
    names += table(elf, syms, "__start___param", "__stop___param", PARAM_ROW)
    return list(dict.fromkeys(names))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("image", help="the linked image (ELF)")
    ap.add_argument("-o", "--output", required=True)
    args = ap.parse_args()
    names = options(args.image)
    tmp = args.output + ".tmp"
    with open(tmp, "w") as f:
        f.writelines(n + "\n" for n in names)
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
