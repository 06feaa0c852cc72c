/* Rewriting the firmware's variable ranges and trimming RAM the MTRRs
 * leave uncached.  Both run once on the boot processor, before the other
 * processors start, and only with an uncachable default type. */
#include "mtrr.h"

#include <asm/bitops.h>
#include <asm/e820/api.h>
#include <asm/page.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/printk.h>
#include <tarel/range.h>
#include <tarel/string.h>

/* Pages below 1 MiB: the fixed ranges' part of memory. */
#define PFN_1M (1UL << (20 - PAGE_SHIFT))
#define PFN_4G (1ULL << (32 - PAGE_SHIFT))

#define RANGE_NUM 256

/* A working copy of one variable register, in pages. */
struct var_mtrr_range_state {
	unsigned long base_pfn;
	unsigned long size_pfn;
	mtrr_type type;
};

static struct var_mtrr_range_state __initdata range_state[RANGE_NUM];
static struct range __initdata range[RANGE_NUM];

/* Pages to KiB. */
#define PSHIFT (PAGE_SHIFT - 10)

static int __initdata enable_mtrr_cleanup;
static bool __initdata mtrr_cleanup_debug;
static int __initdata disable_mtrr_trim;
static u64 __initdata mtrr_chunk_size = 256ULL << 20;
static u64 __initdata mtrr_gran_size;
static unsigned long __initdata nr_mtrr_spare_reg = 1;

