// Operand evaluation over fake registers, a fake descriptor table, fake
// data-segment selectors and the fake processor's base registers: every
// addressing form, segment overrides and defaults, limits, and the code
// segment's sizes.
#include <climits>

#include <asm/desc.h>
#include <asm/insn-eval.h>
#include <asm/msr-index.h>
#include <asm/segment.h>
#include <tarel/errno.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "support/fake_cpu.h"

namespace {

desc_struct gdt[16];
unsigned short data_selectors[8]; // by segment-register index

desc_struct segment(unsigned long base, unsigned long limit, unsigned int type, bool g, bool l, bool d)
{
	desc_struct s = {};
	s.limit0 = limit & 0xffff;
	s.limit1 = (limit >> 16) & 0xf;
	s.base0 = base & 0xffff;
	s.base1 = (base >> 16) & 0xff;
	s.base2 = (base >> 24) & 0xff;
	s.type = type;
	s.s = 1;
	s.p = 1;
	s.dpl = 3;
	s.g = g;
	s.l = l;
	s.d = d;
	return s;
}

// Selectors of the fake table.
constexpr unsigned short SEL_DATA32 = 1 * 8 + 3;  // base 0x10000, 4 GiB
constexpr unsigned short SEL_SMALL = 2 * 8 + 3;   // base 0x2000, limit 0xff
constexpr unsigned short SEL_ZERO = 3 * 8 + 3;    // limit 0
constexpr unsigned short SEL_CODE16 = 7 * 8 + 3;
constexpr unsigned short SEL_STACK = 8 * 8 + 3;   // base 0x30000
constexpr unsigned short SEL_BOTH_LD = 9 * 8 + 3; // L and D both set

} // namespace

extern "C" void tarel_host_store_gdt(struct desc_ptr *dtr)
{
	dtr->address = (unsigned long)gdt;
	dtr->size = sizeof(gdt) - 1;
}

extern "C" unsigned short tarel_host_segment_selector(int idx)
{
	return data_selectors[idx];
}

namespace {

struct Fixture {
	pt_regs regs = {};
	struct insn insn;
	std::vector<unsigned char> bytes;

	Fixture()
	{
		memset(gdt, 0, sizeof(gdt));
		gdt[1] = segment(0x10000, 0xfffff, 0x3, true, false, true);
		gdt[2] = segment(0x2000, 0xff, 0x3, false, false, true);
		gdt[3] = segment(0x5000, 0, 0x3, false, false, true);
		gdt[GDT_ENTRY_DEFAULT_USER32_CS] = segment(0, 0xfffff, 0xb, true, false, true);
		gdt[GDT_ENTRY_DEFAULT_USER_DS] = segment(0, 0xfffff, 0x3, true, false, true);
		gdt[GDT_ENTRY_DEFAULT_USER_CS] = segment(0, 0xfffff, 0xb, true, true, false);
		gdt[7] = segment(0, 0xffff, 0xb, false, false, false);
		gdt[8] = segment(0x30000, 0xfffff, 0x3, true, false, true);
		gdt[9] = segment(0, 0xfffff, 0xb, true, true, true);
		memset(data_selectors, 0, sizeof(data_selectors));
	}

