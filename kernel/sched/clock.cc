/* The scheduler clock: nanoseconds since boot, per processor.
 *
 * It is built on the raw processor clock, sched_clock.  While that clock
 * is known to be synchronised across processors (stable), the scheduler
 * clock is the raw clock plus one global offset.  Otherwise each
 * processor keeps a filtered clock, anchored to global time at every
 * tick, that never runs backwards and never more than one tick past its
 * anchor.  The offsets are chosen so that neither transition (start-up to
 * stable, stable to unstable) makes the clock jump.
 *
 * Every update of a processor's clock is a compare-and-exchange loop:
 * another processor's remote read may move it forward at any time. */
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/jump_label.h>
#include <tarel/percpu-defs.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/sched/clock.h>
#include <tarel/smp.h>
#include <tarel/timekeeping.h>
#include <tarel/workqueue.h>

/* One tick at 250 Hz. */
#define TICK_NSEC 4000000ULL

static DEFINE_PER_CPU(struct sched_clock_data, sched_clock_data);

extern "C" {
/* Added to the raw clock while stable. */
u64 __sched_clock_offset;
/* Added to the anchors' global time while unstable. */
u64 __gtod_offset;
/* Cleared by the first report that the raw clock is unreliable, even
 * before late start-up. */
int __sched_clock_stable_early = 1;
}

static DEFINE_STATIC_KEY_FALSE(__sched_clock_stable);
/* 0 before sched_clock_init, 1 after it, 2 after late start-up. */
static DEFINE_STATIC_KEY_FALSE(sched_clock_running);

static inline struct sched_clock_data *this_scd(void)
{
	return this_cpu_ptr(&sched_clock_data);
}

static inline struct sched_clock_data *cpu_sdc(int cpu)
{
	return &per_cpu(sched_clock_data, cpu);
}

extern "C" bool sched_clock_stable(void)
{
	return static_branch_likely(&__sched_clock_stable);
}

/* Anchors this processor: global time and the raw clock, now. */
static void sched_clock_anchor(struct sched_clock_data *scd)
{
	scd->tick_gtod = (u64)ktime_get();
	scd->tick_raw = sched_clock();
}

extern "C" void __sched_clock_gtod_offset(void)
{
	struct sched_clock_data *scd = this_scd();

	sched_clock_anchor(scd);
	__gtod_offset = (scd->tick_raw + __sched_clock_offset) - scd->tick_gtod;
}

/* Compare by signed difference, so that wrap-around is harmless. */
static inline u64 wrap_min(u64 x, u64 y)
{
	return (s64)(x - y) < 0 ? x : y;
}

static inline u64 wrap_max(u64 x, u64 y)
{
	return (s64)(x - y) > 0 ? x : y;
}

/* This processor's filtered clock: the anchor plus the raw time since,
 * never below the last value returned and never more than a tick past the
 * anchor. */
extern "C" u64 sched_clock_local(struct sched_clock_data *scd)
{
	u64 now, clock, old_clock, min_clock, max_clock, gtod;
	s64 delta;

again:
	now = sched_clock();
	delta = (s64)(now - scd->tick_raw);
	if (unlikely(delta < 0))
		delta = 0;

	old_clock = __atomic_load_n(&scd->clock, __ATOMIC_RELAXED);
	gtod = scd->tick_gtod + __gtod_offset;
	clock = gtod + (u64)delta;
	min_clock = wrap_max(gtod, old_clock);
	max_clock = wrap_max(old_clock, gtod + TICK_NSEC);

	clock = wrap_max(clock, min_clock);
	clock = wrap_min(clock, max_clock);

	if (!__atomic_compare_exchange_n(&scd->clock, &old_clock, clock, false, __ATOMIC_SEQ_CST,
					 __ATOMIC_SEQ_CST))
		goto again;
	return clock;
}

/* Reads another processor's clock from this one: the two move forward
 * together, so neither is seen to go backwards. */
extern "C" u64 sched_clock_remote(struct sched_clock_data *my_scd, struct sched_clock_data *scd)
{
	u64 this_clock, remote_clock, val, *ptr, old_val;

	this_clock = sched_clock_local(my_scd);
again:
	this_clock = __atomic_load_n(&my_scd->clock, __ATOMIC_RELAXED);
	remote_clock = __atomic_load_n(&scd->clock, __ATOMIC_RELAXED);

	if ((s64)(remote_clock - this_clock) < 0) {
		/* The remote one lags: pull it forward. */
		ptr = &scd->clock;
		old_val = remote_clock;
		val = this_clock;
	} else {
		ptr = &my_scd->clock;
		old_val = this_clock;
		val = remote_clock;
	}
	if (!__atomic_compare_exchange_n(ptr, &old_val, val, false, __ATOMIC_SEQ_CST,
					 __ATOMIC_SEQ_CST))
		goto again;
	return val;
}

