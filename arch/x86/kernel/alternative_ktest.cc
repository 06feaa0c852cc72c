/* In-kernel suite of code patching: the no-op table chosen for the boot
 * processor, every alternative site holding what its flags select, the
 * FPU's save and restore sites and the user-access window's STAC and
 * CLAC in particular, and live text changed
 * through text_poke (also across a page boundary) and text_poke_bp while
 * the text mapping stays read-only. */
#include <asm/alternative.h>
#include <asm/cpufeature.h>
#include <asm/fixmap.h>
#include <asm/nops.h>
#include <asm/pgtable.h>
#include <asm/processor.h>
#include <asm/set_memory.h>
#include <asm/text-patching.h>
#include <tarel/ktest.h>
#include <tarel/mutex.h>
#include <tarel/string.h>

static const u8 *alt_site(const struct alt_instr *a)
{
	return (const u8 *)&a->instr_offset + a->instr_offset;
}

static const u8 *alt_repl(const struct alt_instr *a)
{
	return (const u8 *)&a->repl_offset + a->repl_offset;
}

/* What add_nops writes: 8-byte no-ops, then the rest. */
static bool holds_nops(const u8 *p, unsigned int len)
{
	while (len) {
		unsigned int n = len > ASM_NOP_MAX ? ASM_NOP_MAX : len;

		if (memcmp(p, ideal_nops[n], n))
			return false;
		p += n;
		len -= n;
	}
	return true;
}

static void ideal_nops_follow_the_boot_processor(struct ktest_case *tc)
{
	const struct cpuinfo_x86 *c = &boot_cpu_data;
	bool k8;

	if (c->x86_vendor == X86_VENDOR_INTEL)
		k8 = c->x86 == 6 && c->x86_model >= 0x0f && c->x86_model <= 0x2f &&
		     c->x86_model != 0x1c && c->x86_model != 0x26 && c->x86_model != 0x27;
	else if (c->x86_vendor == X86_VENDOR_AMD)
		k8 = c->x86 <= 0xf;
	else
		k8 = true;
	ktest_note(tc, "vendor %d family %#x model %#x: %s no-ops", c->x86_vendor, c->x86,
		   c->x86_model, k8 ? "K8" : "P6");
	KTEST_EXPECT(tc, ideal_nops == (k8 ? k8_nops : p6_nops));
	KTEST_EXPECT_EQ(tc, alternatives_patched, 1);
}

/* The last record of a site whose bit the boot processor has decides
 * what the site holds; relative branches are rewritten for the site, so
 * only the others are compared byte for byte. */
static void every_site_holds_its_selected_replacement(struct ktest_case *tc)
{
	unsigned int checked = 0;

	for (struct alt_instr *a = __alt_instructions; a < __alt_instructions_end; a++) {
		if (!boot_cpu_has(a->cpuid))
			continue;
		bool later = false;
		for (struct alt_instr *b = a + 1; b < __alt_instructions_end; b++)
			if (alt_site(b) == alt_site(a) && boot_cpu_has(b->cpuid))
				later = true;
		const u8 *repl = alt_repl(a);
		if (later || (a->replacementlen && (repl[0] == 0xe8 || repl[0] == 0xe9 || repl[0] == 0xeb)))
			continue;
		const u8 *site = alt_site(a);
		if (memcmp(site, repl, a->replacementlen) ||
		    !holds_nops(site + a->replacementlen, a->instrlen - a->replacementlen)) {
			ktest_note(tc, "site %pS (%px) for feature %d*32+%d", site, site,
				   a->cpuid >> 5, a->cpuid & 31);
			KTEST_EXPECT(tc, !"site holds its replacement and no-ops");
		}
		checked++;
	}
	ktest_note(tc, "%u sites patched, %ld records", checked,
		   (long)(__alt_instructions_end - __alt_instructions));
}

