/* The MTRR memory-type lookup: over the state the firmware left (RAM is
 * write-back, the device window below 4 GiB is not), and over crafted
 * states that exercise range edges, overlaps and the fixed ranges.  Also
 * programming a free variable register far above RAM, copying the master
 * state back onto the processor, and adding and removing ranges through
 * the rendezvous (far above RAM, each case removing what it added). */
#include "mtrr.h"

#include <asm/msr.h>
#include <asm/page.h>
#include <asm/pat.h>
#include <asm/processor.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/memblock.h>
#include <tarel/panic.h>
#include <tarel/string.h>

/* The I/O APIC's page: inside the uncached device window every emulated
 * firmware sets up. */
static constexpr u64 IO_APIC_PAGE = 0xfec00000ULL;

static void mtrr_lookup_firmware_state(struct ktest_case *tc)
{
	u8 uniform;

	if (!mtrr_enabled()) {
		KTEST_EXPECT_EQ(tc, mtrr_type_lookup(0x100000, 0x1fffff, &uniform), MTRR_TYPE_INVALID);
		return;
	}

	/* RAM from 1 MiB to 16 MiB: write-back throughout. */
	KTEST_EXPECT_EQ(tc, mtrr_type_lookup(0x100000, 0xffffff, &uniform), MTRR_TYPE_WRBACK);
	KTEST_EXPECT_EQ(tc, uniform, 1);

	KTEST_EXPECT_EQ(tc, mtrr_type_lookup(IO_APIC_PAGE, IO_APIC_PAGE + PAGE_SIZE - 1, &uniform),
			MTRR_TYPE_UNCACHABLE);

	/* A write-back request there is granted uncached-minus. */
	if (pat_enabled()) {
		enum page_cache_mode got;

		KTEST_ASSERT(tc, reserve_memtype(IO_APIC_PAGE, IO_APIC_PAGE + PAGE_SIZE, _PAGE_CACHE_MODE_WB,
						 &got) == 0);
		KTEST_EXPECT_EQ(tc, got, _PAGE_CACHE_MODE_UC_MINUS);
		KTEST_EXPECT_EQ(tc, free_memtype(IO_APIC_PAGE, IO_APIC_PAGE + PAGE_SIZE), 0);
	}
}

/* Variable range i: [base, base + size) of type, size a power of two. */
static void set_var(struct mtrr_state_type *s, unsigned int i, u64 base, u64 size, u8 type)
{
	const u64 mask = ~(size - 1) & ~(size_or_mask << PAGE_SHIFT);

	s->var_ranges[i].base_lo = (u32)base | type;
	s->var_ranges[i].base_hi = (u32)(base >> 32);
	s->var_ranges[i].mask_lo = (u32)mask | MTRR_PHYSMASK_V;
	s->var_ranges[i].mask_hi = (u32)(mask >> 32);
}

struct lookup_case {
	const char *what;
	u64 start, end; /* end inclusive */
	u8 type;
	u8 uniform;
};

static const struct lookup_case crafted_cases[] = {
	{"inside the write-back range", 0x100000, 0x7fffff, MTRR_TYPE_WRBACK, 1},
	{"across its end into the uncached default", 0x7ff000, 0x800fff, MTRR_TYPE_UNCACHABLE, 0},
	{"write-back under write-through", 0x1000000, 0x10fffff, MTRR_TYPE_WRTHROUGH, 0},
	{"write-combining under uncachable", 0x2000000, 0x2000fff, MTRR_TYPE_UNCACHABLE, 0},
	{"write-combining alone", 0x3000000, 0x30fffff, MTRR_TYPE_WRCOMB, 1},
	{"across write-combining into write-back", 0x30ff000, 0x3100fff, MTRR_TYPE_UNCACHABLE, 0},
	{"default only", 0x4000000, 0x4000fff, MTRR_TYPE_UNCACHABLE, 1},
	{"64-KiB fixed entry", 0x10000, 0x10fff, MTRR_TYPE_WRPROT, 0},
	{"16-KiB fixed entry", 0xa4000, 0xa4fff, MTRR_TYPE_WRCOMB, 0},
	{"4-KiB fixed entry", 0xff000, 0xfffff, MTRR_TYPE_WRTHROUGH, 0},
};

static struct mtrr_state_type saved_state;

