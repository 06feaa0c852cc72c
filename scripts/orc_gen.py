#!/usr/bin/env python3
"""Turns the call-frame information of a linked kernel image into the ORC
unwind tables (include/asm/orc_types.h) as an assembly file for the next
link.

Sources, in the linked image:
  .debug_frame   the compiler's call-frame information (DWARF CFI), one FDE
                 per function, with final addresses;
  .unwind_hints  the hints of the entry assembly (include/asm/unwind_hints.h),
                 16 bytes each, which override the CFI at their address.

For every address where the frame layout changes, one ORC entry:
  CFA = rsp + n            sp_reg SP, sp_offset n
  CFA = rbp + n            sp_reg BP, sp_offset n
  CFA = *(rbp + n)         sp_reg BP_INDIRECT (stack realignment)
  CFA = r10/r13/rdi/rdx    sp_reg R10/R13/DI/DX (the value in a register frame)
  rbp saved at CFA + m     bp_reg PREV_SP, bp_offset m; otherwise undefined.
The end of every function that no other entry follows gets a hole (sp_reg
undefined, end 0), and so does every layout the ORC format cannot express,
so that an address outside known code never borrows a neighbour's entry.

Output sections: .orc_unwind_ip (s32 self-relative addresses), .orc_unwind
(6-byte entries), and .orc_lookup, zero-filled room for the lookup table
that the kernel builds at start-up (one u32 per 256 bytes of text, plus
one).
"""
import argparse
import struct
import sys

from elf64 import Elf

ORC_REG_UNDEFINED, ORC_REG_PREV_SP, ORC_REG_DX, ORC_REG_DI = 0, 1, 2, 3
ORC_REG_BP, ORC_REG_SP, ORC_REG_R10, ORC_REG_R13 = 4, 5, 6, 7
ORC_REG_BP_INDIRECT, ORC_REG_SP_INDIRECT = 8, 9
ORC_TYPE_CALL = 0

LOOKUP_BLOCK_SIZE = 256

# DWARF register numbers of x86-64.
DW_RDX, DW_RDI, DW_RBP, DW_RSP, DW_R10, DW_R13, DW_RA = 1, 5, 6, 7, 10, 13, 16
CFA_REG_TO_ORC = {DW_RSP: ORC_REG_SP, DW_RBP: ORC_REG_BP, DW_R10: ORC_REG_R10,
                  DW_R13: ORC_REG_R13, DW_RDI: ORC_REG_DI, DW_RDX: ORC_REG_DX}

HOLE = (0, 0, ORC_REG_UNDEFINED, ORC_REG_UNDEFINED, ORC_TYPE_CALL, 0)


class CfiError(Exception):
    pass


class Reader:
    def __init__(self, data, pos=0):
        self.d, self.p = data, pos

    def u8(self):
        v = self.d[self.p]
        self.p += 1
        return v

    def u16(self):
        (v,) = struct.unpack_from("<H", self.d, self.p)
        self.p += 2
        return v

    def u32(self):
        (v,) = struct.unpack_from("<I", self.d, self.p)
        self.p += 4
        return v

    def u64(self):
        (v,) = struct.unpack_from("<Q", self.d, self.p)
        self.p += 8
        return v

    def uleb(self):
        result = shift = 0
        while True:
            b = self.u8()
            result |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80:
                return result

    def sleb(self):
        result = shift = 0
        while True:
            b = self.u8()
            result |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80:
                if b & 0x40:
                    result -= 1 << shift
                return result

    def cstr(self):
        end = self.d.index(b"\0", self.p)
        s = self.d[self.p:end]
        self.p = end + 1
        return s


class Cie:
    def __init__(self, code_align, data_align, ra_reg, initial):
        self.code_align, self.data_align = code_align, data_align
        self.ra_reg, self.initial = ra_reg, initial


def parse_debug_frame(data):
    """Yields (start, end, cie, instructions) for every FDE."""
    cies = {}
    pos = 0
    while pos < len(data):
        r = Reader(data, pos)
        length = r.u32()
        if length == 0xFFFFFFFF:
            raise CfiError("64-bit DWARF call-frame information is not supported")
        if length == 0:
            pos += 4
            continue
        end = r.p + length
        cie_id = r.u32()
        if cie_id == 0xFFFFFFFF:
            version = r.u8()
            aug = r.cstr()
            if aug not in (b"",):
                raise CfiError(f"unsupported CIE augmentation {aug!r}")
            if version >= 4:
                r.u8()  # address size
                r.u8()  # segment selector size
            code_align = r.uleb()
            data_align = r.sleb()
            ra_reg = r.u8() if version == 1 else r.uleb()
            cies[pos] = Cie(code_align, data_align, ra_reg, data[r.p:end])
        else:
            cie = cies.get(cie_id)
            if cie is None:
                raise CfiError(f"FDE at {pos:#x} names an unknown CIE {cie_id:#x}")
            start = r.u64()
            size = r.u64()
            yield start, start + size, cie, data[r.p:end]
        pos = end


