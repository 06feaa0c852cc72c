/* In-kernel suite of cross-CPU calls: a call to this processor runs here
 * at once with interrupts off, calls to the others run there, also with
 * interrupts off; a call to a processor that is not online fails and
 * leaves the sender's record free.  Booted also with possible_cpus=4,
 * where processors 1-3 are possible but never online, and on two and
 * four processors. */
#include <tarel/atomic.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/preempt.h>
#include <tarel/smp.h>

struct ran_here {
	atomic_t count;
	int cpu;
	/* Calls that found interrupts on. */
	atomic_t irqs_on;
};

static void note_here(void *info)
{
	struct ran_here *r = (struct ran_here *)info;

	atomic_inc(&r->count);
	WRITE_ONCE(r->cpu, (int)smp_processor_id());
	if (!irqs_disabled())
		atomic_inc(&r->irqs_on);
}

/* A processor that may be named but is not online: a possible one that is
 * not up, else one past the last possible. */
static unsigned int offline_cpu(void)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		if (!cpu_online(cpu))
			return cpu;
	}
	return NR_CPUS;
}

static void mask_of_this_cpu_runs_here(struct ktest_case *tc)
{
	struct ran_here r = {};
	int me = get_cpu();
	unsigned int next = (unsigned int)me + 1;
	int there;

	on_each_cpu_mask(cpumask_of(me), note_here, &r, true);
	put_cpu();
	KTEST_EXPECT_EQ(tc, atomic_read(&r.count), 1);
	KTEST_EXPECT_EQ(tc, r.cpu, me);
	KTEST_EXPECT_EQ(tc, atomic_read(&r.irqs_on), 0);
	KTEST_EXPECT(tc, !irqs_disabled());

	/* A mask of only the next processor: it runs there if that one is
	 * online, nowhere if not. */
	there = next < nr_cpu_ids && cpu_online(next);
	atomic_set(&r.count, 0);
	on_each_cpu_mask(cpumask_of(next), note_here, &r, true);
	KTEST_EXPECT_EQ(tc, atomic_read(&r.count), there);
	if (there)
		KTEST_EXPECT_EQ(tc, r.cpu, (int)next);
	KTEST_EXPECT_EQ(tc, atomic_read(&r.irqs_on), 0);
}

static void single_call_to_self(struct ktest_case *tc)
{
	for (int wait = 0; wait <= 1; wait++) {
		struct ran_here r = {};

		KTEST_EXPECT_EQ(tc, smp_call_function_single(smp_processor_id(), note_here, &r, wait), 0);
		KTEST_EXPECT_EQ(tc, atomic_read(&r.count), 1);
		KTEST_EXPECT_EQ(tc, atomic_read(&r.irqs_on), 0);
	}
}

static void offline_target_leaves_record_free(struct ktest_case *tc)
{
	struct ran_here r = {};
	unsigned int off = offline_cpu();

	ktest_note(tc, "%u possible, %u online", num_possible_cpus(), num_online_cpus());
	KTEST_ASSERT(tc, off >= nr_cpu_ids || !cpu_online(off));
	/* Without waiting the sender's own record is used: a second call
	 * would spin forever if the first left it locked. */
	KTEST_EXPECT_EQ(tc, smp_call_function_single((int)off, note_here, &r, 0), -ENXIO);
	KTEST_EXPECT_EQ(tc, smp_call_function_single((int)off, note_here, &r, 0), -ENXIO);
	KTEST_EXPECT_EQ(tc, smp_call_function_single((int)off, note_here, &r, 1), -ENXIO);
	KTEST_EXPECT_EQ(tc, smp_call_function_single(NR_CPUS, note_here, &r, 0), -ENXIO);
	KTEST_EXPECT_EQ(tc, atomic_read(&r.count), 0);
	/* And this processor is still served. */
	KTEST_EXPECT_EQ(tc, smp_call_function_single(smp_processor_id(), note_here, &r, 0), 0);
	KTEST_EXPECT_EQ(tc, atomic_read(&r.count), 1);
}

static void each_cpu_and_any_cpu_run_here(struct ktest_case *tc)
{
	struct ran_here r = {};
	int online = (int)num_online_cpus();

	KTEST_EXPECT_EQ(tc, on_each_cpu(note_here, &r, 1), 0);
	KTEST_EXPECT_EQ(tc, atomic_read(&r.count), online);
	KTEST_EXPECT_EQ(tc, atomic_read(&r.irqs_on), 0);

	/* Any processor of the mask: this one, since it is in it. */
	KTEST_EXPECT_EQ(tc, smp_call_function_any(cpu_possible_mask, note_here, &r, 1), 0);
	KTEST_EXPECT_EQ(tc, atomic_read(&r.count), online + 1);
	KTEST_EXPECT_EQ(tc, r.cpu, (int)smp_processor_id());
	/* Every other online processor, once each. */
	KTEST_EXPECT_EQ(tc, smp_call_function(note_here, &r, 1), 0);
	KTEST_EXPECT_EQ(tc, atomic_read(&r.count), 2 * online);
	KTEST_EXPECT_EQ(tc, atomic_read(&r.irqs_on), 0);
	kick_all_cpus_sync();
}

static struct ktest_case smp_call_cases[] = {
	KTEST_CASE(mask_of_this_cpu_runs_here),
	KTEST_CASE(single_call_to_self),
	KTEST_CASE(offline_target_leaves_record_free),
	KTEST_CASE(each_cpu_and_any_cpu_run_here),
};
KTEST_SUITE(smp_call, smp_call_cases);
