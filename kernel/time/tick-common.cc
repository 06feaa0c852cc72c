/* Tick devices and the periodic tick.
 *
 * Every processor has one tick device; the one registered device that
 * suits it best (local before shared, one-shot before periodic only, then
 * by rating) delivers its tick, and the devices that lose go to the
 * broadcast layer.  Devices change only on their own processor under
 * clockevents_lock with interrupts off.  One processor, tick_do_timer_cpu,
 * advances jiffies and the timekeeper; it is read and written without a
 * lock, since the update itself is serialised by jiffies_lock and does
 * nothing when less than a period has passed. */
#include "tick-internal.h"

#include <asm/irq_regs.h>
#include <asm/ptrace.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/interrupt.h>
#include <tarel/jiffies.h>
#include <tarel/module.h>
#include <tarel/nmi.h>
#include <tarel/seqlock.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/start_kernel.h>
#include <tarel/tick.h>
#include <tarel/timekeeping.h>
#include <tarel/timer.h>

/* The profiler's kind for tick samples. */
static constexpr int CPU_PROFILING = 1;

DEFINE_PER_CPU(struct tick_device, tick_cpu_device);

extern "C" {
/* When the next periodic tick is due (advanced by the duty owner). */
ktime_t tick_next_period;
/* One tick: 4,000,000 ns at 250 Hz, set with the first device. */
ktime_t tick_period;
int tick_do_timer_cpu = TICK_DO_TIMER_BOOT;
}

/* Suspend-to-idle: how many processors froze their tick. */
static DEFINE_RAW_SPINLOCK(tick_freeze_lock);
static unsigned int tick_freeze_depth;

extern "C" struct tick_device *tick_get_device(int cpu)
{
	return &per_cpu(tick_cpu_device, cpu);
}

/* Whether this processor can run its tick in one-shot mode: its device
 * can, and either keeps running in deep idle or the broadcast device can
 * wake it in one-shot mode. */
extern "C" int tick_is_oneshot_available(void)
{
	struct clock_event_device *dev = __this_cpu_read(tick_cpu_device.evtdev);

	if (!dev || !(dev->features & CLOCK_EVT_FEAT_ONESHOT))
		return 0;
	if (!(dev->features & CLOCK_EVT_FEAT_C3STOP))
		return 1;
	return tick_broadcast_oneshot_available();
}

/* One periodic tick: the duty owner advances jiffies and the timekeeper,
 * every processor accounts it. */
static void tick_periodic(int cpu)
{
	struct pt_regs *regs;

	if (tick_do_timer_cpu == cpu) {
		raw_spin_lock(&jiffies_lock);
		write_seqcount_begin(&jiffies_seq);
		tick_next_period = tick_next_period + tick_period;
		do_timer(1);
		write_seqcount_end(&jiffies_seq);
		raw_spin_unlock(&jiffies_lock);
		update_wall_time();
	}

	regs = get_irq_regs();
	update_process_times(regs ? user_mode(regs) : 0);
	profile_tick(CPU_PROFILING);
}

/* The periodic handler, also emulating the period on a device in one-shot
 * state. */
extern "C" void tick_handle_periodic(struct clock_event_device *dev)
{
	int cpu = (int)smp_processor_id();
	ktime_t next = dev->next_event;

	tick_periodic(cpu);

	/* A switch to one-shot mode happened meanwhile. */
	if (dev->event_handler != tick_handle_periodic)
		return;
	if (!clockevent_state_oneshot(dev))
		return;

	for (;;) {
		next = next + tick_period;
		if (!clockevents_program_event(dev, next, false))
			return;
		/* The time has passed: with a clocksource good enough for
		 * high resolution the lost tick is caught up; otherwise it
		 * would be counted twice against the clocksource. */
		if (timekeeping_valid_for_hres())
			tick_periodic(cpu);
	}
}

/* Starts the periodic tick on dev: by its own periodic mode, or emulated
 * in one-shot state from the next period on. */
extern "C" void tick_setup_periodic(struct clock_event_device *dev, int broadcast)
{
	tick_set_periodic_handler(dev, broadcast);

	if (!tick_device_is_functional(dev))
		return;

	if ((dev->features & CLOCK_EVT_FEAT_PERIODIC) && !tick_broadcast_oneshot_active()) {
		clockevents_switch_state(dev, CLOCK_EVT_STATE_PERIODIC);
	} else {
		unsigned int seq;
		ktime_t next;

		do {
			seq = read_seqcount_begin(&jiffies_seq);
			next = tick_next_period;
		} while (read_seqcount_retry(&jiffies_seq, seq));

		clockevents_switch_state(dev, CLOCK_EVT_STATE_ONESHOT);
		for (;;) {
			if (!clockevents_program_event(dev, next, false))
				return;
			next = next + tick_period;
		}
	}
}