static void mtrr_lookup_crafted_state(struct ktest_case *tc)
{
	struct mtrr_state_type *s = &mtrr_state;
	const unsigned int saved_num = num_var_ranges;
	const int saved_set = mtrr_state_set;
	const u64 saved_tom2 = mtrr_tom2;
	u8 uniform;

	/* Nothing else reads the master copy while the suites run on the
	 * one processor; it is restored before returning. */
	memcpy(&saved_state, s, sizeof(saved_state));
	memset(s, 0, sizeof(*s));
	num_var_ranges = 8;
	mtrr_tom2 = 0;
	mtrr_state_set = 1;
	s->def_type = MTRR_TYPE_UNCACHABLE;
	s->enabled = MTRR_STATE_MTRR_ENABLED | MTRR_STATE_MTRR_FIXED_ENABLED;
	s->have_fixed = 1;
	memset(s->fixed_ranges, MTRR_TYPE_WRBACK, sizeof(s->fixed_ranges));
	s->fixed_ranges[1] = MTRR_TYPE_WRPROT;         /* 0x10000-0x1ffff */
	s->fixed_ranges[8 + 9] = MTRR_TYPE_WRCOMB;     /* 0xa4000-0xa7fff */
	s->fixed_ranges[24 + 63] = MTRR_TYPE_WRTHROUGH; /* 0xff000-0xfffff */

	set_var(s, 0, 0, 0x800000, MTRR_TYPE_WRBACK);
	set_var(s, 1, 0x1000000, 0x400000, MTRR_TYPE_WRTHROUGH);
	set_var(s, 2, 0x1000000, 0x200000, MTRR_TYPE_WRBACK);
	set_var(s, 3, 0x2000000, 0x100000, MTRR_TYPE_WRCOMB);
	set_var(s, 4, 0x2000000, 0x100000, MTRR_TYPE_UNCACHABLE);
	set_var(s, 5, 0x3000000, 0x100000, MTRR_TYPE_WRCOMB);
	set_var(s, 6, 0x3100000, 0x100000, MTRR_TYPE_WRBACK);

	for (const auto &c : crafted_cases) {
		u8 type = mtrr_type_lookup(c.start, c.end, &uniform);

		if (type != c.type || uniform != c.uniform)
			ktest_note(tc, "%s: type %u uniform %u", c.what, type, uniform);
		KTEST_EXPECT_EQ(tc, type, c.type);
		KTEST_EXPECT_EQ(tc, uniform, c.uniform);
	}

	/* Fixed ranges switched off: the variable ranges answer below
	 * 1 MiB too. */
	s->enabled = MTRR_STATE_MTRR_ENABLED;
	KTEST_EXPECT_EQ(tc, mtrr_type_lookup(0x10000, 0x10fff, &uniform), MTRR_TYPE_WRBACK);
	KTEST_EXPECT_EQ(tc, uniform, 1);

	/* MTRRs off, or not read yet: no answer. */
	s->enabled = 0;
	KTEST_EXPECT_EQ(tc, mtrr_type_lookup(0x100000, 0x100fff, &uniform), MTRR_TYPE_INVALID);
	s->enabled = MTRR_STATE_MTRR_ENABLED;
	mtrr_state_set = 0;
	KTEST_EXPECT_EQ(tc, mtrr_type_lookup(0x100000, 0x100fff, &uniform), MTRR_TYPE_INVALID);

	/* AMD's TOM2: memory above 4 GiB below it is write-back. */
	mtrr_state_set = 1;
	mtrr_tom2 = 0x200000000ULL;
	KTEST_EXPECT_EQ(tc, mtrr_type_lookup(0x100000000ULL, 0x100000fffULL, &uniform), MTRR_TYPE_WRBACK);
	KTEST_EXPECT_EQ(tc, mtrr_type_lookup(0x200000000ULL, 0x200000fffULL, &uniform), MTRR_TYPE_UNCACHABLE);

	memcpy(s, &saved_state, sizeof(saved_state));
	num_var_ranges = saved_num;
	mtrr_state_set = saved_set;
	mtrr_tom2 = saved_tom2;
}

/* A variable register the firmware left free, or -1. */
static int free_var_register(void)
{
	for (unsigned int i = 0; i < num_var_ranges; i++)
		if (!(mtrr_state.var_ranges[i].mask_lo & MTRR_PHYSMASK_V))
			return i;
	return -1;
}

/* Far above every RAM page: programming it changes no memory in use. */
static unsigned long spare_range_base(void)
{
	return (unsigned long)(((u64)max_pfn << PAGE_SHIFT) + (16ULL << 30)) >> PAGE_SHIFT & ~0xffUL;
}

