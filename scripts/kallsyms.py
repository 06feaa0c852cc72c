#!/usr/bin/env python3
"""Generates the kernel symbol table (kernel/kallsyms.cc reads it) from the
symbol list of a linked image, as an assembly file for the next link.

Input: the output of `nm -n` of the image.  Output tables, in the section
.kallsyms:
  kallsyms_num_syms       u64 count
  kallsyms_relative_base  u64, the start of the kernel text
  kallsyms_offsets        s32 per symbol, ascending addresses: v >= 0 is the
                          address itself (per-CPU offsets), v < 0 stands for
                          relative_base - 1 - v
  kallsyms_names          per symbol: a length byte, then that many token
                          indexes; expanded, the nm type letter and the name
  kallsyms_markers        u64 offset into kallsyms_names of every 256th entry
  kallsyms_token_table    256 NUL-terminated tokens
  kallsyms_token_index    u16 offset of each token in the token table

The names are compressed by repeatedly giving the most frequent pair of
adjacent tokens a token index of its own, until the 256 indexes are used.
The result depends only on the set of names, never on addresses, so a link
with these tables has the same layout as the link they were made from."""
import argparse
import collections
import re
import subprocess
import sys

KSYM_NAME_LEN = 128
# Symbols that say nothing about code or data: assembler locals, and
# undefined or weak-undefined references.
# Local labels, and the bounds of the scheduler's, idle and lock text:
# they alias the first function of their range, whose own name a trace
# must show.
SKIP_NAME = re.compile(r"^(\.L|L0\b|\$|__(sched|cpuidle|lock)_text_(start|end)$)")
SKIP_TYPES = set("UwvN")


def strip_params(name):
    """"ns::f(int) const" -> "ns::f": the name as a reader of a trace
    knows it.  Names that go on after their parameter list (a static
    variable inside a function, "f()::x") are kept whole."""
    text = name[:-len(" const")] if name.endswith(") const") else name
    if not text.endswith(")"):
        return name
    depth = 0
    for i in range(len(text) - 1, -1, -1):
        if text[i] == ")":
            depth += 1
        elif text[i] == "(":
            depth -= 1
            if depth == 0:
                return text[:i] if i else name
    return name


def demangle(names):
    """C++ names of internal functions, demangled in one batch.  A clone
    the compiler made keeps its suffix: "_ZL1fi.constprop.0" becomes
    "f.constprop.0"."""
    mangled = [n for n in names if n.startswith("_Z")]
    if not mangled:
        return {}
    bases = [m.split(".", 1)[0] for m in mangled]
    try:
        out = subprocess.run(["c++filt"], input="\n".join(bases) + "\n",
                             capture_output=True, text=True, check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return {}
    if len(out) != len(mangled):
        return {}
    plain = {}
    for m, base, d in zip(mangled, bases, out):
        name = strip_params(d).replace(" ", "_")
        plain[m] = name + m[len(base):]
    return plain


def read_symbols(nm_path):
    raw = []
    with open(nm_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) != 3:
                continue
            addr, type_, name = int(parts[0], 16), parts[1], parts[2]
            if type_ in SKIP_TYPES or SKIP_NAME.match(name):
                continue
            raw.append((addr, type_, name))
    plain = demangle([name for _, _, name in raw])
    syms = []
    for addr, type_, name in raw:
        name = plain.get(name, name)
        if name and len(name) < KSYM_NAME_LEN:
            syms.append((addr, type_, name))
    return syms


def encode_offsets(syms, base):
    """Keeps the symbols whose address the 32-bit encoding can hold."""
    out = []
    for addr, type_, name in syms:
        if 0 <= addr < 0x80000000:
            v = addr
        elif base <= addr <= base + 0x7FFFFFFF:
            v = base - 1 - addr
        else:
            continue
        out.append((addr, v, type_ + name))
    # Ascending addresses; among aliases a stable order by name.
    out.sort(key=lambda s: (s[0], s[2][1:], s[2][0]))
    return out


def compress(names):
    """Returns (token strings for the 256 indexes, encoded names)."""
    used = set()
    for n in names:
        used.update(n.encode())
    tokens = {c: bytes([c]) for c in used}
    # Index 0 stays unused: it separates the names in the work buffer.
    free = [i for i in range(1, 256) if i not in tokens]
    buf = b"\0".join(n.encode() for n in names)
    for idx in free:
        pairs = collections.Counter(zip(buf, buf[1:]))
        best, best_count = None, 1
        for pair, count in pairs.items():
            if 0 in pair:
                continue
            if count > best_count or (count == best_count and best is not None and pair < best):
                best, best_count = pair, count
        if best is None:
            break
        tokens[idx] = tokens[best[0]] + tokens[best[1]]
        buf = buf.replace(bytes(best), bytes([idx]))
    table = [tokens.get(i, b"") for i in range(256)]
    return table, buf.split(b"\0") if names else []


def write_asm(out, base, entries, table, encoded):
    lines = ["/* Generated by scripts/kallsyms.py: do not edit. */",
             "\t.section .kallsyms, \"a\"", "\t.balign 8"]

    def sym(name):
        lines.extend([f"\t.globl {name}", f"{name}:"])

    sym("kallsyms_num_syms")
    lines.append(f"\t.quad {len(entries)}")
    sym("kallsyms_relative_base")
    lines.append(f"\t.quad {base:#x}")
    sym("kallsyms_offsets")
    for i in range(0, len(entries), 8):
        lines.append("\t.long " + ", ".join(str(e[1]) for e in entries[i:i + 8]))

    sym("kallsyms_names")
    markers = []
    off = 0
    for i, enc in enumerate(encoded):
        if i % 256 == 0:
            markers.append(off)
        if len(enc) > 255:
            sys.exit(f"kallsyms: symbol {entries[i][2][1:]} too long")
        lines.append("\t.byte " + ", ".join(str(b) for b in [len(enc), *enc]))
        off += len(enc) + 1

    lines.append("\t.balign 8")
    sym("kallsyms_markers")
    for m in markers:
        lines.append(f"\t.quad {m}")

    sym("kallsyms_token_table")
    index = []
    off = 0
    for tok in table:
        index.append(off)
        lines.append("\t.byte " + ", ".join(str(b) for b in [*tok, 0]))
        off += len(tok) + 1

    lines.append("\t.balign 2")
    sym("kallsyms_token_index")
    for i in range(0, 256, 8):
        lines.append("\t.short " + ", ".join(str(x) for x in index[i:i + 8]))
    lines += ["\t.section .note.GNU-stack, \"\", @progbits", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("nm_output")
    ap.add_argument("--base-symbol", default="_stext")
    ap.add_argument("-o", required=True)
    a = ap.parse_args()

    syms = read_symbols(a.nm_output)
    bases = [addr for addr, _, name in syms if name == a.base_symbol]
    if not bases:
        sys.exit(f"kallsyms: no {a.base_symbol} in the symbol list")
    entries = encode_offsets(syms, bases[0])
    table, encoded = compress([e[2] for e in entries])
    write_asm(a.o, bases[0], entries, table, encoded)


if __name__ == "__main__":
    main()
