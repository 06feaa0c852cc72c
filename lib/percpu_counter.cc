/* Per-CPU counters.
 *
 * The common add touches only this CPU's delta, with no lock and no
 * atomic instruction; a delta that reaches the batch is folded into count
 * under the raw lock with interrupts off.  Every live counter is on
 * percpu_counters so that a dead CPU's deltas can be folded; the list lock
 * is taken before any counter's lock. */
#include <tarel/bug.h>
#include <tarel/cpuhotplug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/percpu.h>
#include <tarel/percpu_counter.h>
#include <tarel/preempt.h>
#include <tarel/spinlock.h>

static LIST_HEAD(percpu_counters);
static DEFINE_SPINLOCK(percpu_counters_lock);

int percpu_counter_batch __read_mostly = 32;
EXPORT_SYMBOL(percpu_counter_batch);

extern "C" {

void percpu_counter_set(struct percpu_counter *fbc, s64 amount)
{
	int cpu;
	scoped_guard<raw_spinlock_t, irqsave> g(&fbc->lock);

	for_each_possible_cpu (cpu)
		*per_cpu_ptr(fbc->counters, cpu) = 0;
	fbc->count = amount;
}
EXPORT_SYMBOL(percpu_counter_set);

/* Subtracting the delta read before, instead of setting it to 0, keeps an
 * update that an interrupt made in between. */
void percpu_counter_add_batch(struct percpu_counter *fbc, s64 amount, s32 batch)
{
	preempt_disable();
	s64 count = this_cpu_read(*fbc->counters) + amount;
	if (count >= batch || count <= -batch) {
		scoped_guard<raw_spinlock_t, irqsave> g(&fbc->lock);

		fbc->count += count;
		this_cpu_sub(*fbc->counters, (s32)(count - amount));
	} else {
		this_cpu_add(*fbc->counters, (s32)amount);
	}
	preempt_enable();
}
EXPORT_SYMBOL(percpu_counter_add_batch);

/* Exact with respect to folds; may miss concurrent unfolded updates. */
s64 __percpu_counter_sum(struct percpu_counter *fbc)
{
	int cpu;
	scoped_guard<raw_spinlock_t, irqsave> g(&fbc->lock);
	s64 ret = fbc->count;

	for_each_online_cpu (cpu)
		ret += *per_cpu_ptr(fbc->counters, cpu);
	return ret;
}
EXPORT_SYMBOL(__percpu_counter_sum);

int __percpu_counter_init(struct percpu_counter *fbc, s64 amount, gfp_t gfp,
			  struct lock_class_key *key)
{
	raw_spin_lock_init(&fbc->lock);
	fbc->count = amount;
	fbc->counters = alloc_percpu_gfp(s32, gfp);
	if (!fbc->counters)
		return -ENOMEM;

	INIT_LIST_HEAD(&fbc->list);
	scoped_guard<spinlock_t> g(&percpu_counters_lock);
	list_add(&fbc->list, &percpu_counters);
	return 0;
}
EXPORT_SYMBOL(__percpu_counter_init);

void percpu_counter_destroy(struct percpu_counter *fbc)
{
	if (!fbc->counters)
		return;
	{
		scoped_guard<spinlock_t> g(&percpu_counters_lock);
		list_del(&fbc->list);
	}
	free_percpu(fbc->counters);
	fbc->counters = nullptr;
}
EXPORT_SYMBOL(percpu_counter_destroy);

/* Decides from count alone when it is further from rhs than all deltas
 * together can be; otherwise sums exactly. */
int __percpu_counter_compare(struct percpu_counter *fbc, s64 rhs, s32 batch)
{
	s64 count = percpu_counter_read(fbc);
	u64 diff = count > rhs ? (u64)count - (u64)rhs : (u64)rhs - (u64)count;

	if (diff > (u32)((u32)batch * num_online_cpus()))
		return count > rhs ? 1 : -1;

	count = percpu_counter_sum(fbc);
	if (count > rhs)
		return 1;
	if (count < rhs)
		return -1;
	return 0;
}
EXPORT_SYMBOL(__percpu_counter_compare);

} /* extern "C" */

static int compute_batch_value(unsigned int cpu)
{
	int nr = num_online_cpus();

	percpu_counter_batch = max(32, nr * 2);
	return 0;
}

extern "C" int percpu_counter_cpu_dead(unsigned int cpu)
{
	struct percpu_counter *fbc;

	compute_batch_value(cpu);

	scoped_guard<spinlock_t> g(&percpu_counters_lock);
	list_for_each_entry (fbc, &percpu_counters, list) {
		scoped_guard<raw_spinlock_t, irqsave> lg(&fbc->lock);
		s32 *pcount = per_cpu_ptr(fbc->counters, cpu);

		fbc->count += *pcount;
		*pcount = 0;
	}
	return 0;
}

/* The batch follows the number of processors online: computed on every
 * processor coming up, and again (with the dead one's counts folded in)
 * when one has died. */
static int __init percpu_counter_startup(void)
{
	int ret;

	ret = cpuhp_setup_state(CPUHP_AP_ONLINE_DYN, "lib/percpu_cnt:online", compute_batch_value,
				nullptr);
	WARN_ON(ret < 0);
	ret = cpuhp_setup_state_nocalls(CPUHP_PERCPU_CNT_DEAD, "lib/percpu_cnt:dead", nullptr,
					percpu_counter_cpu_dead);
	WARN_ON(ret < 0);
	return 0;
}
device_initcall(percpu_counter_startup);
