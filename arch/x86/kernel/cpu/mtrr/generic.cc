/* The processor's own MTRR registers: reading them into the master copy,
 * reprogramming one processor with caches off, and the memory-type lookup
 * over the master copy. */
#include "mtrr.h"

#include <asm/cpufeature.h>
#include <asm/msr-index.h>
#include <asm/msr.h>
#include <asm/pat.h>
#include <asm/processor-flags.h>
#include <asm/processor.h>
#include <asm/special_insns.h>
#include <asm/tlbflush.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/irqflags.h>
#include <tarel/panic.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>

#define X86_CR0_CD 0x40000000UL

/* SYSCFG bits: fixed-range read/modify bits exposed, TOM2 enabled, TOM2
 * forces write-back above 4 GiB. */
#define K8_MTRRFIXRANGE_DRAM_MODIFY (1U << 19)
#define K8_MTRR_TOM2_ENABLED (1U << 21)
#define K8_MTRR_TOM2_FORCE_WB (1U << 22)

struct fixed_range_block {
	int base_msr;
	int ranges; /* registers in the block, eight type bytes each */
};

static const struct fixed_range_block fixed_range_blocks[] = {
	{MSR_MTRRfix64K_00000, 1},
	{MSR_MTRRfix16K_80000, 2},
	{MSR_MTRRfix4K_C0000, 8},
	{},
};

extern "C" {
struct mtrr_state_type mtrr_state;
u64 mtrr_tom2;
}

#ifdef TAREL_HOSTED
/* A host test's processor has no caches to switch off. */
static inline void wbinvd_local(void)
{
}
#else
static inline void wbinvd_local(void)
{
	asm volatile("wbinvd" : : : "memory");
}
#endif

extern "C" void mtrr_wrmsr(unsigned int msr, unsigned int a, unsigned int b)
{
	if (wrmsr_safe(msr, a, b) < 0)
		pr_err("MTRR: CPU %u: Writing MSR %x to %x:%x failed\n", smp_processor_id(), msr, a, b);
}

/* On AMD family 0xF and later the fixed-range type bytes carry two extra
 * bits that firmware must hide again; clear the bit that exposes them. */
static void k8_check_syscfg_dram_mod_en(void)
{
	u32 lo, hi;

	if (!(boot_cpu_data.x86_vendor == X86_VENDOR_AMD && boot_cpu_data.x86 >= 0x0f))
		return;

	rdmsr(MSR_K8_SYSCFG, lo, hi);
	if (lo & K8_MTRRFIXRANGE_DRAM_MODIFY) {
		pr_err("[Firmware Warn]: MTRR: CPU %u: SYSCFG[MtrrFixDramModEn] not cleared by BIOS, clearing this bit\n",
		       smp_processor_id());
		lo &= ~K8_MTRRFIXRANGE_DRAM_MODIFY;
		mtrr_wrmsr(MSR_K8_SYSCFG, lo, hi);
	}
}

/* AMD: memory from 4 GiB up to TOP_MEM2 is write-back whatever the
 * variable ranges say. */
static bool amd_special_default_mtrr(void)
{
	unsigned long long syscfg;

	if (boot_cpu_data.x86_vendor != X86_VENDOR_AMD || boot_cpu_data.x86 < 0x0f)
		return false;
	if (rdmsrl_safe(MSR_K8_SYSCFG, &syscfg) < 0)
		return false;
	return (syscfg & K8_MTRR_TOM2_ENABLED) && (syscfg & K8_MTRR_TOM2_FORCE_WB);
}

static void get_mtrr_var_range(unsigned int index, struct mtrr_var_range *vr)
{
	rdmsr(MTRRphysBase_MSR(index), vr->base_lo, vr->base_hi);
	rdmsr(MTRRphysMask_MSR(index), vr->mask_lo, vr->mask_hi);
}

/* The 88 fixed type bytes, eight per register, lowest address first. */
static void get_fixed_ranges(mtrr_type *frs)
{
	const struct fixed_range_block *block;
	int n = 0;

	k8_check_syscfg_dram_mod_en();

	for (block = fixed_range_blocks; block->ranges; block++) {
		for (int i = 0; i < block->ranges; i++, n++) {
			u32 lo, hi;

			rdmsr(block->base_msr + i, lo, hi);
			for (int b = 0; b < 4; b++) {
				frs[n * 8 + b] = (mtrr_type)(lo >> (8 * b));
				frs[n * 8 + 4 + b] = (mtrr_type)(hi >> (8 * b));
			}
		}
	}
}

