/* Out-of-line CPU-mask searches. */
#include <asm/topology.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/export.h>

/* The first CPU after n (n = -1 for the first), nr_cpumask_bits if none. */
extern "C" unsigned int cpumask_next(int n, const struct cpumask *srcp)
{
	return find_next_bit(cpumask_bits(srcp), nr_cpumask_bits, n + 1);
}
EXPORT_SYMBOL(cpumask_next);

extern "C" int cpumask_next_and(int n, const struct cpumask *src1p,
				const struct cpumask *src2p)
{
	return find_next_and_bit(cpumask_bits(src1p), cpumask_bits(src2p), nr_cpumask_bits,
				 n + 1);
}
EXPORT_SYMBOL(cpumask_next_and);

/* A result at or above nr_cpu_ids means none. */
extern "C" int cpumask_any_but(const struct cpumask *mask, unsigned int cpu)
{
	unsigned int i;

	for_each_cpu(i, mask)
		if (i != cpu)
			break;
	return i;
}
EXPORT_SYMBOL(cpumask_any_but);

/* Walks every CPU of mask once, beginning at start: the first call has
 * n = start - 1 and wrap false, every later one the previous result and
 * wrap true; nr_cpumask_bits ends the walk. */
extern "C" int cpumask_next_wrap(int n, const struct cpumask *mask, int start, bool wrap)
{
	int next;

	/* A start outside 0..nr_cpumask_bits could never be reached again,
	 * and the walk would not end: such a walk starts at CPU 0. */
	if (start < 0 || start > (int)nr_cpumask_bits)
		start = nr_cpumask_bits;

	for (;;) {
		next = cpumask_next(n, mask);

		/* Wrapped back to start: the walk is complete. */
		if (wrap && n < start && next >= start)
			return nr_cpumask_bits;

		if (next < (int)nr_cpumask_bits)
			return next;

		wrap = true;
		n = -1;
	}
}
EXPORT_SYMBOL(cpumask_next_wrap);

/* The i-th online CPU (i taken modulo their number), counting the CPUs of
 * node first and the other online CPUs after them.  A node outside the
 * node range counts as no preference. */
extern "C" unsigned int cpumask_local_spread(unsigned int i, int node)
{
	unsigned int online = num_online_cpus();
	unsigned int cpu;

	/* The boot processor is always online. */
	BUG_ON(!online);
	i %= online;

	if (node < 0 || node >= MAX_NUMNODES) {
		for_each_cpu(cpu, cpu_online_mask)
			if (i-- == 0)
				return cpu;
	} else {
		/* The node's own CPUs first... */
		for_each_cpu_and(cpu, cpumask_of_node(node), cpu_online_mask)
			if (i-- == 0)
				return cpu;

		for_each_cpu(cpu, cpu_online_mask) {
			/* ...then the others. */
			if (cpumask_test_cpu(cpu, cpumask_of_node(node)))
				continue;

			if (i-- == 0)
				return cpu;
		}
	}
	/* The online count says there are enough CPUs. */
	BUG();
}
EXPORT_SYMBOL(cpumask_local_spread);

/* Row 1 + n has only bit n of its first word set; the mask of CPU c starts
 * c / BITS_PER_LONG words before row 1 + c % BITS_PER_LONG, inside the
 * all-zero rows above it, so its only set bit is bit c. */
struct cpu_bit_table {
	unsigned long rows[BITS_PER_LONG + 1][BITS_TO_LONGS(NR_CPUS)];
};

static constexpr cpu_bit_table make_cpu_bit_table()
{
	cpu_bit_table t{};

	for (unsigned int n = 0; n < BITS_PER_LONG; n++)
		t.rows[1 + n][0] = 1UL << n;
	return t;
}

static_assert(BITS_TO_LONGS(NR_CPUS) <= BITS_PER_LONG + 1, "rows above cover the offset");
static constexpr cpu_bit_table cpu_bit_bitmap = make_cpu_bit_table();

extern "C" const struct cpumask *cpumask_of(unsigned int cpu)
{
	const unsigned long *p = &cpu_bit_bitmap.rows[0][0];

	p += (1 + cpu % BITS_PER_LONG) * BITS_TO_LONGS(NR_CPUS);
	p -= cpu / BITS_PER_LONG;
	return (const struct cpumask *)p;
}