extern "C" u64 sched_clock_cpu(int cpu)
{
	struct sched_clock_data *scd;
	u64 clock;

	if (sched_clock_stable())
		return sched_clock() + __sched_clock_offset;
	if (!static_branch_unlikely(&sched_clock_running))
		return sched_clock();

	preempt_disable_notrace();
	scd = cpu_sdc(cpu);
	if (cpu != smp_processor_id())
		clock = sched_clock_remote(this_scd(), scd);
	else
		clock = sched_clock_local(scd);
	preempt_enable_notrace();
	return clock;
}

extern "C" u64 local_clock(void)
{
	return sched_clock_cpu(raw_smp_processor_id());
}

extern "C" u64 running_clock(void)
{
	return local_clock();
}

/* Re-anchors this processor; the scheduler tick, interrupts off. */
extern "C" void sched_clock_tick(void)
{
	struct sched_clock_data *scd;

	if (sched_clock_stable())
		return;
	if (!static_branch_unlikely(&sched_clock_running))
		return;
	scd = this_scd();
	sched_clock_anchor(scd);
	sched_clock_local(scd);
}

/* The clock source's watchdog found the raw clock still stable: keep the
 * unstable view continuous with it. */
extern "C" void sched_clock_tick_stable(void)
{
	unsigned long flags;

	if (!sched_clock_stable())
		return;
	local_irq_save(flags);
	__sched_clock_gtod_offset();
	local_irq_restore(flags);
}

extern "C" void sched_clock_idle_sleep_event(void)
{
	sched_clock_cpu(smp_processor_id());
}

extern "C" void sched_clock_idle_wakeup_event(void)
{
	unsigned long flags;

	/* Temporary: "time keeping suspended" comes with time keeping; it
	 * never is yet. */
	if (sched_clock_stable())
		return;
	local_irq_save(flags);
	sched_clock_tick();
	local_irq_restore(flags);
}

/* Marks the clock unstable, in process context: switching a static
 * branch off may sleep. */
static void __sched_clock_work(struct work_struct *work)
{
	struct sched_clock_data *scd;
	int cpu;

	preempt_disable();
	scd = this_scd();
	sched_clock_anchor(scd);
	scd->clock = scd->tick_gtod + __gtod_offset;
	preempt_enable();

	for_each_possible_cpu(cpu)
		if (cpu_sdc(cpu) != scd)
			*cpu_sdc(cpu) = *scd;

	printk(KERN_WARNING "TSC found unstable after boot, most likely due to broken BIOS. "
			    "Use 'tsc=unstable'.\n");
	printk(KERN_INFO "sched_clock: Marking unstable (%lld, %lld)<-(%lld, %lld)\n",
	       (long long)scd->tick_gtod, (long long)__gtod_offset, (long long)scd->tick_raw,
	       (long long)__sched_clock_offset);
	static_branch_disable(&__sched_clock_stable);
}

static DECLARE_WORK(sched_clock_work, __sched_clock_work);

/* The raw clock was found unreliable.  Any context. */
extern "C" void clear_sched_clock_stable(void)
{
	__sched_clock_stable_early = 0;
	smp_mb();
	if (static_key_count(&sched_clock_running.key) == 2 && sched_clock_stable())
		queue_work(system_unbound_wq, &sched_clock_work);
}

extern "C" void __init sched_clock_init(void)
{
	unsigned long flags;

	local_irq_save(flags);
	__sched_clock_gtod_offset();
	local_irq_restore(flags);
	static_branch_inc(&sched_clock_running);
}

static void __set_sched_clock_stable(void)
{
	struct sched_clock_data *scd;
	unsigned long flags;

	local_irq_save(flags);
	scd = this_scd();
	/* Continuous with the unstable view at this moment. */
	__sched_clock_offset = (scd->tick_gtod + __gtod_offset) - scd->tick_raw;
	local_irq_restore(flags);
	printk(KERN_INFO "sched_clock: Marking stable (%lld, %lld)->(%lld, %lld)\n",
	       (long long)scd->tick_gtod, (long long)__gtod_offset, (long long)scd->tick_raw,
	       (long long)__sched_clock_offset);
	static_branch_enable(&__sched_clock_stable);
}

extern "C" int __init sched_clock_init_late(void)
{
	static_branch_inc(&sched_clock_running);
	/* Pairs with clear_sched_clock_stable: a report that ran before the
	 * count reached 2 is seen here. */
	smp_mb();
	if (__sched_clock_stable_early)
		__set_sched_clock_stable();
	return 0;
}
late_initcall(sched_clock_init_late);