/* Installs newdev as td's device on cpu; the first device of all takes the
 * jiffies duty. */
static void tick_setup_device(struct tick_device *td, struct clock_event_device *newdev, int cpu,
			      const struct cpumask *cpumask)
{
	void (*handler)(struct clock_event_device *) = nullptr;
	ktime_t next_event = 0;

	if (!td->evtdev) {
		if (tick_do_timer_cpu == TICK_DO_TIMER_BOOT) {
			tick_do_timer_cpu = cpu;
			tick_next_period = ktime_get();
			tick_period = NSEC_PER_SEC / HZ;
		}
		td->mode = TICKDEV_MODE_PERIODIC;
	} else {
		handler = td->evtdev->event_handler;
		next_event = td->evtdev->next_event;
		td->evtdev->event_handler = clockevents_handle_noop;
	}

	td->evtdev = newdev;

	/* A shared device interrupts the processor it ticks for. */
	if (!cpumask_equal(newdev->cpumask, cpumask) && newdev->irq >= 0)
		(void)__irq_set_affinity((unsigned int)newdev->irq, cpumask, false);

	/* The broadcast device delivers this processor's tick. */
	if (tick_device_uses_broadcast(newdev, cpu))
		return;

	if (td->mode == TICKDEV_MODE_PERIODIC)
		tick_setup_periodic(newdev, 0);
	else
		tick_setup_oneshot(newdev, handler, next_event);
}

/* Whether newdev can serve cpu: a device of its own always, a shared one
 * only if its interrupt can be moved here and never in place of a device
 * of its own. */
static bool tick_check_percpu(struct clock_event_device *curdev, struct clock_event_device *newdev, int cpu)
{
	if (!cpumask_test_cpu(cpu, newdev->cpumask))
		return false;
	if (cpumask_equal(newdev->cpumask, cpumask_of(cpu)))
		return true;
	if (newdev->irq >= 0 && !irq_can_set_affinity((unsigned int)newdev->irq))
		return false;
	if (curdev && cpumask_equal(curdev->cpumask, cpumask_of(cpu)))
		return false;
	return true;
}

static bool tick_check_preferred(struct clock_event_device *curdev, struct clock_event_device *newdev)
{
	/* A periodic-only device never replaces one-shot operation. */
	if (!(newdev->features & CLOCK_EVT_FEAT_ONESHOT)) {
		if (curdev && (curdev->features & CLOCK_EVT_FEAT_ONESHOT))
			return false;
		if (tick_oneshot_mode_active())
			return false;
	}
	/* A better rating, or a mask of its own (a local device for a
	 * shared one), wins. */
	return !curdev || newdev->rating > curdev->rating || !cpumask_equal(curdev->cpumask, newdev->cpumask);
}

extern "C" bool tick_check_replacement(struct clock_event_device *curdev, struct clock_event_device *newdev)
{
	if (!tick_check_percpu(curdev, newdev, (int)smp_processor_id()))
		return false;
	return tick_check_preferred(curdev, newdev);
}

/* A device registered or handed back: this processor's tick device if it
 * suits better, else perhaps the broadcast device.  Under clockevents_lock. */
extern "C" void tick_check_new_device(struct clock_event_device *newdev)
{
	int cpu = (int)smp_processor_id();
	struct tick_device *td = &per_cpu(tick_cpu_device, cpu);
	struct clock_event_device *curdev = td->evtdev;

	if (!tick_check_percpu(curdev, newdev, cpu) || !tick_check_preferred(curdev, newdev)) {
		tick_install_broadcast_device(newdev);
		return;
	}

	if (!try_module_get(newdev->owner))
		return;

	/* The broadcast device serving as this processor's tick is kept as
	 * broadcast device, not handed back. */
	if (tick_is_broadcast_device(curdev)) {
		clockevents_shutdown(curdev);
		curdev = nullptr;
	}
	clockevents_exchange_device(curdev, newdev);
	tick_setup_device(td, newdev, cpu, cpumask_of(cpu));
	if (newdev->features & CLOCK_EVT_FEAT_ONESHOT)
		tick_oneshot_notify();
}

