/* In-kernel suite of the per-processor pseudo-random states: after
 * start-up every possible processor's state is seeded (no zero word, no
 * two alike), a draw changes only the running processor's state, and the
 * processor's random instruction is used exactly when it has one. */
#include <asm/archrandom.h>
#include <tarel/cpumask.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/percpu.h>
#include <tarel/prandom.h>
#include <tarel/preempt.h>
#include <tarel/string.h>

static void every_state_is_seeded_and_distinct(struct ktest_case *tc)
{
	int i, j;

	KTEST_EXPECT(tc, num_possible_cpus() >= 1);
	for_each_possible_cpu (i) {
		struct siprand_state *s = per_cpu_ptr(&net_rand_state, i);

		KTEST_EXPECT(tc, s->v0 && s->v1 && s->v2 && s->v3);
		for_each_possible_cpu (j)
			if (j < i)
				KTEST_EXPECT(tc, memcmp(s, per_cpu_ptr(&net_rand_state, j), sizeof(*s)));
	}
	ktest_note(tc, "%u possible CPUs", num_possible_cpus());
}

static void a_draw_changes_only_this_cpus_state(struct ktest_case *tc)
{
	static struct siprand_state before[NR_CPUS];
	int i, me;

	preempt_disable();
	me = smp_processor_id();
	for_each_possible_cpu (i)
		before[i] = *per_cpu_ptr(&net_rand_state, i);
	prandom_u32();
	for_each_possible_cpu (i) {
		bool same = !memcmp(&before[i], per_cpu_ptr(&net_rand_state, i), sizeof(before[i]));

		KTEST_EXPECT(tc, same == (i != me));
	}
	preempt_enable();
}

/* The instruction is there exactly when CPUID says so (leaf 1, ECX bit
 * 30); the boot tests pin a model without it and one with it. */
static void hardware_random_follows_the_processor(struct ktest_case *tc)
{
	unsigned int eax = 1, ebx, ecx, edx;
	unsigned long v = 0, w = 0;

	__asm__ __volatile__("cpuid" : "+a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx));
	bool has = ecx & (1U << 30);
	bool got = arch_get_random_long(&v);

	KTEST_EXPECT_EQ(tc, got, has);
	if (got) {
		KTEST_EXPECT(tc, arch_get_random_long(&w));
		KTEST_EXPECT(tc, v != w);
	}
	ktest_note(tc, "arch_get_random_long: %s", got ? "true" : "false");
}

static struct ktest_case prandom_cases[] = {
	KTEST_CASE(every_state_is_seeded_and_distinct),
	KTEST_CASE(a_draw_changes_only_this_cpus_state),
	KTEST_CASE(hardware_random_follows_the_processor),
};
KTEST_SUITE(prandom, prandom_cases);