/* Runs of equal type in the fixed ranges, merged across registers. */
static unsigned long last_fixed_start;
static unsigned long last_fixed_end;
static mtrr_type last_fixed_type;

static void print_fixed_last(void)
{
	if (!last_fixed_end)
		return;
	pr_debug("  %05lX-%05lX %s\n", last_fixed_start, last_fixed_end - 1, mtrr_attrib_to_str(last_fixed_type));
	last_fixed_end = 0;
}

static void print_fixed(unsigned long base, unsigned long step, const mtrr_type *types)
{
	for (unsigned int i = 0; i < 8; i++, base += step) {
		if (last_fixed_end && last_fixed_end == base && last_fixed_type == types[i]) {
			last_fixed_end = base + step;
			continue;
		}
		print_fixed_last();
		last_fixed_start = base;
		last_fixed_end = base + step;
		last_fixed_type = types[i];
	}
}

static void print_mtrr_state(void)
{
	unsigned int i;
	int high_width;

	pr_debug("MTRR default type: %s\n", mtrr_attrib_to_str(mtrr_state.def_type));
	if (mtrr_state.have_fixed) {
		pr_debug("MTRR fixed ranges %sabled:\n",
			 ((mtrr_state.enabled & MTRR_STATE_MTRR_ENABLED) &&
			  (mtrr_state.enabled & MTRR_STATE_MTRR_FIXED_ENABLED)) ?
				 "en" :
				 "dis");
		print_fixed(0x00000, 0x10000, mtrr_state.fixed_ranges + 0);
		for (i = 0; i < 2; i++)
			print_fixed(0x80000 + i * 0x20000, 0x04000, mtrr_state.fixed_ranges + (i + 1) * 8);
		for (i = 0; i < 8; i++)
			print_fixed(0xC0000 + i * 0x08000, 0x01000, mtrr_state.fixed_ranges + (i + 3) * 8);
		print_fixed_last();
	}
	pr_debug("MTRR variable ranges %sabled:\n", mtrr_state.enabled & MTRR_STATE_MTRR_ENABLED ? "en" : "dis");
	/* Hexadecimal digits of the address bits above bit 31. */
	high_width = ((int)__ffs64(size_or_mask) - (32 - PAGE_SHIFT) + 3) / 4;

	for (i = 0; i < num_var_ranges; i++) {
		const struct mtrr_var_range *vr = &mtrr_state.var_ranges[i];

		if (vr->mask_lo & MTRR_PHYSMASK_V)
			pr_debug("  %u base %0*X%05X000 mask %0*X%05X000 %s\n", i, high_width, vr->base_hi,
				 vr->base_lo >> 12, high_width, vr->mask_hi, vr->mask_lo >> 12,
				 mtrr_attrib_to_str(vr->base_lo & 0xff));
		else
			pr_debug("  %u disabled\n", i);
	}
	if (mtrr_tom2)
		pr_debug("TOM2: %016llx aka %lldM\n", (unsigned long long)mtrr_tom2,
			 (long long)(mtrr_tom2 >> 20));
}

extern "C" bool get_mtrr_state(void)
{
	struct mtrr_var_range *vrs = mtrr_state.var_ranges;
	unsigned long flags;
	u32 lo, dummy;

	local_irq_save(flags);

	rdmsr(MSR_MTRRcap, lo, dummy);
	mtrr_state.have_fixed = (lo >> 8) & 1;

	for (unsigned int i = 0; i < num_var_ranges; i++)
		get_mtrr_var_range(i, &vrs[i]);
	if (mtrr_state.have_fixed)
		get_fixed_ranges(mtrr_state.fixed_ranges);

	rdmsr(MSR_MTRRdefType, lo, dummy);
	mtrr_state.def_type = lo & 0xff;
	mtrr_state.enabled = (lo & 0xc00) >> 10;

	if (amd_special_default_mtrr()) {
		u32 low, high;

		rdmsr(MSR_K8_TOP_MEM2, low, high);
		mtrr_tom2 = ((u64)high << 32 | low) & 0xffffff800000ULL;
	}

	print_mtrr_state();

	mtrr_state_set = 1;
	local_irq_restore(flags);

	return mtrr_state.enabled & MTRR_STATE_MTRR_ENABLED;
}