static void mtrr_program_one_register(struct ktest_case *tc)
{
	unsigned long base, size;
	mtrr_type type;
	u32 lo, hi;

	if (!mtrr_enabled())
		return;
	const int reg = free_var_register();
	if (reg < 0) {
		ktest_note(tc, "no free variable register");
		return;
	}

	const struct mtrr_var_range saved = mtrr_state.var_ranges[reg];

	/* 1 MiB (256 pages), write-combining, through the caches-off window. */
	mtrr_if->set(reg, spare_range_base(), 256, MTRR_TYPE_WRCOMB);
	mtrr_if->get(reg, &base, &size, &type);
	KTEST_EXPECT_EQ(tc, base, spare_range_base());
	KTEST_EXPECT_EQ(tc, size, 256UL);
	KTEST_EXPECT_EQ(tc, type, MTRR_TYPE_WRCOMB);
	rdmsr(MTRRphysMask_MSR(reg), lo, hi);
	KTEST_EXPECT_EQ(tc, lo, mtrr_state.var_ranges[reg].mask_lo);
	KTEST_EXPECT_EQ(tc, hi, mtrr_state.var_ranges[reg].mask_hi);
	KTEST_EXPECT_EQ(tc, mtrr_type_lookup((u64)base << PAGE_SHIFT, ((u64)base << PAGE_SHIFT) + 0xfff, &type),
			MTRR_TYPE_WRCOMB);

	/* Size 0 frees it again. */
	mtrr_if->set(reg, 0, 0, 0);
	mtrr_if->get(reg, &base, &size, &type);
	KTEST_EXPECT_EQ(tc, size, 0UL);
	rdmsr(MTRRphysMask_MSR(reg), lo, hi);
	KTEST_EXPECT_EQ(tc, lo & MTRR_PHYSMASK_V, 0U);

	/* Clearing leaves the base register as it was written; put back
	 * what the firmware had, in the register and the master copy. */
	mtrr_wrmsr(MTRRphysBase_MSR(reg), saved.base_lo, saved.base_hi);
	mtrr_state.var_ranges[reg] = saved;

	/* PAT was rewritten with the same table inside each window. */
	KTEST_EXPECT(tc, !pat_enabled() || __pte2cachemode_tbl[1] == _PAGE_CACHE_MODE_WC);
}

/* Firmware that wrote a mask for 36 address bits on a processor with
 * more: reading the register widens the mask to the real width (so the
 * range does not alias higher up), warns and taints.  The register is
 * written through the normal path with the 36-bit address mask in force,
 * which produces exactly such a mask. */
static void mtrr_narrow_firmware_mask(struct ktest_case *tc)
{
	const u64 saved_and = size_and_mask;
	unsigned long base, size;
	mtrr_type type;

	if (!mtrr_enabled() || boot_cpu_data.x86_phys_bits <= 36 || size_and_mask == 0x00f00000)
		return;
	const int reg = free_var_register();
	if (reg < 0)
		return;
	const struct mtrr_var_range saved = mtrr_state.var_ranges[reg];

	size_and_mask = 0x00f00000;
	mtrr_if->set(reg, spare_range_base() & 0xffffff, 256, MTRR_TYPE_WRCOMB);
	size_and_mask = saved_and;

	mtrr_if->get(reg, &base, &size, &type);
	KTEST_EXPECT_EQ(tc, size, 256UL);
	KTEST_EXPECT_EQ(tc, base, spare_range_base() & 0xffffff);
	KTEST_EXPECT_EQ(tc, type, MTRR_TYPE_WRCOMB);
	KTEST_EXPECT(tc, test_taint(TAINT_FIRMWARE_WORKAROUND));

	mtrr_if->set(reg, 0, 0, 0);
	mtrr_wrmsr(MTRRphysBase_MSR(reg), saved.base_lo, saved.base_hi);
	mtrr_state.var_ranges[reg] = saved;
}

/* Copying the master state onto this processor rewrites only what
 * differs, and says what it had to change. */
