/* In-kernel suite of the tick on several processors (pinned -smp 4): each
 * ticks on its own local APIC timer while jiffies still advance once per
 * tick, a timer added on another processor runs there, and taking a
 * processor down moves its wheel timers and hrtimers to a live one and
 * hands the jiffies duty over. */
#include <tarel/clockchips.h>
#include <tarel/cpu.h>
#include <tarel/err.h>
#include <tarel/hrtimer.h>
#include <tarel/jiffies.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/percpu.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/smp.h>
#include <tarel/string.h>
#include <tarel/tick.h>
#include <tarel/timekeeping.h>
#include <tarel/timer.h>

#include <asm/hardirq.h>

#include "tick-internal.h"
#include "time_ktest.h"

namespace {

using time_ktest::busy_for;
using time_ktest::wait_flag;

bool enough_cpus(struct ktest_case *tc, unsigned int want)
{
	if (num_online_cpus() >= want)
		return true;
	ktest_note(tc, "needs %u processors, %u online: skipped", want, num_online_cpus());
	return false;
}

/* A thread bound to a processor, busy until told to stop. */
struct spinner {
	struct task_struct *task;
	bool stop;
};

int spin_fn(void *data)
{
	auto *s = (struct spinner *)data;

	while (!READ_ONCE(s->stop))
		cpu_relax();
	ktest_sleep_until_stopped();
	return 0;
}

bool spinner_start(struct spinner *s, unsigned int cpu)
{
	s->stop = false;
	s->task = kthread_create(spin_fn, s, "ktest_spin/%u", cpu);
	if (IS_ERR(s->task))
		return false;
	get_task_struct(s->task);
	kthread_bind(s->task, cpu);
	wake_up_process(s->task);
	return true;
}

void spinner_stop(struct spinner *s)
{
	WRITE_ONCE(s->stop, true);
	kthread_stop(s->task);
	put_task_struct(s->task);
}

/* Every online processor has its own "lapic" tick device; kept busy, each
 * takes its own timer interrupts, while jiffies advance by the ticks
 * elapsed on the clock, not once per processor. */
void every_cpu_ticks_on_its_own_lapic(struct ktest_case *tc)
{
	static struct spinner spin[NR_CPUS];
	static unsigned int before[NR_CPUS];
	unsigned int cpu;

	if (!enough_cpus(tc, 2))
		return;
	for_each_online_cpu(cpu) {
		struct clock_event_device *dev = tick_get_device((int)cpu)->evtdev;

		KTEST_ASSERT(tc, dev);
		KTEST_EXPECT(tc, !strcmp(dev->name, "lapic"));
		KTEST_EXPECT(tc, cpumask_equal(dev->cpumask, cpumask_of(cpu)));
	}
	for_each_online_cpu(cpu) {
		if (cpu != smp_processor_id())
			KTEST_ASSERT(tc, spinner_start(&spin[cpu], cpu));
		before[cpu] = per_cpu(irq_stat, cpu).apic_timer_irqs;
	}

	/* A busy host can hold a tick back across either end of the
	 * window: the best of a few windows is judged. */
	s64 elapsed = 0, advanced = 0;
	for (int attempt = 0; attempt < 3; attempt++) {
		ktime_t t0 = ktime_get();
		unsigned long j0 = jiffies;

		busy_for(NSEC_PER_SEC);
		advanced = (s64)(jiffies - j0);
		elapsed = (ktime_get() - t0) / TICK_NSEC;
		if (advanced <= elapsed + 1 && advanced >= elapsed - 1)
			break;
	}
	ktest_note(tc, "%lld ticks elapsed, jiffies advanced %lld", (long long)elapsed, (long long)advanced);
	KTEST_EXPECT(tc, advanced <= elapsed + 1 && advanced >= elapsed - 1);

	for_each_online_cpu(cpu) {
		unsigned int n = per_cpu(irq_stat, cpu).apic_timer_irqs - before[cpu];

		if (cpu != smp_processor_id())
			spinner_stop(&spin[cpu]);
		ktest_note(tc, "CPU %u: %u local timer interrupts", cpu, n);
		/* 250 a second when none is lost; the emulator loses some. */
		KTEST_EXPECT(tc, n >= 50);
	}
}

struct where {
	struct timer_list timer;
	struct hrtimer hr;
	int cpu, hr_cpu;
	char comm[TASK_COMM_LEN];
	bool done, hr_done;
};

where w;

void where_fn(struct timer_list *t)
{
	w.cpu = (int)smp_processor_id();
	memcpy(w.comm, current->comm, sizeof(w.comm));
	WRITE_ONCE(w.done, true);
}

enum hrtimer_restart where_hr_fn(struct hrtimer *t)
{
	w.hr_cpu = (int)smp_processor_id();
	WRITE_ONCE(w.hr_done, true);
	return HRTIMER_NORESTART;
}

/* add_timer_on: the timer runs on the processor named, in its expiry
 * thread. */
void add_timer_on_runs_there(struct ktest_case *tc)
{
	char want[TASK_COMM_LEN];

	if (!enough_cpus(tc, 3))
		return;
	w = where{};
	timer_setup(&w.timer, where_fn, 0);
	w.timer.expires = jiffies + 2;
	add_timer_on(&w.timer, 2);
	KTEST_EXPECT(tc, wait_flag(&w.done, 5000));
	del_timer_sync(&w.timer);
	KTEST_EXPECT_EQ(tc, w.cpu, 2);
	snprintf(want, sizeof(want), "ktimersoftd/%d", 2);
	KTEST_EXPECT(tc, !strcmp(w.comm, want));
}

void start_hr_here(void *info)
{
	hrtimer_start(&w.hr, (ktime_t)(uintptr_t)info, HRTIMER_MODE_REL_PINNED_HARD);
}

/* Taking a processor down: a wheel timer and an hrtimer queued there run
 * on a live one, and the jiffies duty it held goes to another. */
void down_moves_timers_and_duty(struct ktest_case *tc)
{
	const unsigned int victim = 3;

	if (!enough_cpus(tc, 4))
		return;
	w = where{};
	w.cpu = w.hr_cpu = -1;
	timer_setup(&w.timer, where_fn, 0);
	w.timer.expires = jiffies + HZ / 2;
	add_timer_on(&w.timer, victim);
	hrtimer_init(&w.hr, CLOCK_MONOTONIC, HRTIMER_MODE_REL_PINNED_HARD);
	w.hr.function = where_hr_fn;
	KTEST_ASSERT(tc, !smp_call_function_single((int)victim, start_hr_here,
						   (void *)(uintptr_t)(300 * NSEC_PER_MSEC), 1));

	/* The duty as the victim's, as a busy processor takes it. */
	WRITE_ONCE(tick_do_timer_cpu, (int)victim);
	int ret = cpu_down(victim);
	KTEST_EXPECT_EQ(tc, ret, 0);
	if (ret) {
		del_timer_sync(&w.timer);
		hrtimer_cancel(&w.hr);
		return;
	}
	KTEST_EXPECT(tc, !cpu_online(victim));
	KTEST_EXPECT(tc, READ_ONCE(tick_do_timer_cpu) != (int)victim);

	KTEST_EXPECT(tc, wait_flag(&w.hr_done, 5000));
	KTEST_EXPECT(tc, wait_flag(&w.done, 5000));
	del_timer_sync(&w.timer);
	hrtimer_cancel(&w.hr);
	ktest_note(tc, "wheel timer ran on CPU %d, hrtimer on CPU %d", w.cpu, w.hr_cpu);
	KTEST_EXPECT(tc, w.cpu >= 0 && w.cpu != (int)victim);
	KTEST_EXPECT(tc, w.hr_cpu >= 0 && w.hr_cpu != (int)victim);

	/* Jiffies still move (a stalled host may hold the tick back). */
	unsigned long j = jiffies;
	ktime_t until = ktime_get() + 2 * NSEC_PER_SEC;
	while (jiffies - j < 3 && ktime_get() < until)
		busy_for(TICK_NSEC);
	ktest_note(tc, "duty on CPU %d", READ_ONCE(tick_do_timer_cpu));
	KTEST_EXPECT(tc, jiffies - j >= 3);

	KTEST_EXPECT_EQ(tc, cpu_up(victim), 0);
	KTEST_EXPECT(tc, cpu_online(victim));
}

struct ktest_case tick_smp_cases[] = {
	KTEST_TIMED_CASE(every_cpu_ticks_on_its_own_lapic),
	KTEST_CASE(add_timer_on_runs_there),
	KTEST_TIMED_CASE(down_moves_timers_and_duty),
};

} // namespace

KTEST_SUITE(tick_smp, tick_smp_cases);