/*
 * Reprogramming window of one processor.  The caches are disabled and
 * flushed, global pages turned off and the TLB flushed, and the MTRRs
 * switched off (default uncached) while registers change; post_set puts
 * everything back.  Interrupts are off; set_atomicity_lock keeps the
 * saved values to one processor at a time.
 */
static DEFINE_RAW_SPINLOCK(set_atomicity_lock);
static unsigned long cr4;
static u32 deftype_lo, deftype_hi;

static void prepare_set(void)
{
	raw_spin_lock(&set_atomicity_lock);

	native_write_cr0(native_read_cr0() | X86_CR0_CD);
	wbinvd_local();

	if (boot_cpu_has(X86_FEATURE_PGE)) {
		cr4 = __read_cr4();
		__write_cr4(cr4 & ~X86_CR4_PGE);
	}
	__flush_tlb();

	rdmsr(MSR_MTRRdefType, deftype_lo, deftype_hi);
	mtrr_wrmsr(MSR_MTRRdefType, deftype_lo & ~0xcffU, deftype_hi);

	wbinvd_local();
}

static void post_set(void)
{
	__flush_tlb();

	mtrr_wrmsr(MSR_MTRRdefType, deftype_lo, deftype_hi);
	native_write_cr0(native_read_cr0() & ~X86_CR0_CD);

	if (boot_cpu_has(X86_FEATURE_PGE))
		__write_cr4(cr4);

	raw_spin_unlock(&set_atomicity_lock);
}

/* PAT is programmed in the same cache-off window as the MTRRs. */
extern "C" void mtrr_bp_pat_init(void)
{
	unsigned long flags;

	local_irq_save(flags);
	prepare_set();
	pat_init();
	post_set();
	local_irq_restore(flags);
}

static void generic_get_mtrr(unsigned int reg, unsigned long *base, unsigned long *size, mtrr_type *type)
{
	u32 mask_lo, mask_hi, base_lo, base_hi;
	u64 tmp, mask;

	preempt_disable();

	rdmsr(MTRRphysMask_MSR(reg), mask_lo, mask_hi);
	if (!(mask_lo & MTRR_PHYSMASK_V)) {
		*base = 0;
		*size = 0;
		*type = 0;
		goto out_put_cpu;
	}

	rdmsr(MTRRphysBase_MSR(reg), base_lo, base_hi);

	/* The mask in pages; the bits above the physical width are ones. */
	tmp = (u64)mask_hi << (32 - PAGE_SHIFT) | (mask_lo >> PAGE_SHIFT);
	mask = size_or_mask | tmp;

	/* A mask written for a narrower address width leaves a gap of
	 * zeros below the width; a valid mask is all ones from its highest
	 * set bit upwards. */
	if (tmp) {
		unsigned int hi = fls64(tmp);

		tmp |= ~((1ULL << (hi - 1)) - 1);
		if (tmp != mask) {
			pr_warn("mtrr: your BIOS has configured an incorrect mask, fixing it.\n");
			add_taint(TAINT_FIRMWARE_WORKAROUND, LOCKDEP_STILL_OK);
			mask = tmp;
		}
	}

	*size = -mask;
	*base = (u64)base_hi << (32 - PAGE_SHIFT) | base_lo >> PAGE_SHIFT;
	*type = base_lo & 0xff;

out_put_cpu:
	preempt_enable();
}

/* Rewrite one variable range where this processor differs from the
 * master copy; only the type, address and valid bits count. */
