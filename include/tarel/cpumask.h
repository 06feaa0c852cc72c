/* Sets of processors.
 *
 * A cpumask is one bitmap of NR_CPUS (512) bits, and every operation runs
 * over that fixed width; the single-CPU and whole-mask operations here are
 * the bitmap operations on its bits.  nr_cpu_ids is one more than the
 * highest possible CPU number: a CPU number is valid below it, and a search
 * result at or above it means "no CPU".  Iteration starts at -1 and stops
 * when the result reaches nr_cpu_ids. */
#ifndef _TAREL_CPUMASK_H
#define _TAREL_CPUMASK_H

#include <tarel/bitmap.h>
#include <tarel/bitops.h>
#include <tarel/compiler.h>
#include <tarel/threads.h>
#include <tarel/types.h>

typedef struct cpumask {
	DECLARE_BITMAP(bits, NR_CPUS);
} cpumask_t;

/* Never allocated separately: allocating one cannot fail, and freeing one
 * does nothing. */
typedef struct cpumask cpumask_var_t[1];

#define nr_cpumask_bits ((unsigned int)NR_CPUS)
#define cpumask_bits(maskp) ((maskp)->bits)

extern "C" {
extern unsigned int nr_cpu_ids;

/* Kept by CPU hot-plug: possible, present, online and active CPUs. */
extern struct cpumask __cpu_possible_mask;
extern struct cpumask __cpu_online_mask;
extern struct cpumask __cpu_present_mask;
extern struct cpumask __cpu_active_mask;

unsigned int cpumask_next(int n, const struct cpumask *srcp);
/* A constant mask with only cpu set. */
const struct cpumask *cpumask_of(unsigned int cpu);
int cpumask_next_and(int n, const struct cpumask *src1p, const struct cpumask *src2p);
int cpumask_any_but(const struct cpumask *mask, unsigned int cpu);
int cpumask_next_wrap(int n, const struct cpumask *mask, int start, bool wrap);
unsigned int cpumask_local_spread(unsigned int i, int node);
}

#define cpu_possible_mask ((const struct cpumask *)&__cpu_possible_mask)
#define cpu_online_mask ((const struct cpumask *)&__cpu_online_mask)
#define cpu_present_mask ((const struct cpumask *)&__cpu_present_mask)
#define cpu_active_mask ((const struct cpumask *)&__cpu_active_mask)

static inline unsigned int cpumask_first(const struct cpumask *srcp)
{
	return find_first_bit(cpumask_bits(srcp), nr_cpumask_bits);
}

#define cpumask_any(srcp) cpumask_first(srcp)
/* The first processor in both masks, or nr_cpu_ids or more. */
#define cpumask_first_and(mask1, mask2) ((unsigned int)cpumask_next_and(-1, (mask1), (mask2)))
/* The arguments of the "%*pb" and "%*pbl" formats for a mask. */
#define cpumask_pr_args(maskp) nr_cpu_ids, cpumask_bits(maskp)
/* A processor in both masks, or nr_cpu_ids or more. */
#define cpumask_any_and(mask1, mask2) ((unsigned int)cpumask_next_and(-1, (mask1), (mask2)))

/* The bytes of a mask (512 processors: 64). */
static inline unsigned int cpumask_size(void)
{
	return BITS_TO_LONGS(NR_CPUS) * sizeof(long);
}

#define for_each_cpu(cpu, mask)                                                  \
	for ((cpu) = -1; (cpu) = cpumask_next((cpu), (mask)), (cpu) < nr_cpu_ids;)

#define for_each_cpu_and(cpu, mask1, mask2)                                      \
	for ((cpu) = -1;                                                         \
	     (cpu) = cpumask_next_and((cpu), (mask1), (mask2)), (cpu) < nr_cpu_ids;)

/* Every CPU of mask exactly once, beginning at start and wrapping. */
#define for_each_cpu_wrap(cpu, mask, start)                                      \
	for ((cpu) = cpumask_next_wrap((start) - 1, (mask), (start), false);     \
	     (cpu) < nr_cpumask_bits;                                            \
	     (cpu) = cpumask_next_wrap((cpu), (mask), (start), true))

#define for_each_possible_cpu(cpu) for_each_cpu((cpu), cpu_possible_mask)
#define for_each_online_cpu(cpu) for_each_cpu((cpu), cpu_online_mask)
#define for_each_present_cpu(cpu) for_each_cpu((cpu), cpu_present_mask)

static inline void cpumask_set_cpu(unsigned int cpu, struct cpumask *dstp)
{
	set_bit(cpu, cpumask_bits(dstp));
}

static inline void __cpumask_set_cpu(unsigned int cpu, struct cpumask *dstp)
{
	__set_bit(cpu, cpumask_bits(dstp));
}

static inline void cpumask_clear_cpu(unsigned int cpu, struct cpumask *dstp)
{
	clear_bit(cpu, cpumask_bits(dstp));
}

static inline void __cpumask_clear_cpu(unsigned int cpu, struct cpumask *dstp)
{
	__clear_bit(cpu, cpumask_bits(dstp));
}

static inline bool cpumask_test_cpu(int cpu, const struct cpumask *cpumask)
{
	return test_bit(cpu, cpumask_bits(cpumask));
}

static inline bool cpumask_test_and_set_cpu(int cpu, struct cpumask *cpumask)
{
	return test_and_set_bit(cpu, cpumask_bits(cpumask));
}

static inline bool cpumask_test_and_clear_cpu(int cpu, struct cpumask *cpumask)
{
	return test_and_clear_bit(cpu, cpumask_bits(cpumask));
}

