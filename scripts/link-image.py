#!/usr/bin/env python3
"""Links the kernel image with its symbol table and ORC unwind tables.

The tables describe the linked image, so they are made from a link and
linked in afterwards:
  pass 1  (done by the build) the objects and empty tables;
  pass 2  the objects and the tables made from pass 1;
  pass 3  the objects and the tables made from pass 2.
The tables' sizes depend only on the symbol names and the call-frame
information, not on addresses, so pass 2 and pass 3 have the same layout
and the tables of pass 3 are exact.  The script checks that: every symbol
of pass 3 must have its pass-2 address."""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kallsyms  # noqa: E402
import orc_gen  # noqa: E402
from elf64 import Elf  # noqa: E402


def run(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode:
        sys.stderr.write(r.stdout + r.stderr)
        sys.exit(f"link-image: {' '.join(cmd[:3])}... failed")
    return r.stdout


def nm(elf, out):
    text = run(["nm", "-n", elf])
    with open(out, "w") as f:
        f.write(text)
    syms = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 3:
            syms.setdefault(parts[2], int(parts[0], 16))
    return syms


def make_tables(elf, work, tag, cxx):
    nm_path = os.path.join(work, f"{tag}.nm")
    syms = nm(elf, nm_path)

    ks_s = os.path.join(work, f"{tag}.kallsyms.S")
    entries_syms = kallsyms.read_symbols(nm_path)
    base = syms["_stext"]
    entries = kallsyms.encode_offsets(entries_syms, base)
    table, encoded = kallsyms.compress([e[2] for e in entries])
    kallsyms.write_asm(ks_s, base, entries, table, encoded)

    orc_s = os.path.join(work, f"{tag}.orc.S")
    try:
        orc_entries = orc_gen.build_entries(Elf(elf), syms["_stext"])
    except orc_gen.CfiError as e:
        sys.exit(f"link-image: {e}")
    orc_gen.write_asm(orc_s, orc_entries, syms["_stext"], syms["_etext"])

    objs = []
    for src in (ks_s, orc_s):
        obj = src[:-2] + ".o"
        run([cxx, "-c", "-x", "assembler", src, "-o", obj])
        objs.append(obj)
    return objs, syms


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--pass1", required=True, help="the image linked with empty tables")
    ap.add_argument("--work", required=True, help="directory for intermediate files")
    ap.add_argument("-o", required=True)
    ap.add_argument("--link-flag", action="append", default=[], help="one link option")
    ap.add_argument("objects", nargs="+")
    a = ap.parse_args()

    os.makedirs(a.work, exist_ok=True)
    flags = a.link_flag

    def link(extra, out):
        run([a.cxx, *flags, *a.objects, *extra, "-o", out])

    tables1, _ = make_tables(a.pass1, a.work, "pass1", a.cxx)
    pass2 = os.path.join(a.work, "pass2.elf")
    link(tables1, pass2)

    tables2, syms2 = make_tables(pass2, a.work, "pass2", a.cxx)
    out_tmp = a.o + ".tmp"
    link(tables2, out_tmp)

    syms3 = nm(out_tmp, os.path.join(a.work, "pass3.nm"))
    moved = [n for n, v in syms3.items() if syms2.get(n) != v]
    if moved:
        sys.exit("link-image: the tables changed the layout (e.g. " + ", ".join(moved[:5]) + ")")
    os.replace(out_tmp, a.o)


if __name__ == "__main__":
    main()