static bool set_mtrr_var_ranges(unsigned int index, const struct mtrr_var_range *vr)
{
	u32 hi_mask = (u32)(size_and_mask >> (32 - PAGE_SHIFT));
	bool changed = false;
	u32 lo, hi;

	rdmsr(MTRRphysBase_MSR(index), lo, hi);
	if ((vr->base_lo & 0xfffff0ffU) != (lo & 0xfffff0ffU) || (vr->base_hi & hi_mask) != (hi & hi_mask)) {
		mtrr_wrmsr(MTRRphysBase_MSR(index), vr->base_lo, vr->base_hi);
		changed = true;
	}

	rdmsr(MTRRphysMask_MSR(index), lo, hi);
	if ((vr->mask_lo & 0xfffff800U) != (lo & 0xfffff800U) || (vr->mask_hi & hi_mask) != (hi & hi_mask)) {
		mtrr_wrmsr(MTRRphysMask_MSR(index), vr->mask_lo, vr->mask_hi);
		changed = true;
	}
	return changed;
}

static bool set_fixed_ranges(const mtrr_type *frs)
{
	const struct fixed_range_block *block;
	bool changed = false;
	int n = 0;

	k8_check_syscfg_dram_mod_en();

	for (block = fixed_range_blocks; block->ranges; block++) {
		for (int i = 0; i < block->ranges; i++, n++) {
			u32 want_lo = 0, want_hi = 0, lo, hi;

			for (int b = 0; b < 4; b++) {
				want_lo |= (u32)frs[n * 8 + b] << (8 * b);
				want_hi |= (u32)frs[n * 8 + 4 + b] << (8 * b);
			}
			rdmsr(block->base_msr + i, lo, hi);
			if (lo != want_lo || hi != want_hi) {
				mtrr_wrmsr(block->base_msr + i, want_lo, want_hi);
				changed = true;
			}
		}
	}
	return changed;
}

/* Inside the window: make this processor's registers equal the master
 * copy.  The default type goes into the value post_set restores. */
static unsigned long set_mtrr_state(void)
{
	unsigned long change_mask = 0;

	for (unsigned int i = 0; i < num_var_ranges; i++)
		if (set_mtrr_var_ranges(i, &mtrr_state.var_ranges[i]))
			change_mask |= MTRR_CHANGE_MASK_VARIABLE;

	if (mtrr_state.have_fixed && set_fixed_ranges(mtrr_state.fixed_ranges))
		change_mask |= MTRR_CHANGE_MASK_FIXED;

	if ((deftype_lo & 0xff) != mtrr_state.def_type || ((deftype_lo & 0xc00) >> 10) != mtrr_state.enabled) {
		deftype_lo = (deftype_lo & ~0xcffU) | mtrr_state.def_type | ((u32)mtrr_state.enabled << 10);
		change_mask |= MTRR_CHANGE_MASK_DEFTYPE;
	}
	return change_mask;
}

static void generic_set_all(void)
{
	unsigned long mask;
	unsigned long flags;

	local_irq_save(flags);
	prepare_set();
	mask = set_mtrr_state();
	pat_init();
	post_set();
	local_irq_restore(flags);

	__atomic_fetch_or(&smp_changes_mask, mask, __ATOMIC_SEQ_CST);
}

static void generic_set_mtrr(unsigned int reg, unsigned long base, unsigned long size, mtrr_type type)
{
	struct mtrr_var_range *vr = &mtrr_state.var_ranges[reg];
	unsigned long flags;

	local_irq_save(flags);
	prepare_set();

	if (size == 0) {
		/* Clearing the valid bit frees the register. */
		mtrr_wrmsr(MTRRphysMask_MSR(reg), 0, 0);
		memset(vr, 0, sizeof(*vr));
	} else {
		vr->base_lo = (u32)(base << PAGE_SHIFT) | type;
		vr->base_hi = (u32)((base & size_and_mask) >> (32 - PAGE_SHIFT));
		vr->mask_lo = (u32)(-size << PAGE_SHIFT) | MTRR_PHYSMASK_V;
		vr->mask_hi = (u32)((-size & size_and_mask) >> (32 - PAGE_SHIFT));

		mtrr_wrmsr(MTRRphysBase_MSR(reg), vr->base_lo, vr->base_hi);
		mtrr_wrmsr(MTRRphysMask_MSR(reg), vr->mask_lo, vr->mask_hi);
	}

	post_set();
	local_irq_restore(flags);
}