static void mtrr_copy_master_state(struct ktest_case *tc)
{
	const unsigned long saved_mask = smp_changes_mask;
	u32 lo, hi;

	if (!mtrr_enabled())
		return;

	smp_changes_mask = 0;
	mtrr_if->set_all();
	if (smp_changes_mask)
		ktest_note(tc, "changes %lx", smp_changes_mask);
	KTEST_EXPECT_EQ(tc, smp_changes_mask, 0UL);

	const int reg = free_var_register();
	if (reg >= 0) {
		struct mtrr_var_range saved = mtrr_state.var_ranges[reg];
		struct mtrr_var_range *vr = &mtrr_state.var_ranges[reg];
		const u64 mask = ~(u64)0xfffff & ~(size_or_mask << PAGE_SHIFT);

		vr->base_lo = (u32)(spare_range_base() << PAGE_SHIFT) | MTRR_TYPE_UNCACHABLE;
		vr->base_hi = (u32)((u64)spare_range_base() >> (32 - PAGE_SHIFT));
		vr->mask_lo = (u32)mask | MTRR_PHYSMASK_V;
		vr->mask_hi = (u32)(mask >> 32);
		mtrr_if->set_all();
		KTEST_EXPECT_EQ(tc, smp_changes_mask, (unsigned long)MTRR_CHANGE_MASK_VARIABLE);
		rdmsr(MTRRphysMask_MSR(reg), lo, hi);
		KTEST_EXPECT_EQ(tc, lo, vr->mask_lo);

		mtrr_state.var_ranges[reg] = saved;
		mtrr_if->set_all();
		rdmsr(MTRRphysMask_MSR(reg), lo, hi);
		KTEST_EXPECT_EQ(tc, lo & MTRR_PHYSMASK_V, 0U);
	}

	smp_changes_mask = saved_mask;
}

/* A spare range base aligned for ranges of up to 16 MiB. */
static unsigned long spare_aligned_base(void)
{
	return spare_range_base() & ~0xfffUL;
}

/* The register holding [base, base + size) pages, or -1; checks that
 * every processor register agrees with the master copy. */
static int find_range(struct ktest_case *tc, unsigned long base, unsigned long size, mtrr_type *type)
{
	for (unsigned int i = 0; i < num_var_ranges; i++) {
		unsigned long b, sz;
		u32 lo, hi;

		mtrr_if->get(i, &b, &sz, type);
		rdmsr(MTRRphysMask_MSR(i), lo, hi);
		KTEST_EXPECT_EQ(tc, lo, mtrr_state.var_ranges[i].mask_lo);
		if (b == base && sz == size)
			return (int)i;
	}
	return -1;
}

/* A range inside a register of its own type shares it and counts a use
 * (only with increment); the last delete frees it; a range that encloses
 * it takes its place with its uses; a compatible type inside it takes a
 * new register and wins the lookup. */
static void mtrr_add_shares_counts_and_frees(struct ktest_case *tc)
{
	mtrr_type type;
	u8 uniform;

	if (!mtrr_enabled() || free_var_register() < 0) {
		ktest_note(tc, "no MTRRs or no free variable register");
		return;
	}
	const unsigned long base = spare_aligned_base();

	const int reg = mtrr_add_page(base, 256, MTRR_TYPE_WRBACK, true);
	KTEST_ASSERT(tc, reg >= 0);
	KTEST_EXPECT_EQ(tc, find_range(tc, base, 256, &type), reg);
	KTEST_EXPECT_EQ(tc, type, MTRR_TYPE_WRBACK);
	KTEST_EXPECT_EQ(tc, mtrr_usage_table[reg], 1U);

	KTEST_EXPECT_EQ(tc, mtrr_add_page(base, 256, MTRR_TYPE_WRBACK, true), reg);
	KTEST_EXPECT_EQ(tc, mtrr_usage_table[reg], 2U);
	KTEST_EXPECT_EQ(tc, mtrr_add_page(base + 64, 64, MTRR_TYPE_WRBACK, false), reg);
	KTEST_EXPECT_EQ(tc, mtrr_usage_table[reg], 2U);

	/* Uncachable inside write-back: compatible, a register of its own. */
	const int uc = mtrr_add_page(base + 128, 128, MTRR_TYPE_UNCACHABLE, true);
	if (uc == -ENOSPC) {
		ktest_note(tc, "one free variable register only");
	} else {
		KTEST_EXPECT(tc, uc >= 0 && uc != reg);
		KTEST_EXPECT_EQ(tc, mtrr_type_lookup((u64)(base + 128) << PAGE_SHIFT,
						     ((u64)(base + 129) << PAGE_SHIFT) - 1, &uniform),
				MTRR_TYPE_UNCACHABLE);
		KTEST_EXPECT_EQ(tc, mtrr_type_lookup((u64)base << PAGE_SHIFT, ((u64)(base + 1) << PAGE_SHIFT) - 1,
						     &uniform),
				MTRR_TYPE_WRBACK);
		KTEST_EXPECT_EQ(tc, mtrr_del_page(uc, 0, 0), uc);
		KTEST_EXPECT_EQ(tc, find_range(tc, base + 128, 128, &type), -1);
	}

	/* Twice the size, same type: it replaces the register and keeps
	 * its two uses, plus this one. */
	KTEST_EXPECT_EQ(tc, mtrr_add_page(base, 512, MTRR_TYPE_WRBACK, true), reg);
	KTEST_EXPECT_EQ(tc, find_range(tc, base, 512, &type), reg);
	KTEST_EXPECT_EQ(tc, find_range(tc, base, 256, &type), -1);
	KTEST_EXPECT_EQ(tc, mtrr_usage_table[reg], 3U);

	KTEST_EXPECT_EQ(tc, mtrr_del_page(-1, base, 512), reg);
	KTEST_EXPECT_EQ(tc, mtrr_del(reg, 0, 0), reg);
	KTEST_EXPECT_EQ(tc, find_range(tc, base, 512, &type), reg);
	KTEST_EXPECT_EQ(tc, mtrr_del(-1, (unsigned long)base << PAGE_SHIFT, 512UL << PAGE_SHIFT), reg);
	KTEST_EXPECT_EQ(tc, find_range(tc, base, 512, &type), -1);
	KTEST_EXPECT_EQ(tc, mtrr_usage_table[reg], 0U);

	ktest_log_start();
	KTEST_EXPECT_EQ(tc, mtrr_del_page(-1, base, 512), -EINVAL);
	KTEST_EXPECT_EQ(tc, mtrr_del_page(reg, 0, 0), -EINVAL);
	KTEST_EXPECT_EQ(tc, mtrr_del_page((int)num_var_ranges, 0, 0), -EINVAL);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("mtrr: MTRR "));
	KTEST_EXPECT(tc, ktest_log_has(" not used\n"));
	KTEST_EXPECT(tc, ktest_log_has(" too big\n"));
}

