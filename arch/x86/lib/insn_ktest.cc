/* In-kernel suite of the instruction decoder over the image's own text:
 * decoded instruction by instruction, every symbol must end exactly where
 * the next one starts (a failure names the symbol and the offset); and of
 * operand evaluation against the real descriptor table and FS base. */
#include <asm/insn-eval.h>
#include <asm/insn.h>
#include <asm/msr-index.h>
#include <asm/msr.h>
#include <asm/segment.h>
#include <asm/sections.h>
#include <tarel/preempt.h>
#include <tarel/kallsyms.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>

static void text_decodes_symbol_by_symbol(struct ktest_case *tc)
{
	unsigned long addr = (unsigned long)_stext, end = (unsigned long)_etext;
	unsigned long symbols = 0, insns = 0;

	while (addr < end) {
		unsigned long size, offset;
		char name[KSYM_NAME_LEN];

		if (!kallsyms_lookup_size_offset(addr, &size, &offset) || offset || !size) {
			/* Between symbols (alignment padding): step over it. */
			addr++;
			continue;
		}
		unsigned long sym_end = min(addr + size, end);
		unsigned long pos = addr;
		while (pos < sym_end) {
			struct insn insn;

			insn_init(&insn, (const void *)pos, (int)min(sym_end - pos, (unsigned long)MAX_INSN_SIZE), 1);
			insn_get_length(&insn);
			if (!insn.length) {
				lookup_symbol_name(addr, name);
				ktest_note(tc, "%s+%#lx does not decode", name, pos - addr);
				KTEST_EXPECT(tc, insn.length);
				break;
			}
			pos += insn.length;
			insns++;
		}
		if (pos != sym_end) {
			lookup_symbol_name(addr, name);
			ktest_note(tc, "%s: decoding ends at +%#lx, the symbol at +%#lx", name, pos - addr,
				   sym_end - addr);
			KTEST_EXPECT(tc, pos == sym_end);
		}
		symbols++;
		addr = sym_end;
	}
	ktest_note(tc, "%lu symbols, %lu instructions", symbols, insns);
	KTEST_EXPECT(tc, symbols > 100);
}

/* The code segment's sizes from the real descriptor table. */
static void code_segment_params_from_the_gdt(struct ktest_case *tc)
{
	struct pt_regs regs = {};

	regs.cs = __USER_CS;
	KTEST_EXPECT_EQ(tc, insn_get_code_seg_params(&regs), 0x84);
	regs.cs = __USER32_CS;
	KTEST_EXPECT_EQ(tc, insn_get_code_seg_params(&regs), 0x44);
}

/* An FS override in 64-bit user mode adds the FS base register. */
static void fs_override_adds_the_fs_base(struct ktest_case *tc)
{
	static const unsigned char mov_fs[] = { 0x64, 0x8b, 0x00 }; /* mov %fs:(%rax),%eax */
	struct pt_regs regs = {};
	struct insn insn;
	unsigned long saved;

	regs.cs = __USER_CS;
	regs.ax = 0x1000;
	/* The register belongs to the running task: no switch in between. */
	preempt_disable();
	rdmsrl(MSR_FS_BASE, saved);
	wrmsrl(MSR_FS_BASE, 0x7f0000000000UL);
	insn_init(&insn, mov_fs, sizeof(mov_fs), 1);
	insn_get_length(&insn);
	unsigned long addr = (unsigned long)insn_get_addr_ref(&insn, &regs);
	wrmsrl(MSR_FS_BASE, saved);
	preempt_enable();
	KTEST_EXPECT_EQ(tc, addr, 0x7f0000001000UL);
}

static struct ktest_case insn_cases[] = {
	KTEST_CASE(text_decodes_symbol_by_symbol),
	KTEST_CASE(code_segment_params_from_the_gdt),
	KTEST_CASE(fs_override_adds_the_fs_base),
};
KTEST_SUITE(insn, insn_cases);