/* The search's lines, with "mtrr_cleanup_debug" only. */
#define Dprintk(fmt, ...)                                                        \
	do {                                                                     \
		if (mtrr_cleanup_debug)                                          \
			printk(KERN_DEBUG fmt, ##__VA_ARGS__);                   \
	} while (0)

static int __init enable_mtrr_cleanup_setup(char *str)
{
	enable_mtrr_cleanup = 1;
	return 0;
}
early_param("enable_mtrr_cleanup", enable_mtrr_cleanup_setup);

static int __init disable_mtrr_cleanup_setup(char *str)
{
	enable_mtrr_cleanup = 0;
	return 0;
}
early_param("disable_mtrr_cleanup", disable_mtrr_cleanup_setup);

static int __init mtrr_cleanup_debug_setup(char *str)
{
	mtrr_cleanup_debug = true;
	return 0;
}
early_param("mtrr_cleanup_debug", mtrr_cleanup_debug_setup);

static int __init parse_mtrr_chunk_size_opt(char *p)
{
	if (!p)
		return -EINVAL;
	mtrr_chunk_size = memparse(p, &p);
	return 0;
}
early_param("mtrr_chunk_size", parse_mtrr_chunk_size_opt);

static int __init parse_mtrr_gran_size_opt(char *p)
{
	if (!p)
		return -EINVAL;
	mtrr_gran_size = memparse(p, &p);
	return 0;
}
early_param("mtrr_gran_size", parse_mtrr_gran_size_opt);

static int __init parse_mtrr_spare_reg(char *arg)
{
	if (arg)
		nr_mtrr_spare_reg = simple_strtoul(arg, nullptr, 0);
	return 0;
}
early_param("mtrr_spare_reg_nr", parse_mtrr_spare_reg);

static int __init disable_mtrr_trim_setup(char *str)
{
	disable_mtrr_trim = 1;
	return 0;
}
early_param("disable_mtrr_trim", disable_mtrr_trim_setup);

/* The Intel-style register interface with an uncachable default: the
 * only layout the clean-up and the trimming understand. */
static bool intel_uc_default(void)
{
	return mtrr_if && mtrr_if->use_intel_if && mtrr_state.def_type == MTRR_TYPE_UNCACHABLE;
}

static void __init read_range_state(void)
{
	memset(range_state, 0, sizeof(range_state));
	for (unsigned int i = 0; i < num_var_ranges; i++)
		mtrr_if->get(i, &range_state[i].base_pfn, &range_state[i].size_pfn, &range_state[i].type);
}

static void __init print_ranges(const char *title, const struct range *r, int nr_range)
{
	if (!mtrr_cleanup_debug)
		return;
	Dprintk("%s", title);
	for (int i = 0; i < nr_range; i++)
		Dprintk("MTRR MAP PFN: %016llx - %016llx\n", r[i].start, r[i].end);
}

/*
 * The RAM the registers cache write-back, as sorted [start, end) page
 * ranges: the write-back registers merged, less every uncachable or
 * write-protect register and the extra range.  A variable uncachable
 * range below 1 MiB, where fixed ranges decide, only counts from 1 MiB.
 */
static int __init x86_get_mtrr_mem_range(struct range *r, int nr_range, unsigned long extra_remove_base,
					 unsigned long extra_remove_size)
{
	for (unsigned int i = 0; i < num_var_ranges; i++) {
		if (range_state[i].type != MTRR_TYPE_WRBACK)
			continue;
		const unsigned long base = range_state[i].base_pfn;
		nr_range = add_range_with_merge(r, RANGE_NUM, nr_range, base, base + range_state[i].size_pfn);
	}
	print_ranges("After WB checking\n", r, nr_range);

	for (unsigned int i = 0; i < num_var_ranges; i++) {
		const mtrr_type type = range_state[i].type;
		unsigned long base = range_state[i].base_pfn, size = range_state[i].size_pfn;

		if ((type != MTRR_TYPE_UNCACHABLE && type != MTRR_TYPE_WRPROT) || !size)
			continue;
		if (base < PFN_1M && mtrr_state.have_fixed && (mtrr_state.enabled & MTRR_STATE_MTRR_ENABLED) &&
		    (mtrr_state.enabled & MTRR_STATE_MTRR_FIXED_ENABLED)) {
			pr_warn("WARNING: BIOS bug: VAR MTRR %d contains strange UC entry under 1M, check with your system vendor!\n",
				i);
			if (base + size <= PFN_1M)
				continue;
			size -= PFN_1M - base;
			base = PFN_1M;
		}
		subtract_range(r, RANGE_NUM, base, base + size);
	}
	if (extra_remove_size)
		subtract_range(r, RANGE_NUM, extra_remove_base, extra_remove_base + extra_remove_size);
	print_ranges("After UC checking\n", r, RANGE_NUM);

	nr_range = clean_sort_range(r, RANGE_NUM);
	print_ranges("After sorting\n", r, nr_range);
	return nr_range;
}

/*
 * The clean-up: the firmware's write-back layout (often one large range
 * with uncachable holes punched in) is replaced by one that caches exactly
 * the same RAM with fewer registers, found by trying every granularity
 * (the smallest block worth a register) and chunk size (how far a block
 * may be rounded up and a hole cut back out) from 64 KiB below 4 GiB.
 * Sizes in the layout builder are in KiB.
 */

struct var_mtrr_state {
	unsigned long range_startk;
	unsigned long range_sizek;
	unsigned long chunk_sizek;
	unsigned long gran_sizek;
	unsigned int reg;
};

struct mtrr_cleanup_result {
	unsigned long gran_sizek;
	unsigned long chunk_sizek;
	unsigned long lose_cover_sizek;
	unsigned int num_reg;
	int bad;
};

/* Granularities 64 KiB .. 2 GiB, each with chunks from itself to 2 GiB. */
#define NUM_RESULT 136

static struct mtrr_cleanup_result __initdata result[NUM_RESULT];
static unsigned long __initdata min_loss_pfn[RANGE_NUM];
static int __initdata nr_range;
static unsigned long __initdata range_sums;

static unsigned long __init sum_ranges(const struct range *r, int nr)
{
	unsigned long sum = 0;

	for (int i = 0; i < nr; i++)
		sum += (unsigned long)(r[i].end - r[i].start);
	return sum;
}

/* A KiB count in the largest unit that shows it exactly. */
static unsigned long __init to_size_factor(unsigned long sizek, char *factorp)
{
	unsigned long base = sizek;
	char factor;

	if (base & ((1UL << 10) - 1)) {
		factor = 'K';
	} else if (base & ((1UL << 20) - 1)) {
		factor = 'M';
		base >>= 10;
	} else {
		factor = 'G';
		base >>= 20;
	}
	*factorp = factor;
	return base;
}

static const char *__init short_type_name(mtrr_type type)
{
	switch (type) {
	case MTRR_TYPE_UNCACHABLE:
		return "UC";
	case MTRR_TYPE_WRPROT:
		return "WP";
	case MTRR_TYPE_WRBACK:
		return "WB";
	default:
		return "Other";
	}
}

static void __init print_out_mtrr_range_state(void)
{
	for (unsigned int i = 0; i < num_var_ranges; i++) {
		char start_factor, size_factor;

		if (!range_state[i].size_pfn)
			continue;
		const unsigned long size_base = to_size_factor(range_state[i].size_pfn << PSHIFT, &size_factor);
		const unsigned long start_base = to_size_factor(range_state[i].base_pfn << PSHIFT, &start_factor);
		Dprintk("reg %d, base: %ld%cB, range: %ld%cB, type %s\n", i, start_base, start_factor, size_base,
			size_factor, short_type_name(range_state[i].type));
	}
}

static void __init save_var_mtrr(unsigned int reg, unsigned long basek, unsigned long sizek, mtrr_type type)
{
	range_state[reg].base_pfn = basek >> PSHIFT;
	range_state[reg].size_pfn = sizek >> PSHIFT;
	range_state[reg].type = type;
}

/* A span of one type as registers: each the largest power of two that
 * fits what is left and divides its start. */
static unsigned int __init range_to_mtrr(unsigned int reg, unsigned long range_startk, unsigned long range_sizek,
					 mtrr_type type)
{
	if (!range_sizek || reg >= num_var_ranges)
		return reg;

	while (range_sizek) {
		unsigned long max_align, align, sizek;

		max_align = range_startk ? __ffs(range_startk) : BITS_PER_LONG - 1;
		align = __fls(range_sizek);
		if (align > max_align)
			align = max_align;
		sizek = 1UL << align;

		if (mtrr_cleanup_debug) {
			char start_factor, size_factor;
			const unsigned long start_base = to_size_factor(range_startk, &start_factor);
			const unsigned long size_base = to_size_factor(sizek, &size_factor);

			Dprintk("Setting variable MTRR %d, base: %ld%cB, range: %ld%cB, type %s\n", reg, start_base,
				start_factor, size_base, size_factor,
				type == MTRR_TYPE_UNCACHABLE ? "UC" : (type == MTRR_TYPE_WRBACK ? "WB" : "Other"));
		}
		save_var_mtrr(reg++, range_startk, sizek, type);
		range_startk += sizek;
		range_sizek -= sizek;
		if (reg >= num_var_ranges)
			break;
	}
	return reg;
}

/*
 * Emit the pending write-back block, next to the range that follows it
 * (basek, sizek; 0 and 0 for none).  The block is first trimmed to the
 * granularity, then rounded up to whole chunks, and what that covers in
 * excess is cut back out as an uncachable hole, unless the hole would be
 * half the block.  Returns how much of the next range the rounded block
 * already covers.
 */
static unsigned long __init range_to_mtrr_with_hole(struct var_mtrr_state *state, unsigned long basek,
						    unsigned long sizek)
{
	unsigned long hole_basek, hole_sizek = 0, second_sizek = 0;
	unsigned long range0_basek, range0_sizek;
	unsigned long range_basek, range_sizek;
	const unsigned long chunk_sizek = state->chunk_sizek;
	const unsigned long gran_sizek = state->gran_sizek;

	range_basek = ALIGN(state->range_startk, gran_sizek);
	if (range_basek > basek && basek)
		return second_sizek;

	state->range_sizek -= range_basek - state->range_startk;
	range_sizek = ALIGN(state->range_sizek, gran_sizek);
	while (range_sizek > state->range_sizek) {
		range_sizek -= gran_sizek;
		if (!range_sizek)
			return 0;
	}
	state->range_sizek = range_sizek;

	range0_basek = state->range_startk;
	range0_sizek = ALIGN(state->range_sizek, chunk_sizek);

	/* Already whole chunks: no hole. */
	if (range0_sizek == state->range_sizek) {
		Dprintk("rangeX: %016lx - %016lx\n", range0_basek << 10, (range0_basek + state->range_sizek) << 10);
		state->reg = range_to_mtrr(state->reg, range0_basek, state->range_sizek, MTRR_TYPE_WRBACK);
		return 0;
	}

	/* Not past the end of the next range. */
	if (sizek) {
		while (range0_basek + range0_sizek > basek + sizek) {
			if (range0_sizek >= chunk_sizek)
				range0_sizek -= chunk_sizek;
			else
				range0_sizek = 0;
			if (!range0_sizek)
				break;
		}
	}

	for (;;) {
		range_basek = range0_basek + range0_sizek;

		/* The rounded block reaches into the next range. */
		if (range_basek > basek && range_basek <= basek + sizek)
			second_sizek = range_basek - basek;

		if (range0_sizek > state->range_sizek) {
			hole_sizek = range0_sizek - state->range_sizek - second_sizek;

			/* A hole of half the block or more is not worth it. */
			if (hole_sizek >= (range0_sizek >> 1) && range0_sizek >= chunk_sizek) {
				range0_sizek -= chunk_sizek;
				second_sizek = 0;
				hole_sizek = 0;
				continue;
			}
		}
		break;
	}

	if (range0_sizek) {
		Dprintk("range0: %016lx - %016lx\n", range0_basek << 10, (range0_basek + range0_sizek) << 10);
		state->reg = range_to_mtrr(state->reg, range0_basek, range0_sizek, MTRR_TYPE_WRBACK);
	}

	if (range0_sizek < state->range_sizek) {
		/* The rest of the block after the rounded part. */
		range_sizek = state->range_sizek - range0_sizek;
		Dprintk("range: %016lx - %016lx\n", range_basek << 10, (range_basek + range_sizek) << 10);
		state->reg = range_to_mtrr(state->reg, range_basek, range_sizek, MTRR_TYPE_WRBACK);
	}

	if (hole_sizek) {
		hole_basek = range_basek - hole_sizek - second_sizek;
		Dprintk("hole: %016lx - %016lx\n", hole_basek << 10, (hole_basek + hole_sizek) << 10);
		state->reg = range_to_mtrr(state->reg, hole_basek, hole_sizek, MTRR_TYPE_UNCACHABLE);
	}

	return second_sizek;
}

/* One covered range: it extends the pending block when it starts within
 * the first MiB or right where the block ends; otherwise the block is
 * emitted and the range becomes the new pending block. */
static void __init set_var_mtrr_range(struct var_mtrr_state *state, unsigned long base_pfn, unsigned long size_pfn)
{
	unsigned long second_sizek = 0;

	if (state->reg >= num_var_ranges)
		return;

	const unsigned long basek = base_pfn << PSHIFT;
	const unsigned long sizek = size_pfn << PSHIFT;

	if (basek <= 1024 || state->range_startk + state->range_sizek == basek) {
		state->range_sizek = basek + sizek - state->range_startk;
		return;
	}

	if (state->range_sizek != 0)
		second_sizek = range_to_mtrr_with_hole(state, basek, sizek);

	state->range_startk = basek + second_sizek;
	state->range_sizek = sizek - second_sizek;
}

/* The layout of the covered ranges for one chunk size and granularity,
 * in range_state; the number of registers it takes. */
static unsigned int __init x86_setup_var_mtrrs(const struct range *r, int nr, u64 chunk_size, u64 gran_size)
{
	struct var_mtrr_state var_state = {};
	unsigned int num_reg;

	var_state.chunk_sizek = (unsigned long)(chunk_size >> 10);
	var_state.gran_sizek = (unsigned long)(gran_size >> 10);
	memset(range_state, 0, sizeof(range_state));

	for (int i = 0; i < nr; i++)
		set_var_mtrr_range(&var_state, (unsigned long)r[i].start, (unsigned long)(r[i].end - r[i].start));

	if (var_state.range_sizek != 0)
		range_to_mtrr_with_hole(&var_state, 0, 0);

	num_reg = var_state.reg;
	while (var_state.reg < num_var_ranges) {
		save_var_mtrr(var_state.reg, 0, 0, 0);
		var_state.reg++;
	}
	return num_reg;
}

/* Build the layout of one pair and judge it against the firmware's
 * coverage: result i records its registers, how much RAM it covers
 * differently, and whether it is bad (covers more, or other ranges). */
static void __init mtrr_calc_range_state(u64 chunk_size, u64 gran_size, unsigned long x_remove_base,
					 unsigned long x_remove_size, int i)
{
	static struct range __initdata range_new[RANGE_NUM];
	const unsigned int num_reg = x86_setup_var_mtrrs(range, nr_range, chunk_size, gran_size);

	memset(range_new, 0, sizeof(range_new));
	const int nr_range_new = x86_get_mtrr_mem_range(range_new, 0, x_remove_base, x_remove_size);
	const unsigned long range_sums_new = sum_ranges(range_new, nr_range_new);

	result[i].chunk_sizek = (unsigned long)(chunk_size >> 10);
	result[i].gran_sizek = (unsigned long)(gran_size >> 10);
	result[i].num_reg = num_reg;

	if (range_sums < range_sums_new) {
		result[i].lose_cover_sizek = (range_sums_new - range_sums) << PSHIFT;
		result[i].bad = 1;
	} else {
		result[i].lose_cover_sizek = (range_sums - range_sums_new) << PSHIFT;
	}

	if (!result[i].bad && !result[i].lose_cover_sizek &&
	    (nr_range_new != nr_range || memcmp(range, range_new, sizeof(range))))
		result[i].bad = 1;

	if (!result[i].bad && range_sums - range_sums_new < min_loss_pfn[num_reg])
		min_loss_pfn[num_reg] = range_sums - range_sums_new;
}

static void __init mtrr_print_out_one_result(int i)
{
	char gran_factor, chunk_factor, lose_factor;
	const unsigned long gran_base = to_size_factor(result[i].gran_sizek, &gran_factor);
	const unsigned long chunk_base = to_size_factor(result[i].chunk_sizek, &chunk_factor);
	const unsigned long lose_base = to_size_factor(result[i].lose_cover_sizek, &lose_factor);

	pr_info("%sgran_size: %ld%c \tchunk_size: %ld%c \t", result[i].bad ? "*BAD*" : " ", gran_base, gran_factor,
		chunk_base, chunk_factor);
	pr_cont("num_reg: %d  \tlose cover RAM: %s%ld%c\n", result[i].num_reg, result[i].bad ? "-" : "", lose_base,
		lose_factor);
}

/* The first loss-free good result with the fewest registers, leaving the
 * spare registers free; -1 when there is none. */
static int __init mtrr_search_optimal_index(void)
{
	int num_reg_good = -1, index_good = -1;

	if (nr_mtrr_spare_reg >= num_var_ranges)
		nr_mtrr_spare_reg = num_var_ranges - 1;

	for (int n = (int)(num_var_ranges - nr_mtrr_spare_reg); n > 0; n--)
		if (!min_loss_pfn[n])
			num_reg_good = n;

	if (num_reg_good != -1) {
		for (int i = 0; i < NUM_RESULT; i++) {
			if (!result[i].bad && (int)result[i].num_reg == num_reg_good && !result[i].lose_cover_sizek) {
				index_good = i;
				break;
			}
		}
	}
	return index_good;
}

/* Write the layout into the master copy: base and mask from the KiB
 * values, the mask limited to the address width, with the valid bit. */
static void __init set_var_mtrr_all(unsigned int address_bits)
{
	for (unsigned int reg = 0; reg < num_var_ranges; reg++) {
		struct mtrr_var_range *vr = &mtrr_state.var_ranges[reg];
		const u64 basek = (u64)range_state[reg].base_pfn << PSHIFT;
		const u64 sizek = (u64)range_state[reg].size_pfn << PSHIFT;

		if (!sizek) {
			memset(vr, 0, sizeof(*vr));
			continue;
		}
		const u64 base = basek << 10 | range_state[reg].type;
		const u64 mask = (((1ULL << address_bits) - 1) & ~((sizek << 10) - 1)) | MTRR_PHYSMASK_V;
		vr->base_lo = (u32)base;
		vr->base_hi = (u32)(base >> 32);
		vr->mask_lo = (u32)mask;
		vr->mask_hi = (u32)(mask >> 32);
	}
}

/* Only layouts of write-back registers with uncachable ones cut out are
 * worth rewriting. */
static bool __init mtrr_need_cleanup(void)
{
	unsigned int wb = 0, uc = 0, used = 0;

	for (unsigned int i = 0; i < num_var_ranges; i++) {
		if (!range_state[i].size_pfn)
			continue;
		used++;
		wb += range_state[i].type == MTRR_TYPE_WRBACK;
		uc += range_state[i].type == MTRR_TYPE_UNCACHABLE;
	}
	return uc && wb + uc == used;
}

extern "C" int __init mtrr_cleanup(unsigned int address_bits)
{
	unsigned long x_remove_base, x_remove_size;
	u64 chunk_size, gran_size;
	int index_good, i;

	if (!intel_uc_default() || enable_mtrr_cleanup < 1)
		return 0;

	read_range_state();
	if (!mtrr_need_cleanup())
		return 0;

	Dprintk("original variable MTRRs\n");
	print_out_mtrr_range_state();

	memset(range, 0, sizeof(range));
	/* With TOM2 the processor caches [4 GiB, TOM2) write-back itself. */
	x_remove_size = 0;
	x_remove_base = (unsigned long)PFN_4G;
	if (mtrr_tom2)
		x_remove_size = (unsigned long)(mtrr_tom2 >> PAGE_SHIFT) - x_remove_base;

	/* The first MiB is the fixed ranges' and always counts as covered. */
	nr_range = add_range_with_merge(range, RANGE_NUM, 0, 0, PFN_1M);
	nr_range = x86_get_mtrr_mem_range(range, nr_range, x_remove_base, x_remove_size);

	range_sums = sum_ranges(range, nr_range);
	pr_info("total RAM covered: %ldM\n", range_sums >> (20 - PAGE_SHIFT));

	if (mtrr_chunk_size && mtrr_gran_size) {
		i = 0;
		memset(result, 0, sizeof(result));
		memset(min_loss_pfn, 0xff, sizeof(min_loss_pfn));
		mtrr_calc_range_state(mtrr_chunk_size, mtrr_gran_size, x_remove_base, x_remove_size, i);
		mtrr_print_out_one_result(i);
		if (!result[i].bad) {
			set_var_mtrr_all(address_bits);
			Dprintk("New variable MTRRs\n");
			print_out_mtrr_range_state();
			return 1;
		}
		pr_info("invalid mtrr_gran_size or mtrr_chunk_size, will find optimal one\n");
	}

	i = 0;
	memset(min_loss_pfn, 0xff, sizeof(min_loss_pfn));
	memset(result, 0, sizeof(result));
	for (gran_size = 1ULL << 16; gran_size < 1ULL << 32; gran_size <<= 1) {
		for (chunk_size = gran_size; chunk_size < 1ULL << 32; chunk_size <<= 1) {
			if (i >= NUM_RESULT)
				continue;
			mtrr_calc_range_state(chunk_size, gran_size, x_remove_base, x_remove_size, i);
			if (mtrr_cleanup_debug) {
				mtrr_print_out_one_result(i);
				pr_info("\n");
			}
			i++;
		}
	}

	index_good = mtrr_search_optimal_index();
	if (index_good != -1) {
		pr_info("Found optimal setting for mtrr clean up\n");
		i = index_good;
		mtrr_print_out_one_result(i);
		chunk_size = (u64)result[i].chunk_sizek << 10;
		gran_size = (u64)result[i].gran_sizek << 10;
		x86_setup_var_mtrrs(range, nr_range, chunk_size, gran_size);
		set_var_mtrr_all(address_bits);
		Dprintk("New variable MTRRs\n");
		print_out_mtrr_range_state();
		return 1;
	}

	for (i = 0; i < NUM_RESULT; i++)
		mtrr_print_out_one_result(i);
	pr_info("mtrr_cleanup: can not find optimal value\n");
	pr_info("please specify mtrr_gran_size/mtrr_chunk_size\n");
	return 0;
}

/* Bytes of RAM marked reserved in [start_pfn, limit_pfn). */
static u64 __init real_trim_memory(unsigned long start_pfn, unsigned long limit_pfn)
{
	const u64 trim_start = (u64)start_pfn << PAGE_SHIFT;
	const u64 trim_size = ((u64)limit_pfn << PAGE_SHIFT) - trim_start;

	return e820__range_update(trim_start, trim_size, E820_TYPE_RAM, E820_TYPE_RESERVED);
}

/*
 * RAM below end_pfn that no write-back register covers would run
 * uncached: it leaves the memory map as reserved.  Returns 1 when the map
 * changed.
 */
extern "C" int __init mtrr_trim_uncached_memory(unsigned long end_pfn)
{
	unsigned long highest_pfn = 0;
	u64 total_trim_size = 0;
	int nr, i;

	if (!mtrr_if || !mtrr_if->use_intel_if || disable_mtrr_trim)
		return 0;
	if (!intel_uc_default())
		return 0;

	read_range_state();

	for (unsigned int r = 0; r < num_var_ranges; r++) {
		if (range_state[r].type != MTRR_TYPE_WRBACK)
			continue;
		highest_pfn = max(highest_pfn, range_state[r].base_pfn + range_state[r].size_pfn);
	}
	/* Hypervisors that leave the registers empty cache everything. */
	if (!highest_pfn) {
		pr_info("CPU MTRRs all blank - virtualized system.\n");
		return 0;
	}

	/* Only a layout of write-back and uncachable registers is
	 * understood. */
	unsigned int wb = 0, uc = 0, used = 0;
	for (unsigned int r = 0; r < num_var_ranges; r++) {
		if (range_state[r].size_pfn == 0)
			continue;
		used++;
		wb += range_state[r].type == MTRR_TYPE_WRBACK;
		uc += range_state[r].type == MTRR_TYPE_UNCACHABLE;
	}
	if (!wb || wb + uc != used)
		return 0;

	memset(range, 0, sizeof(range));
	nr = 0;
	if (mtrr_tom2) {
		/* Above 4 GiB up to TOM2 the processor caches write-back by
		 * itself. */
		range[0].start = PFN_4G;
		range[0].end = mtrr_tom2 >> PAGE_SHIFT;
		nr = 1;
	}
	nr = x86_get_mtrr_mem_range(range, nr, 0, 0);
	if (!nr)
		return 0;

	if (range[0].start)
		total_trim_size += real_trim_memory(0, (unsigned long)range[0].start);
	for (i = 0; i < nr - 1; i++)
		if (range[i].end < range[i + 1].start)
			total_trim_size += real_trim_memory((unsigned long)range[i].end,
							    (unsigned long)range[i + 1].start);
	i = nr - 1;
	if (range[i].end < end_pfn)
		total_trim_size += real_trim_memory((unsigned long)range[i].end, end_pfn);

	if (!total_trim_size)
		return 0;

	pr_warn("WARNING: BIOS bug: CPU MTRRs don't cover all of memory, losing %lluMB of RAM.\n",
		(unsigned long long)(total_trim_size >> 20));
	if (!changed_by_mtrr_cleanup)
		WARN_ON(1);
	pr_info("update e820 for mtrr\n");
	e820__update_table_print();
	return 1;
}