/* The replaceable register when there is one, else the first free one. */
static int generic_get_free_region(unsigned long base, unsigned long size, int replace_reg)
{
	unsigned long lbase, lsize;
	mtrr_type ltype;

	if (replace_reg >= 0 && (unsigned int)replace_reg < num_var_ranges)
		return replace_reg;

	for (unsigned int i = 0; i < num_var_ranges; i++) {
		mtrr_if->get(i, &lbase, &lsize, &ltype);
		if (lsize == 0)
			return (int)i;
	}
	return -ENOSPC;
}

/* A variable range is a power-of-two size at a multiple of it: base and
 * last page agree above the size's bits, base has zeros and the last
 * page ones below.  Early Pentium Pro steppings also need 4 MiB
 * alignment and hang on writable ranges over 0x70000000-0x7003FFFF. */
static int generic_validate_add_page(unsigned long base, unsigned long size, unsigned int type)
{
	unsigned long lbase, last;

	if (boot_cpu_data.x86_vendor == X86_VENDOR_INTEL && boot_cpu_data.x86 == 6 &&
	    boot_cpu_data.x86_model == 1 && boot_cpu_data.x86_stepping <= 7) {
		if (base & ((1UL << (22 - PAGE_SHIFT)) - 1)) {
			pr_warn("mtrr: base(0x%lx000) is not 4 MiB aligned\n", base);
			return -EINVAL;
		}
		if (!(base + size < 0x70000 || base > 0x7003f) &&
		    (type == MTRR_TYPE_WRCOMB || type == MTRR_TYPE_WRBACK)) {
			pr_warn("mtrr: writable mtrr between 0x70000000 and 0x7003FFFF may hang the CPU.\n");
			return -EINVAL;
		}
	}

	last = base + size - 1;
	for (lbase = base; !(lbase & 1) && (last & 1); lbase >>= 1, last >>= 1)
		;
	if (lbase != last) {
		pr_warn("mtrr: base(0x%lx000) is not aligned on a size(0x%lx000) boundary\n", base, size);
		return -EINVAL;
	}
	return 0;
}

static int generic_have_wrcomb(void)
{
	u32 config, dummy;

	rdmsr(MSR_MTRRcap, config, dummy);
	return config & (1U << 10);
}

extern "C" const struct mtrr_ops generic_mtrr_ops = {
	.vendor = 0,
	.use_intel_if = 1,
	.set = generic_set_mtrr,
	.set_all = generic_set_all,
	.get = generic_get_mtrr,
	.get_free_region = generic_get_free_region,
	.validate_add_page = generic_validate_add_page,
	.have_wrcomb = generic_have_wrcomb,
};

/* What copying the master state corrected on some processor. */
extern "C" void mtrr_state_warn(void)
{
	unsigned long mask = smp_changes_mask;

	if (!mask)
		return;
	if (mask & MTRR_CHANGE_MASK_FIXED)
		pr_warn("mtrr: your CPUs had inconsistent fixed MTRR settings\n");
	if (mask & MTRR_CHANGE_MASK_VARIABLE)
		pr_warn("mtrr: your CPUs had inconsistent variable MTRR settings\n");
	if (mask & MTRR_CHANGE_MASK_DEFTYPE)
		pr_warn("mtrr: your CPUs had inconsistent MTRRdefType settings\n");

	pr_info("mtrr: probably your BIOS does not setup all CPUs.\n");
	pr_info("mtrr: corrected configuration.\n");
}

/*
 * Memory-type lookup over the master copy.
 */

/* Combine two types that both apply to a range.  Returns true when the
 * result is final (uncachable, or a conflict that makes it so); both
 * types then hold the result. */
static bool check_type_overlap(u8 *prev, u8 *curr)
{
	if (*prev == MTRR_TYPE_UNCACHABLE || *curr == MTRR_TYPE_UNCACHABLE) {
		*prev = MTRR_TYPE_UNCACHABLE;
		*curr = MTRR_TYPE_UNCACHABLE;
		return true;
	}

	if ((*prev == MTRR_TYPE_WRBACK && *curr == MTRR_TYPE_WRTHROUGH) ||
	    (*prev == MTRR_TYPE_WRTHROUGH && *curr == MTRR_TYPE_WRBACK)) {
		*prev = MTRR_TYPE_WRTHROUGH;
		*curr = MTRR_TYPE_WRTHROUGH;
	}

	if (*prev != *curr) {
		*prev = MTRR_TYPE_UNCACHABLE;
		*curr = MTRR_TYPE_UNCACHABLE;
		return true;
	}
	return false;
}