/* What is refused, before any register changes: each request with its
 * error and the warning that names the reason. */
static void mtrr_add_refusals(struct ktest_case *tc)
{
	if (!mtrr_enabled() || free_var_register() < 0)
		return;
	const unsigned long base = spare_aligned_base();
	/* The first page beyond the physical address width. */
	const unsigned long too_high = (unsigned long)~size_or_mask + 1;
	const struct {
		const char *what;
		unsigned long base, size;
		unsigned int type;
		int err;
		const char *warning;
	} cases[] = {
		{ "3 pages", base, 3, MTRR_TYPE_WRBACK, -EINVAL, "is not aligned on a size(0x3000) boundary" },
		{ "4 pages at page 6", base + 6, 4, MTRR_TYPE_WRBACK, -EINVAL, "is not aligned on a size" },
		{ "type 7", base, 256, 7, -EINVAL, "mtrr: type: 7 invalid\n" },
		{ "beyond the width", too_high, 256, MTRR_TYPE_WRBACK, -EINVAL,
		  "mtrr: base or size exceeds the MTRR width\n" },
		{ "write-combining around write-back", base, 512, MTRR_TYPE_WRCOMB, -EINVAL,
		  "overlaps existing" },
		{ "write-combining inside write-back", base + 64, 64, MTRR_TYPE_WRCOMB, -EINVAL,
		  "mtrr: type mismatch for" },
	};

	/* The range the last two overlap. */
	const int wb = mtrr_add_page(base, 256, MTRR_TYPE_WRBACK, true);
	KTEST_ASSERT(tc, wb >= 0);
	for (const auto &c : cases) {
		ktest_log_start();
		const int got = mtrr_add_page(c.base, c.size, c.type, true);
		ktest_log_stop();
		if (got != c.err)
			ktest_note(tc, "%s: %d", c.what, got);
		KTEST_EXPECT_EQ(tc, got, c.err);
		if (c.warning && !ktest_log_has(c.warning)) {
			ktest_note(tc, "%s: no \"%s\"", c.what, c.warning);
			KTEST_EXPECT(tc, false);
		}
	}
	KTEST_EXPECT_EQ(tc, mtrr_usage_table[wb], 1U);
	KTEST_EXPECT_EQ(tc, mtrr_del_page(wb, 0, 0), wb);

	/* 4 pages at page 4 are aligned. */
	const int four = mtrr_add_page(base + 4, 4, MTRR_TYPE_UNCACHABLE, true);
	KTEST_EXPECT(tc, four >= 0);
	if (four >= 0)
		KTEST_EXPECT_EQ(tc, mtrr_del_page(four, 0, 0), four);

	/* Byte units must be whole pages. */
	ktest_log_start();
	KTEST_EXPECT_EQ(tc, mtrr_add((base << PAGE_SHIFT) + 0x800, 0x1000, MTRR_TYPE_WRBACK, true), -EINVAL);
	KTEST_EXPECT_EQ(tc, mtrr_del(-1, base << PAGE_SHIFT, 0x1800), -EINVAL);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("mtrr: size and base must be multiples of 4 kiB\n"));
}

