/* In-kernel suite of the instruction decoder over the image's own text:
 * decoded instruction by instruction, every symbol must end exactly where
 * the next one starts.  A failure names the symbol and the offset. */
#include <asm/insn.h>
#include <asm/sections.h>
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

static struct ktest_case insn_cases[] = {
	KTEST_CASE(text_decodes_symbol_by_symbol),
};
KTEST_SUITE(insn, insn_cases);