/* The fixed entry holding start: 64-KiB entries below 0x80000, 16-KiB
 * below 0xC0000, 4-KiB below 1 MiB. */
static u8 mtrr_type_lookup_fixed(u64 start)
{
	int idx;

	if (start < 0x80000) {
		idx = start >> 16;
	} else if (start < 0xC0000) {
		idx = 8 + ((start - 0x80000) >> 14);
	} else {
		idx = 24 + ((start - 0xC0000) >> 12);
	}
	return mtrr_state.fixed_ranges[idx];
}

/*
 * The type the variable ranges give from start.  When [start, end]
 * crosses the edge of a range, the lookup covers only [start, cut) and
 * *partial_end = cut tells the caller where to continue (*repeat).
 */
static u8 mtrr_type_lookup_variable(u64 start, u64 end, u64 *partial_end, bool *repeat, bool *uniform)
{
	u8 prev_match = MTRR_TYPE_INVALID;
	u8 curr_match;

	*repeat = false;
	*uniform = true;

	for (unsigned int i = 0; i < num_var_ranges; i++) {
		const struct mtrr_var_range *vr = &mtrr_state.var_ranges[i];
		bool start_state, end_state, inclusive;
		u64 base, mask;

		if (!(vr->mask_lo & MTRR_PHYSMASK_V))
			continue;

		base = (u64)vr->base_hi << 32 | (vr->base_lo & PAGE_MASK);
		mask = (u64)vr->mask_hi << 32 | (vr->mask_lo & PAGE_MASK);

		start_state = (start & mask) == (base & mask);
		end_state = (end & mask) == (base & mask);
		inclusive = start < base && base < end;

		if (start_state != end_state || inclusive) {
			if (start_state) {
				/* The region's end: its size from the mask, with
				 * the bits above the address width set. */
				u64 size = -(mask | (size_or_mask << PAGE_SHIFT));

				*partial_end = base + size;
			} else {
				*partial_end = base;
			}

			if (unlikely(*partial_end <= start)) {
				WARN_ON(1);
				*partial_end = start + PAGE_SIZE;
			}

			end = *partial_end - 1;
			*repeat = true;
			*uniform = false;
		}

		if ((start & mask) != (base & mask))
			continue;

		curr_match = vr->base_lo & 0xff;
		if (prev_match == MTRR_TYPE_INVALID) {
			prev_match = curr_match;
			continue;
		}

		*uniform = false;
		if (check_type_overlap(&prev_match, &curr_match))
			return curr_match;
	}

	if (prev_match != MTRR_TYPE_INVALID)
		return prev_match;
	return mtrr_state.def_type;
}

extern "C" u8 mtrr_type_lookup(u64 start, u64 end, u8 *uniform)
{
	const u64 orig_start = start;
	u64 partial_end = 0;
	bool repeat, part_uniform;
	bool is_uniform;
	u8 type, prev_type;

	*uniform = 1;

	if (!mtrr_state_set || !(mtrr_state.enabled & MTRR_STATE_MTRR_ENABLED))
		return MTRR_TYPE_INVALID;

	if (start < 0x100000 && mtrr_state.have_fixed &&
	    (mtrr_state.enabled & MTRR_STATE_MTRR_FIXED_ENABLED)) {
		*uniform = 0;
		return mtrr_type_lookup_fixed(start);
	}

	type = mtrr_type_lookup_variable(start, end, &partial_end, &repeat, &part_uniform);
	is_uniform = part_uniform;

	/* A range cut at a region's edge is looked up again from the cut;
	 * the types on either side of the cut combine as overlapping
	 * ranges do. */
	while (repeat) {
		prev_type = type;
		start = partial_end;
		is_uniform = false;

		type = mtrr_type_lookup_variable(start, end, &partial_end, &repeat, &part_uniform);
		if (check_type_overlap(&prev_type, &type))
			break;
	}

	if (mtrr_tom2 && orig_start >= (1ULL << 32) && end < mtrr_tom2)
		type = MTRR_TYPE_WRBACK;

	*uniform = is_uniform;
	return type;
}