def run_cfa_program(start, end, cie, program):
    """Returns [(address, cfa, rbp_rule, ra_ok)] where the layout changes.
    cfa is ("reg", dwarf_reg, offset), ("bp_indirect", offset) or None
    (inexpressible); rbp_rule is ("offset", n) or None."""
    rows = []
    state = {"cfa": None, "regs": {}}
    initial_regs = None
    stack = []
    loc = start

    def emit():
        rows.append((loc, state["cfa"], state["regs"].get(DW_RBP),
                     state["regs"].get(cie.ra_reg)))

    def execute(code, is_initial):
        nonlocal loc, initial_regs
        r = Reader(code)
        while r.p < len(code):
            op = r.u8()
            high, low = op & 0xC0, op & 0x3F
            if high == 0x40:  # advance_loc
                emit()
                loc += low * cie.code_align
                continue
            if high == 0x80:  # offset
                state["regs"][low] = ("offset", r.uleb() * cie.data_align)
                continue
            if high == 0xC0:  # restore
                state["regs"][low] = initial_regs.get(low) if initial_regs else None
                continue
            if op == 0x00:  # nop
                pass
            elif op == 0x01:  # set_loc
                emit()
                loc = r.u64()
            elif op in (0x02, 0x03, 0x04):  # advance_loc1/2/4
                delta = r.u8() if op == 0x02 else r.u16() if op == 0x03 else r.u32()
                emit()
                loc += delta * cie.code_align
            elif op == 0x05:  # offset_extended
                reg = r.uleb()
                state["regs"][reg] = ("offset", r.uleb() * cie.data_align)
            elif op == 0x06:  # restore_extended
                reg = r.uleb()
                state["regs"][reg] = initial_regs.get(reg) if initial_regs else None
            elif op in (0x07, 0x08):  # undefined, same_value
                state["regs"][r.uleb()] = None
            elif op == 0x09:  # register
                reg = r.uleb()
                r.uleb()
                state["regs"][reg] = ("other",)
            elif op == 0x0A:  # remember_state
                stack.append((state["cfa"], dict(state["regs"])))
            elif op == 0x0B:  # restore_state
                state["cfa"], state["regs"] = stack.pop()
            elif op == 0x0C:  # def_cfa
                reg = r.uleb()
                state["cfa"] = ("reg", reg, r.uleb())
            elif op == 0x0D:  # def_cfa_register
                reg = r.uleb()
                off = state["cfa"][2] if state["cfa"] and state["cfa"][0] == "reg" else 0
                state["cfa"] = ("reg", reg, off)
            elif op == 0x0E:  # def_cfa_offset
                off = r.uleb()
                state["cfa"] = ("reg", state["cfa"][1], off) if state["cfa"] and \
                    state["cfa"][0] == "reg" else None
            elif op == 0x0F:  # def_cfa_expression
                n = r.uleb()
                expr = code[r.p:r.p + n]
                r.p += n
                state["cfa"] = decode_cfa_expression(expr)
            elif op in (0x10, 0x16):  # expression, val_expression
                reg = r.uleb()
                n = r.uleb()
                r.p += n
                state["regs"][reg] = ("other",)
            elif op == 0x11:  # offset_extended_sf
                reg = r.uleb()
                state["regs"][reg] = ("offset", r.sleb() * cie.data_align)
            elif op == 0x12:  # def_cfa_sf
                reg = r.uleb()
                state["cfa"] = ("reg", reg, r.sleb() * cie.data_align)
            elif op == 0x13:  # def_cfa_offset_sf
                off = r.sleb() * cie.data_align
                state["cfa"] = ("reg", state["cfa"][1], off) if state["cfa"] and \
                    state["cfa"][0] == "reg" else None
            elif op in (0x14, 0x15):  # val_offset, val_offset_sf
                reg = r.uleb()
                r.uleb() if op == 0x14 else r.sleb()
                state["regs"][reg] = ("other",)
            elif op == 0x2E:  # GNU_args_size
                r.uleb()
            elif op == 0x2F:  # GNU_negative_offset_extended
                reg = r.uleb()
                state["regs"][reg] = ("offset", -r.uleb() * cie.data_align)
            else:
                raise CfiError(f"unknown call-frame instruction {op:#x} at {loc:#x}")
        if is_initial:
            initial_regs = dict(state["regs"])

    execute(cie.initial, True)
    execute(program, False)
    emit()
    return [row for row in rows if start <= row[0] < end]