/* Once every register is taken, the next range is refused with -ENOSPC;
 * freeing one makes room again. */
static void mtrr_add_until_full(struct ktest_case *tc)
{
	int regs[MTRR_MAX_VAR_RANGES];
	unsigned int n = 0;
	int got = 0;

	if (!mtrr_enabled())
		return;
	const unsigned long base = spare_aligned_base();

	ktest_log_start();
	while (n < num_var_ranges && (got = mtrr_add_page(base + n * 256UL, 256, MTRR_TYPE_UNCACHABLE, true)) >= 0)
		regs[n++] = got;
	ktest_log_stop();
	KTEST_EXPECT_EQ(tc, got, -ENOSPC);
	KTEST_EXPECT(tc, ktest_log_has("mtrr: no more MTRRs available\n"));
	KTEST_EXPECT_EQ(tc, free_var_register(), -1);

	if (n > 0) {
		KTEST_EXPECT_EQ(tc, mtrr_del_page(regs[0], 0, 0), regs[0]);
		KTEST_EXPECT_EQ(tc, mtrr_add_page(base + n * 256UL, 256, MTRR_TYPE_UNCACHABLE, true), regs[0]);
	}
	for (unsigned int i = 0; i < n; i++)
		KTEST_EXPECT_EQ(tc, mtrr_del_page(regs[i], 0, 0), regs[i]);
	KTEST_EXPECT(tc, free_var_register() >= 0);
}

/* Drivers' write-combining: nothing is spent when PAT gives it; handles
 * map back to registers. */
static void mtrr_phys_wc_handles(struct ktest_case *tc)
{
	if (pat_enabled()) {
		const unsigned int free_before = free_var_register();

		KTEST_EXPECT_EQ(tc, arch_phys_wc_add(spare_range_base() << PAGE_SHIFT, 1UL << 20), 0);
		KTEST_EXPECT_EQ(tc, (unsigned int)free_var_register(), free_before);
		arch_phys_wc_del(0);
	}
	KTEST_EXPECT_EQ(tc, arch_phys_wc_index(1003), 3);
	KTEST_EXPECT_EQ(tc, arch_phys_wc_index(1000), 0);
	KTEST_EXPECT_EQ(tc, arch_phys_wc_index(999), -1);
	KTEST_EXPECT_EQ(tc, arch_phys_wc_index(0), -1);
}

static void mtrr_type_names(struct ktest_case *tc)
{
	KTEST_EXPECT(tc, !strcmp(mtrr_attrib_to_str(MTRR_TYPE_UNCACHABLE), "uncachable"));
	KTEST_EXPECT(tc, !strcmp(mtrr_attrib_to_str(MTRR_TYPE_WRBACK), "write-back"));
	KTEST_EXPECT(tc, !strcmp(mtrr_attrib_to_str(2), "?"));
	KTEST_EXPECT(tc, !strcmp(mtrr_attrib_to_str(7), "?"));
	KTEST_EXPECT(tc, !strcmp(mtrr_attrib_to_str(MTRR_TYPE_INVALID), "?"));
}

static struct ktest_case mtrr_cases[] = {
	KTEST_CASE(mtrr_lookup_firmware_state),
	KTEST_CASE(mtrr_lookup_crafted_state),
	KTEST_CASE(mtrr_program_one_register),
	KTEST_CASE(mtrr_narrow_firmware_mask),
	KTEST_CASE(mtrr_copy_master_state),
	KTEST_CASE(mtrr_type_names),
	KTEST_CASE(mtrr_add_shares_counts_and_frees),
	KTEST_CASE(mtrr_add_refusals),
	KTEST_CASE(mtrr_add_until_full),
	KTEST_CASE(mtrr_phys_wc_handles),
};
KTEST_SUITE(mtrr, mtrr_cases);