/* The unbind path's exchange, under clockevents_lock on this processor. */
extern "C" void tick_install_replacement(struct clock_event_device *newdev)
{
	struct tick_device *td = this_cpu_ptr(&tick_cpu_device);
	int cpu = (int)smp_processor_id();

	clockevents_exchange_device(td->evtdev, newdev);
	tick_setup_device(td, newdev, cpu, cpumask_of(cpu));
	if (newdev->features & CLOCK_EVT_FEAT_ONESHOT)
		tick_oneshot_notify();
}

/* Idle drivers: a device that keeps running in deep idle needs nothing. */
extern "C" int tick_broadcast_oneshot_control(enum tick_broadcast_state state)
{
	struct tick_device *td = this_cpu_ptr(&tick_cpu_device);

	if (!td->evtdev || !(td->evtdev->features & CLOCK_EVT_FEAT_C3STOP))
		return 0;
	return __tick_broadcast_oneshot_control(state);
}

/* ---- Processor removal ---- */

/* On the processor going offline: the duty passes to the first online
 * processor, or to nobody. */
extern "C" void tick_handover_do_timer(void)
{
	if (tick_do_timer_cpu == (int)smp_processor_id()) {
		unsigned int cpu = cpumask_first(cpu_online_mask);

		tick_do_timer_cpu = cpu < nr_cpu_ids ? (int)cpu : TICK_DO_TIMER_NONE;
	}
}

/* After cpu died, under clockevents_lock: its device is handed back
 * without touching the hardware of a dead processor. */
extern "C" void tick_shutdown(unsigned int cpu)
{
	struct tick_device *td = &per_cpu(tick_cpu_device, cpu);
	struct clock_event_device *dev = td->evtdev;

	td->mode = TICKDEV_MODE_PERIODIC;
	if (dev) {
		dev->state_use_accessors = CLOCK_EVT_STATE_DETACHED;
		clockevents_exchange_device(dev, nullptr);
		dev->event_handler = clockevents_handle_noop;
		td->evtdev = nullptr;
	}
}

/* ---- Suspend and resume ---- */

extern "C" void tick_suspend_local(void)
{
	struct tick_device *td = this_cpu_ptr(&tick_cpu_device);

	if (td->evtdev)
		clockevents_shutdown(td->evtdev);
}

extern "C" void tick_resume_local(void)
{
	struct tick_device *td = this_cpu_ptr(&tick_cpu_device);
	bool broadcast = tick_resume_check_broadcast();

	if (!td->evtdev)
		return;
	clockevents_tick_resume(td->evtdev);
	if (!broadcast) {
		if (td->mode == TICKDEV_MODE_PERIODIC)
			tick_setup_periodic(td->evtdev, 0);
		else
			tick_resume_oneshot();
	}
}

extern "C" void tick_suspend(void)
{
	tick_suspend_local();
	tick_suspend_broadcast();
}

extern "C" void tick_resume(void)
{
	tick_resume_broadcast();
	tick_resume_local();
}

/* Suspend-to-idle, on each processor: the last one to freeze suspends
 * time keeping, the others only their local tick. */
extern "C" void tick_freeze(void)
{
	raw_spin_lock(&tick_freeze_lock);

	tick_freeze_depth++;
	if (tick_freeze_depth == num_online_cpus()) {
		system_state = SYSTEM_SUSPEND;
		timekeeping_suspend();
	} else {
		tick_suspend_local();
	}

	raw_spin_unlock(&tick_freeze_lock);
}

/* The first processor to thaw resumes time keeping. */
extern "C" void tick_unfreeze(void)
{
	raw_spin_lock(&tick_freeze_lock);

	if (tick_freeze_depth == num_online_cpus()) {
		timekeeping_resume();
		system_state = SYSTEM_RUNNING;
	} else {
		touch_softlockup_watchdog();
		tick_resume_local();
	}
	tick_freeze_depth--;

	raw_spin_unlock(&tick_freeze_lock);
}

extern "C" void tick_init(void)
{
	tick_broadcast_init();
}

/* For tests: no processor has a tick device, nobody the duty. */
void tick_reset_for_test(void)
{
	int cpu;

	for_each_possible_cpu(cpu) {
		per_cpu(tick_cpu_device, cpu).evtdev = nullptr;
		per_cpu(tick_cpu_device, cpu).mode = TICKDEV_MODE_PERIODIC;
	}
	tick_do_timer_cpu = TICK_DO_TIMER_BOOT;
	tick_next_period = 0;
	tick_period = 0;
}