def decode_cfa_expression(expr):
    """The one expression compilers use for realigned stacks:
    DW_OP_breg6 (rbp) n; DW_OP_deref  ->  CFA = *(rbp + n)."""
    r = Reader(expr)
    if len(expr) >= 3 and r.u8() == 0x76:  # DW_OP_breg6
        off = r.sleb()
        if r.p < len(expr) and r.u8() == 0x06 and r.p == len(expr):  # DW_OP_deref
            return ("bp_indirect", off)
    return None


def orc_of_row(cfa, rbp, ra):
    if cfa is None or ra != ("offset", -8):
        return HOLE
    if cfa[0] == "bp_indirect":
        sp_reg, sp_off = ORC_REG_BP_INDIRECT, cfa[1]
    else:
        _, reg, sp_off = cfa
        if reg not in CFA_REG_TO_ORC:
            return HOLE
        sp_reg = CFA_REG_TO_ORC[reg]
    if rbp is None:
        bp_reg, bp_off = ORC_REG_UNDEFINED, 0
    elif rbp[0] == "offset":
        bp_reg, bp_off = ORC_REG_PREV_SP, rbp[1]
    else:
        return HOLE
    if not (-32768 <= sp_off < 32768 and -32768 <= bp_off < 32768):
        return HOLE
    return (sp_off, bp_off, sp_reg, bp_reg, ORC_TYPE_CALL, 0)


def parse_hints(data):
    hints = {}
    for pos in range(0, len(data) - len(data) % 16, 16):
        ip, sp_off, sp_reg, type_, end = struct.unpack_from("<QhBBB", data, pos)
        hints[ip] = (sp_off, 0, sp_reg, ORC_REG_UNDEFINED, type_, end)
    return hints


def build_entries(elf, text_start):
    ranges = elf.exec_ranges()

    def in_code(addr):
        return any(lo <= addr < hi for lo, hi in ranges)

    entries = {}
    ends = set()
    frame = elf.section(".debug_frame")
    if frame is None:
        raise CfiError("the image has no .debug_frame: kernel units must be built with -g")
    for start, end, cie, program in parse_debug_frame(elf.contents(frame)):
        if start == end or not in_code(start):
            continue  # a function in a discarded section
        for loc, cfa, rbp, ra in run_cfa_program(start, end, cie, program):
            entries[loc] = orc_of_row(cfa, rbp, ra)
        ends.add(end)

    for end in ends:
        entries.setdefault(end, HOLE)
    # The lookup table starts at the text start: it must have an entry.
    entries.setdefault(text_start, HOLE)

    hints = elf.section(".unwind_hints")
    if hints is not None:
        for ip, orc in parse_hints(elf.contents(hints)).items():
            if in_code(ip):
                entries[ip] = orc

    # Consecutive equal entries say nothing new.
    out = []
    prev = None
    for ip in sorted(entries):
        if entries[ip] != prev:
            out.append((ip, entries[ip]))
            prev = entries[ip]
    return out


def write_asm(out, entries, text_start, text_end):
    slots = (text_end - text_start + LOOKUP_BLOCK_SIZE - 1) // LOOKUP_BLOCK_SIZE + 1
    lines = ["/* Generated by scripts/orc_gen.py: do not edit. */",
             "\t.section .orc_unwind_ip, \"a\"", "\t.balign 4"]
    lines += [f"\t.long {ip:#x} - ." for ip, _ in entries]
    lines += ["\t.section .orc_unwind, \"a\"", "\t.balign 2"]
    for _, (sp_off, bp_off, sp_reg, bp_reg, type_, end) in entries:
        word = sp_reg | bp_reg << 4 | type_ << 8 | end << 10
        lines.append(f"\t.short {sp_off}, {bp_off}, {word:#x}")
    lines += ["\t.section .orc_lookup, \"a\"", "\t.balign 4", f"\t.fill {slots}, 4, 0",
              "\t.section .note.GNU-stack, \"\", @progbits", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("elf")
    ap.add_argument("--text-start", type=lambda s: int(s, 0), required=True)
    ap.add_argument("--text-end", type=lambda s: int(s, 0), required=True)
    ap.add_argument("-o", required=True)
    a = ap.parse_args()
    try:
        entries = build_entries(Elf(a.elf), a.text_start)
    except CfiError as e:
        sys.exit(f"orc_gen: {e}")
    write_asm(a.o, entries, a.text_start, a.text_end)


if __name__ == "__main__":
    main()