/* 48 0F AE /4 XSAVE, /6 XSAVEOPT, 48 0F C7 /5 XSAVES, all on (%rdi);
 * 48 0F AE /5 XRSTOR, 48 0F C7 /3 XRSTORS. */
static const u8 xsave_rdi[] = { 0x48, 0x0f, 0xae, 0x27 };
static const u8 xsaveopt_rdi[] = { 0x48, 0x0f, 0xae, 0x37 };
static const u8 xsaves_rdi[] = { 0x48, 0x0f, 0xc7, 0x2f };
static const u8 xrstor_rdi[] = { 0x48, 0x0f, 0xae, 0x2f };
static const u8 xrstors_rdi[] = { 0x48, 0x0f, 0xc7, 0x1f };

static void fpu_sites_hold_the_selected_instructions(struct ktest_case *tc)
{
	const u8 *want_save = boot_cpu_has(X86_FEATURE_XSAVES)	 ? xsaves_rdi :
			      boot_cpu_has(X86_FEATURE_XSAVEOPT) ? xsaveopt_rdi :
								   xsave_rdi;
	const u8 *want_restore = boot_cpu_has(X86_FEATURE_XSAVES) ? xrstors_rdi : xrstor_rdi;
	unsigned int saves = 0, restores = 0;

	for (struct alt_instr *a = __alt_instructions; a < __alt_instructions_end; a++) {
		const u8 *repl = alt_repl(a);

		if (a->cpuid == X86_FEATURE_XSAVEOPT && a->replacementlen == 4 &&
		    !memcmp(repl, xsaveopt_rdi, 4)) {
			KTEST_EXPECT(tc, !memcmp(alt_site(a), want_save, 4));
			saves++;
		}
		if (a->cpuid == X86_FEATURE_XSAVES && a->replacementlen == 4 &&
		    !memcmp(repl, xrstors_rdi, 4)) {
			KTEST_EXPECT(tc, !memcmp(alt_site(a), want_restore, 4));
			restores++;
		}
	}
	ktest_note(tc, "%u save sites, %u restore sites", saves, restores);
	KTEST_EXPECT(tc, saves > 0);
	KTEST_EXPECT(tc, restores > 0);
}

/* The user-access window's sites: STAC and CLAC where the boot processor
 * has SMAP, and a 3-byte no-op (their padding, optimised) elsewhere. */
static void user_access_sites_hold_stac_clac_or_nops(struct ktest_case *tc)
{
	static const u8 stac_insn[] = { 0x0f, 0x01, 0xcb }, clac_insn[] = { 0x0f, 0x01, 0xca };
	const bool smap = boot_cpu_has(X86_FEATURE_SMAP);
	unsigned int stacs = 0, clacs = 0;

	for (struct alt_instr *a = __alt_instructions; a < __alt_instructions_end; a++) {
		if (a->cpuid != X86_FEATURE_SMAP || a->instrlen != 3 || a->replacementlen != 3)
			continue;
		const u8 *repl = alt_repl(a);
		const u8 *site = alt_site(a);
		bool is_stac = !memcmp(repl, stac_insn, 3);

		if (!is_stac && memcmp(repl, clac_insn, 3))
			continue;
		if (smap)
			KTEST_EXPECT(tc, !memcmp(site, repl, 3));
		else
			KTEST_EXPECT(tc, holds_nops(site, 3));
		(is_stac ? stacs : clacs)++;
	}
	ktest_note(tc, "smap %d: %u STAC and %u CLAC sites", smap, stacs, clacs);
	KTEST_EXPECT(tc, stacs > 0);
	KTEST_EXPECT(tc, clacs > 0);
}

/* movl $imm32, %eax; ret.  The first sits so that its immediate crosses a
 * page boundary (its opcode is the page's third-last byte). */
