/* The MTRR memory-type lookup: over the state the firmware left (RAM is
 * write-back, the device window below 4 GiB is not), and over crafted
 * states that exercise range edges, overlaps and the fixed ranges.  Also
 * programming a free variable register far above RAM, and copying the
 * master state back onto the processor. */
#include "mtrr.h"

#include <asm/msr.h>
#include <asm/page.h>
#include <asm/pat.h>
#include <asm/processor.h>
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
};
KTEST_SUITE(mtrr, mtrr_cases);