static inline void cpumask_setall(struct cpumask *dstp)
{
	bitmap_fill(cpumask_bits(dstp), nr_cpumask_bits);
}

static inline void cpumask_clear(struct cpumask *dstp)
{
	bitmap_zero(cpumask_bits(dstp), nr_cpumask_bits);
}

static inline int cpumask_and(struct cpumask *dstp, const struct cpumask *src1p,
			      const struct cpumask *src2p)
{
	return bitmap_and(cpumask_bits(dstp), cpumask_bits(src1p), cpumask_bits(src2p),
			  nr_cpumask_bits);
}

static inline void cpumask_or(struct cpumask *dstp, const struct cpumask *src1p,
			      const struct cpumask *src2p)
{
	bitmap_or(cpumask_bits(dstp), cpumask_bits(src1p), cpumask_bits(src2p),
		  nr_cpumask_bits);
}

static inline void cpumask_xor(struct cpumask *dstp, const struct cpumask *src1p,
			       const struct cpumask *src2p)
{
	bitmap_xor(cpumask_bits(dstp), cpumask_bits(src1p), cpumask_bits(src2p),
		   nr_cpumask_bits);
}

static inline int cpumask_andnot(struct cpumask *dstp, const struct cpumask *src1p,
				 const struct cpumask *src2p)
{
	return bitmap_andnot(cpumask_bits(dstp), cpumask_bits(src1p), cpumask_bits(src2p),
			     nr_cpumask_bits);
}

static inline void cpumask_complement(struct cpumask *dstp, const struct cpumask *srcp)
{
	bitmap_complement(cpumask_bits(dstp), cpumask_bits(srcp), nr_cpumask_bits);
}

static inline bool cpumask_equal(const struct cpumask *src1p, const struct cpumask *src2p)
{
	return bitmap_equal(cpumask_bits(src1p), cpumask_bits(src2p), nr_cpumask_bits);
}

static inline bool cpumask_intersects(const struct cpumask *src1p,
				      const struct cpumask *src2p)
{
	return bitmap_intersects(cpumask_bits(src1p), cpumask_bits(src2p), nr_cpumask_bits);
}

static inline int cpumask_subset(const struct cpumask *src1p, const struct cpumask *src2p)
{
	return bitmap_subset(cpumask_bits(src1p), cpumask_bits(src2p), nr_cpumask_bits);
}

static inline bool cpumask_empty(const struct cpumask *srcp)
{
	return bitmap_empty(cpumask_bits(srcp), nr_cpumask_bits);
}

static inline bool cpumask_full(const struct cpumask *srcp)
{
	return bitmap_full(cpumask_bits(srcp), nr_cpumask_bits);
}

static inline unsigned int cpumask_weight(const struct cpumask *srcp)
{
	return bitmap_weight(cpumask_bits(srcp), nr_cpumask_bits);
}

static inline void cpumask_copy(struct cpumask *dstp, const struct cpumask *srcp)
{
	bitmap_copy(cpumask_bits(dstp), cpumask_bits(srcp), nr_cpumask_bits);
}

/* Text forms over the full width (see tarel/bitmap.h). */
[[nodiscard]] static inline int cpumask_parse(const char *buf, struct cpumask *dstp)
{
	unsigned int len = 0;

	/* Up to the first newline or the end of the string. */
	while (buf[len] && buf[len] != '\n')
		len++;
	return bitmap_parse(buf, len, cpumask_bits(dstp), nr_cpumask_bits);
}

[[nodiscard]] static inline int cpulist_parse(const char *buf, struct cpumask *dstp)
{
	return bitmap_parselist(buf, cpumask_bits(dstp), nr_cpumask_bits);
}

[[nodiscard]] static inline int cpumask_parse_user(const char __user *buf, int len,
						   struct cpumask *dstp)
{
	return bitmap_parse_user(buf, len, cpumask_bits(dstp), nr_cpumask_bits);
}

[[nodiscard]] static inline int cpumask_parselist_user(const char __user *buf, int len,
						       struct cpumask *dstp)
{
	return bitmap_parselist_user(buf, len, cpumask_bits(dstp), nr_cpumask_bits);
}

static inline int cpumap_print_to_pagebuf(bool list, char *buf, const struct cpumask *mask)
{
	return bitmap_print_to_pagebuf(list, buf, cpumask_bits(mask), nr_cpumask_bits);
}

static inline unsigned int num_online_cpus(void)
{
	return cpumask_weight(cpu_online_mask);
}
static inline unsigned int num_possible_cpus(void)
{
	return cpumask_weight(cpu_possible_mask);
}
static inline unsigned int num_present_cpus(void)
{
	return cpumask_weight(cpu_present_mask);
}

static inline bool cpu_online(unsigned int cpu)
{
	return cpumask_test_cpu(cpu, cpu_online_mask);
}
static inline bool cpu_possible(unsigned int cpu)
{
	return cpumask_test_cpu(cpu, cpu_possible_mask);
}
static inline bool cpu_present(unsigned int cpu)
{
	return cpumask_test_cpu(cpu, cpu_present_mask);
}
static inline bool cpu_active(unsigned int cpu)
{
	return cpumask_test_cpu(cpu, cpu_active_mask);
}

static inline bool alloc_cpumask_var(cpumask_var_t *mask, gfp_t flags)
{
	return true;
}
static inline bool zalloc_cpumask_var(cpumask_var_t *mask, gfp_t flags)
{
	cpumask_clear(*mask);
	return true;
}
static inline void free_cpumask_var(cpumask_var_t mask)
{
}

#endif