extern "C" int poke_target_straddle(void);
extern "C" int poke_target_plain(void);
asm(".pushsection .text, \"ax\"\n"
    ".balign 4096\n"
    ".skip 4096 - 3, 0xcc\n"
    ".globl poke_target_straddle\n"
    "poke_target_straddle:\n"
    "	movl $0x11111111, %eax\n"
    "	ret\n"
    ".balign 16, 0xcc\n"
    ".globl poke_target_plain\n"
    "poke_target_plain:\n"
    "	movl $0x22222222, %eax\n"
    "	ret\n"
    ".popsection");

static bool text_is_read_only(const void *addr)
{
	unsigned int level;
	pte_t *pte = lookup_address((unsigned long)addr, &level);

	return pte && !(pte_val(*pte) & _PAGE_RW);
}

static bool poke_slots_clear(void)
{
	unsigned int level;

	static const unsigned int slots[] = { FIX_TEXT_POKE0, FIX_TEXT_POKE1 };

	for (unsigned int idx : slots) {
		pte_t *pte = lookup_address(fix_to_virt(idx), &level);
		if (pte && (pte_val(*pte) & _PAGE_PRESENT))
			return false;
	}
	return true;
}

static void text_poke_changes_read_only_text(struct ktest_case *tc)
{
	struct {
		const char *what;
		int (*fn)(void);
		int old_value;
	} cases[] = {
		{ "straddling a page boundary", poke_target_straddle, 0x11111111 },
		{ "within a page", poke_target_plain, 0x22222222 },
	};

	for (auto &c : cases) {
		u8 *imm = (u8 *)c.fn + 1;
		const int new_value = 0x5a5a0000 | (int)((unsigned long)imm & 0xffff);

		KTEST_EXPECT(tc, text_is_read_only(imm));
		KTEST_EXPECT_EQ(tc, c.fn(), c.old_value);
		{
			mutex_guard g(&text_mutex);
			text_poke(imm, &new_value, sizeof(new_value));
		}
		if (c.fn() != new_value)
			ktest_note(tc, "%s: the poked value does not run", c.what);
		KTEST_EXPECT_EQ(tc, c.fn(), new_value);
		KTEST_EXPECT(tc, text_is_read_only(imm));
		KTEST_EXPECT(tc, text_is_read_only(imm + 3));
		KTEST_EXPECT(tc, poke_slots_clear());
		{
			mutex_guard g(&text_mutex);
			text_poke(imm, &c.old_value, sizeof(c.old_value));
		}
		KTEST_EXPECT_EQ(tc, c.fn(), c.old_value);
	}
}

static void text_poke_bp_replaces_a_whole_instruction(struct ktest_case *tc)
{
	u8 *insn = (u8 *)poke_target_plain;
	u8 old_insn[5], new_insn[5] = { 0xb8, 0x78, 0x56, 0x34, 0x12 };

	memcpy(old_insn, insn, sizeof(old_insn));
	{
		mutex_guard g(&text_mutex);
		text_poke_bp(insn, new_insn, sizeof(new_insn), insn + sizeof(new_insn));
	}
	KTEST_EXPECT_EQ(tc, poke_target_plain(), 0x12345678);
	KTEST_EXPECT(tc, !memcmp(insn, new_insn, sizeof(new_insn)));
	KTEST_EXPECT(tc, text_is_read_only(insn));
	{
		mutex_guard g(&text_mutex);
		text_poke_bp(insn, old_insn, sizeof(old_insn), insn + sizeof(old_insn));
	}
	KTEST_EXPECT_EQ(tc, poke_target_plain(), 0x22222222);
}

static struct ktest_case alternatives_cases[] = {
	KTEST_CASE(ideal_nops_follow_the_boot_processor),
	KTEST_CASE(every_site_holds_its_selected_replacement),
	KTEST_CASE(fpu_sites_hold_the_selected_instructions),
	KTEST_CASE(user_access_sites_hold_stac_clac_or_nops),
	KTEST_CASE(text_poke_changes_read_only_text),
	KTEST_CASE(text_poke_bp_replaces_a_whole_instruction),
};
KTEST_SUITE(alternatives, alternatives_cases);