	// Decodes in the mode the saved CS implies.
	unsigned long addr(std::vector<unsigned char> b)
	{
		bytes = b;
		insn_init(&insn, bytes.data(), (int)bytes.size(), regs.cs == __USER_CS);
		insn_get_length(&insn);
		EXPECT_EQ(insn.length, bytes.size());
		return (unsigned long)insn_get_addr_ref(&insn, &regs);
	}
	void mode64()
	{
		regs.cs = __USER_CS;
		regs.ss = __USER_DS;
	}
	void mode32()
	{
		regs.cs = __USER32_CS;
		regs.ss = SEL_STACK;
		data_selectors[INAT_SEG_REG_DS] = SEL_DATA32;
		data_selectors[INAT_SEG_REG_ES] = SEL_DATA32;
	}
};

TEST(InsnEval, SixtyFourBitForms)
{
	Fixture f;
	f.mode64();
	f.regs.ip = 0x400000;
	EXPECT_EQ(f.addr({ 0x8b, 0x05, 0x08, 0, 0, 0 }), 0x400000UL + 6 + 8); // RIP-relative
	f.regs.ax = 0x1000;
	f.regs.sp = 0x7777000;
	EXPECT_EQ(f.addr({ 0x8b, 0x04, 0x20 }), 0x1000UL); // SIB index 100: no index
	f.regs.bx = 0x10;
	EXPECT_EQ(f.addr({ 0x8b, 0x44, 0x98, 0xf0 }), 0x1000UL + 0x10 * 4 - 0x10); // [rax+rbx*4-16]
	f.regs.r9 = 0x9000;
	EXPECT_EQ(f.addr({ 0x41, 0x8b, 0x01 }), 0x9000UL); // REX.B
	EXPECT_EQ(f.addr({ 0x8b, 0xc1 }), f.regs.cx);      // register operand

	// Segment overrides: FS and GS add their bases, DS is ignored; two
	// overrides fail.
	fake_cpu_set_msr(MSR_FS_BASE, 0x7000000);
	fake_cpu_set_msr(MSR_KERNEL_GS_BASE, 0x8000000);
	EXPECT_EQ(f.addr({ 0x64, 0x8b, 0x00 }), 0x7001000UL);
	EXPECT_EQ(f.addr({ 0x65, 0x8b, 0x00 }), 0x8001000UL);
	EXPECT_EQ(f.addr({ 0x3e, 0x8b, 0x00 }), 0x1000UL);
	EXPECT_EQ(f.addr({ 0x64, 0x65, 0x8b, 0x00 }), ~0UL);

	// A 32-bit address in 64-bit mode wraps at 4 GiB, no limit applies.
	f.regs.ax = 0xfffffff0;
	EXPECT_EQ(f.addr({ 0x67, 0x8b, 0x40, 0x20 }), 0x10UL);
}

TEST(InsnEval, ThirtyTwoBitSegments)
{
	Fixture f;
	f.mode32();
	f.regs.bp = 0x100;
	f.regs.si = 0x200;
	EXPECT_EQ(f.addr({ 0x8b, 0x45, 0x10 }), 0x30000UL + 0x110); // [ebp+8]: SS
	EXPECT_EQ(f.addr({ 0x8b, 0x06 }), 0x10000UL + 0x200);       // [esi]: DS
	EXPECT_EQ(f.addr({ 0x26, 0x8b, 0x45, 0x10 }), 0x10000UL + 0x110); // ES override

	// Beyond a non-zero limit fails; a zero limit always fails.
	data_selectors[INAT_SEG_REG_DS] = SEL_SMALL;
	f.regs.si = 0xff;
	EXPECT_EQ(f.addr({ 0x8b, 0x06 }), 0x2000UL + 0xff);
	f.regs.si = 0x100;
	EXPECT_EQ(f.addr({ 0x8b, 0x06 }), ~0UL);
	data_selectors[INAT_SEG_REG_DS] = SEL_ZERO;
	f.regs.si = 0;
	EXPECT_EQ(f.addr({ 0x8b, 0x06 }), ~0UL);
	// A null selector, a local-table selector, one past the table.
	for (unsigned short sel : { (unsigned short)0, (unsigned short)(SEL_DATA32 | 4),
				    (unsigned short)(16 * 8 + 3) }) {
		data_selectors[INAT_SEG_REG_DS] = sel;
		EXPECT_EQ(f.addr({ 0x8b, 0x06 }), ~0UL) << sel;
	}
}

TEST(InsnEval, SixteenBitAddressing)
{
	Fixture f;
	f.mode32();
	f.regs.bx = 0xfff0;
	f.regs.si = 0x20;
	EXPECT_EQ(f.addr({ 0x67, 0x8b, 0x40, 0x10 }), 0x10000UL + 0x20); // [bx+si+16] wraps
	EXPECT_EQ(f.addr({ 0x67, 0x8b, 0x06, 0x34, 0x12 }), 0x10000UL + 0x1234); // absolute
	f.regs.bp = 0x10;
	EXPECT_EQ(f.addr({ 0x67, 0x8b, 0x46, 0x04 }), 0x30000UL + 0x14); // [bp+4]: SS
}

TEST(InsnEval, RegisterOffsetsAndSeams)
{
	Fixture f;
	f.mode64();
	f.addr({ 0x8b, 0xc1 });
	EXPECT_EQ(insn_get_modrm_rm_off(&f.insn, &f.regs), (int)offsetof(pt_regs, cx));
	f.addr({ 0x41, 0x8b, 0xc1 });
	EXPECT_EQ(insn_get_modrm_rm_off(&f.insn, &f.regs), (int)offsetof(pt_regs, r9));
	f.addr({ 0x8b, 0x05, 0, 0, 0, 0 });
	EXPECT_EQ(insn_get_modrm_rm_off(&f.insn, &f.regs), -EDOM);
	EXPECT_EQ(insn_get_seg_base(&f.regs, 9), ~0UL);
	EXPECT_EQ(insn_get_seg_base(&f.regs, INAT_SEG_REG_DS), 0UL); // no base in 64-bit mode
	EXPECT_EQ(insn_get_addr_ref(nullptr, &f.regs), (void __user *)-1L);
}

TEST(InsnEval, CodeSegmentParameters)
{
	Fixture f;
	struct {
		unsigned long cs;
		int params;
	} cases[] = {
		{ __USER_CS, 0x84 },	  { __USER32_CS, 0x44 },   { SEL_CODE16, 0x22 },
		{ SEL_DATA32, -EINVAL }, { SEL_BOTH_LD, -EINVAL }, { 0, -EINVAL },
		{ SEL_DATA32 | 4, -EINVAL },
	};
	for (auto &c : cases) {
		f.regs.cs = c.cs;
		EXPECT_EQ(insn_get_code_seg_params(&f.regs), c.params) << c.cs;
	}
}

} // namespace
