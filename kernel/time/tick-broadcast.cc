/* Tick broadcast: one system-wide device that does not stop in deep idle
 * (the HPET or the PIT) wakes the processors whose own tick device does.
 * Periodically it delivers every tick to the processors in
 * tick_broadcast_mask; in one-shot mode it is programmed for the earliest
 * event of the processors in deep idle and, when that expires, sends them
 * an interrupt through their local device's broadcast function.
 *
 * tick_broadcast_lock (raw, interrupts off) guards the device, the mode and
 * all masks; the one-shot and pending masks are still changed with atomic
 * bit operations because interrupt entry and the idle loop test them
 * without the lock.  Local handlers always run after the lock is dropped.
 * Lock order: clockevents_lock, then tick_broadcast_lock. */
#include "tick-internal.h"

#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/interrupt.h>
#include <tarel/module.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/tick.h>
#include <tarel/timekeeping.h>

static struct tick_device tick_broadcast_device;
/* Processors whose tick comes from the broadcast device (periodic). */
static struct cpumask tick_broadcast_mask;
/* Processors that asked for broadcast (on or forced). */
static struct cpumask tick_broadcast_on;
/* Scratch, under the lock only. */
static struct cpumask tmpmask;
/* Processors in deep idle waiting for a one-shot wake-up. */
static struct cpumask tick_broadcast_oneshot_mask;
/* Processors the running handler is about to deliver an expired event to. */
static struct cpumask tick_broadcast_pending_mask;
/* Processors whose event had expired when they left deep idle. */
static struct cpumask tick_broadcast_force_mask;
static int tick_broadcast_forced;

static DEFINE_RAW_SPINLOCK(tick_broadcast_lock);

static void tick_broadcast_setup_oneshot(struct clock_event_device *bc);
static void tick_handle_oneshot_broadcast(struct clock_event_device *dev);
static void tick_broadcast_clear_oneshot(int cpu);
static void tick_resume_broadcast_oneshot(struct clock_event_device *bc);

extern "C" struct tick_device *tick_get_broadcast_device(void)
{
	return &tick_broadcast_device;
}

extern "C" struct cpumask *tick_get_broadcast_mask(void)
{
	return &tick_broadcast_mask;
}

static void tick_broadcast_start_periodic(struct clock_event_device *bc)
{
	if (bc)
		tick_setup_periodic(bc, 1);
}

/* A new broadcast device must keep running in deep idle, serve more than
 * one processor, do one-shot once broadcast runs so, and be strictly
 * better rated than the current one. */
static bool tick_check_broadcast_device(struct clock_event_device *curdev, struct clock_event_device *newdev)
{
	if ((newdev->features & CLOCK_EVT_FEAT_DUMMY) || (newdev->features & CLOCK_EVT_FEAT_PERCPU) ||
	    (newdev->features & CLOCK_EVT_FEAT_C3STOP))
		return false;
	if (tick_broadcast_device.mode == TICKDEV_MODE_ONESHOT && !(newdev->features & CLOCK_EVT_FEAT_ONESHOT))
		return false;
	return !curdev || newdev->rating > curdev->rating;
}

/* A device no processor took as its tick device; under clockevents_lock. */
extern "C" void tick_install_broadcast_device(struct clock_event_device *dev)
{
	struct clock_event_device *cur = tick_broadcast_device.evtdev;

	if (!tick_check_broadcast_device(cur, dev))
		return;
	if (!try_module_get(dev->owner))
		return;

	clockevents_exchange_device(cur, dev);
	if (cur)
		cur->event_handler = clockevents_handle_noop;
	tick_broadcast_device.evtdev = dev;
	if (!cpumask_empty(&tick_broadcast_mask))
		tick_broadcast_start_periodic(dev);
	/* Processors waiting for a one-shot capable broadcast device may now
	 * leave periodic mode. */
	if (dev->features & CLOCK_EVT_FEAT_ONESHOT)
		tick_clock_notify();
}

extern "C" int tick_is_broadcast_device(struct clock_event_device *dev)
{
	return dev && tick_broadcast_device.evtdev == dev;
}

extern "C" int tick_broadcast_update_freq(struct clock_event_device *dev, u32 freq)
{
	int ret = -ENODEV;

	if (tick_is_broadcast_device(dev)) {
		raw_spin_lock(&tick_broadcast_lock);
		ret = __clockevents_update_freq(dev, freq);
		raw_spin_unlock(&tick_broadcast_lock);
	}
	return ret;
}

static void err_broadcast(const struct cpumask *mask)
{
	printk_once(KERN_CRIT "Failed to broadcast timer tick. Some CPUs may be unresponsive.\n");
}

static void tick_device_setup_broadcast_func(struct clock_event_device *dev)
{
	if (!dev->broadcast) {
		pr_warn_once("%s depends on broadcast, but no broadcast function available\n", dev->name);
		dev->broadcast = err_broadcast;
	}
}

/* From tick-device set-up: 1 when the broadcast device delivers cpu's tick
 * and the local device is to be left alone. */
extern "C" int tick_device_uses_broadcast(struct clock_event_device *dev, int cpu)
{
	struct clock_event_device *bc = tick_broadcast_device.evtdev;
	unsigned long flags;
	int ret = 0;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);

	if (!tick_device_is_functional(dev)) {
		/* A placeholder: the broadcast device ticks for it. */
		dev->event_handler = tick_handle_periodic;
		tick_device_setup_broadcast_func(dev);
		cpumask_set_cpu((unsigned int)cpu, &tick_broadcast_mask);
		if (tick_broadcast_device.mode == TICKDEV_MODE_PERIODIC)
			tick_broadcast_start_periodic(bc);
		else
			tick_broadcast_setup_oneshot(bc);
		ret = 1;
	} else {
		if (!(dev->features & CLOCK_EVT_FEAT_C3STOP))
			cpumask_clear_cpu((unsigned int)cpu, &tick_broadcast_mask);
		else
			tick_device_setup_broadcast_func(dev);

		/* Only a processor that asked for broadcast keeps it. */
		if (!cpumask_test_cpu(cpu, &tick_broadcast_on))
			cpumask_clear_cpu((unsigned int)cpu, &tick_broadcast_mask);

		switch (tick_broadcast_device.mode) {
		case TICKDEV_MODE_ONESHOT:
			tick_broadcast_clear_oneshot(cpu);
			ret = 0;
			break;
		case TICKDEV_MODE_PERIODIC:
			if (cpumask_empty(&tick_broadcast_mask) && bc)
				clockevents_shutdown(bc);
			if (bc && !(bc->features & CLOCK_EVT_FEAT_HRTIMER))
				ret = cpumask_test_cpu(cpu, &tick_broadcast_mask);
			break;
		}
	}

	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
	return ret;
}

extern "C" int tick_receive_broadcast(void)
{
	struct tick_device *td = this_cpu_ptr(&tick_cpu_device);
	struct clock_event_device *evt = td->evtdev;

	if (!evt)
		return -ENODEV;
	if (!evt->event_handler)
		return -EINVAL;
	evt->event_handler(evt);
	return 0;
}

/* Sends the tick to the processors in mask; returns whether the current
 * processor's own handler must run (it is taken out of mask). */
static bool tick_do_broadcast(struct cpumask *mask)
{
	int cpu = (int)smp_processor_id();
	bool local = false;

	if (cpumask_test_cpu(cpu, mask)) {
		struct clock_event_device *bc = tick_broadcast_device.evtdev;

		cpumask_clear_cpu((unsigned int)cpu, mask);
		/* The hrtimer device runs in this processor's hrtimer
		 * interrupt, which handles the local events itself. */
		local = !(bc->features & CLOCK_EVT_FEAT_HRTIMER);
	}

	if (!cpumask_empty(mask)) {
		/* One broadcast function serves all processors. */
		struct tick_device *td = &per_cpu(tick_cpu_device, cpumask_first(mask));

		td->evtdev->broadcast(mask);
	}
	return local;
}

static bool tick_do_periodic_broadcast(void)
{
	cpumask_and(&tmpmask, cpu_online_mask, &tick_broadcast_mask);
	return tick_do_broadcast(&tmpmask);
}

static void tick_handle_periodic_broadcast(struct clock_event_device *dev)
{
	struct tick_device *td = this_cpu_ptr(&tick_cpu_device);
	bool bc_local;

	raw_spin_lock(&tick_broadcast_lock);

	/* A spurious interrupt of a device shut down meanwhile. */
	if (clockevent_state_shutdown(tick_broadcast_device.evtdev)) {
		raw_spin_unlock(&tick_broadcast_lock);
		return;
	}

	bc_local = tick_do_periodic_broadcast();

	if (clockevent_state_oneshot(dev)) {
		ktime_t next = dev->next_event + tick_period;

		clockevents_program_event(dev, next, true);
	}
	raw_spin_unlock(&tick_broadcast_lock);

	if (bc_local)
		td->evtdev->event_handler(td->evtdev);
}

extern "C" void tick_set_periodic_handler(struct clock_event_device *dev, int broadcast)
{
	dev->event_handler = broadcast ? tick_handle_periodic_broadcast : tick_handle_periodic;
}

/* Platform code switches this processor's tick to and from broadcast. */
extern "C" void tick_broadcast_control(enum tick_broadcast_mode mode)
{
	struct clock_event_device *bc, *dev;
	struct tick_device *td;
	unsigned long flags;
	bool bc_stopped;
	int cpu;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);

	td = this_cpu_ptr(&tick_cpu_device);
	dev = td->evtdev;

	/* Only a real device that stops in deep idle needs broadcast. */
	if (!dev || !(dev->features & CLOCK_EVT_FEAT_C3STOP) || !tick_device_is_functional(dev))
		goto out;

	cpu = (int)smp_processor_id();
	bc = tick_broadcast_device.evtdev;
	bc_stopped = cpumask_empty(&tick_broadcast_mask);

	switch (mode) {
	case TICK_BROADCAST_FORCE:
		tick_broadcast_forced = 1;
		fallthrough;
	case TICK_BROADCAST_ON:
		cpumask_set_cpu((unsigned int)cpu, &tick_broadcast_on);
		if (!cpumask_test_and_set_cpu(cpu, &tick_broadcast_mask)) {
			/* With an hrtimer device the local device keeps
			 * ticking: the hrtimer runs on it. */
			if (bc && !(bc->features & CLOCK_EVT_FEAT_HRTIMER) &&
			    tick_broadcast_device.mode == TICKDEV_MODE_PERIODIC)
				clockevents_shutdown(dev);
		}
		break;

	case TICK_BROADCAST_OFF:
		if (tick_broadcast_forced)
			break;
		cpumask_clear_cpu((unsigned int)cpu, &tick_broadcast_on);
		if (cpumask_test_and_clear_cpu(cpu, &tick_broadcast_mask)) {
			if (tick_broadcast_device.mode == TICKDEV_MODE_PERIODIC)
				tick_setup_periodic(dev, 0);
		}
		break;
	}

	if (bc) {
		if (cpumask_empty(&tick_broadcast_mask)) {
			if (!bc_stopped)
				clockevents_shutdown(bc);
		} else if (bc_stopped) {
			if (tick_broadcast_device.mode == TICKDEV_MODE_PERIODIC)
				tick_broadcast_start_periodic(bc);
			else
				tick_broadcast_setup_oneshot(bc);
		}
	}
out:
	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
}

/* cpu died: it no longer takes part in periodic broadcast. */
extern "C" void tick_shutdown_broadcast(unsigned int cpu)
{
	struct clock_event_device *bc;
	unsigned long flags;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);
	bc = tick_broadcast_device.evtdev;
	cpumask_clear_cpu(cpu, &tick_broadcast_mask);
	cpumask_clear_cpu(cpu, &tick_broadcast_on);
	if (tick_broadcast_device.mode == TICKDEV_MODE_PERIODIC) {
		if (bc && cpumask_empty(&tick_broadcast_mask))
			clockevents_shutdown(bc);
	}
	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
}

extern "C" void tick_suspend_broadcast(void)
{
	struct clock_event_device *bc;
	unsigned long flags;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);
	bc = tick_broadcast_device.evtdev;
	if (bc)
		clockevents_shutdown(bc);
	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
}

/* Whether this processor's tick comes from the broadcast device after
 * resume (periodic broadcast only). */
extern "C" bool tick_resume_check_broadcast(void)
{
	if (tick_broadcast_device.mode == TICKDEV_MODE_ONESHOT)
		return false;
	return cpumask_test_cpu((int)smp_processor_id(), &tick_broadcast_mask);
}

extern "C" void tick_resume_broadcast(void)
{
	struct clock_event_device *bc;
	unsigned long flags;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);
	bc = tick_broadcast_device.evtdev;
	if (bc) {
		clockevents_tick_resume(bc);
		switch (tick_broadcast_device.mode) {
		case TICKDEV_MODE_PERIODIC:
			if (!cpumask_empty(&tick_broadcast_mask))
				tick_broadcast_start_periodic(bc);
			break;
		case TICKDEV_MODE_ONESHOT:
			if (!cpumask_empty(&tick_broadcast_mask))
				tick_resume_broadcast_oneshot(bc);
			break;
		}
	}
	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
}

/* ---- One-shot broadcast ---- */

extern "C" struct cpumask *tick_get_broadcast_oneshot_mask(void)
{
	return &tick_broadcast_oneshot_mask;
}

/* The idle loop polls instead of halting while the next broadcast run
 * still has to deliver this processor's expired event. */
extern "C" int tick_check_broadcast_expired(void)
{
	return cpumask_test_cpu((int)smp_processor_id(), &tick_broadcast_force_mask);
}

/* A device that may move its interrupt is moved to the processor that
 * needs the next event. */
static void tick_broadcast_set_affinity(struct clock_event_device *bc, const struct cpumask *cpumask)
{
	if (!(bc->features & CLOCK_EVT_FEAT_DYNIRQ))
		return;
	if (cpumask_equal(bc->cpumask, cpumask))
		return;
	bc->cpumask = cpumask;
	if (bc->irq >= 0)
		(void)__irq_set_affinity((unsigned int)bc->irq, bc->cpumask, false);
}

static void tick_broadcast_set_event(struct clock_event_device *bc, int cpu, ktime_t expires)
{
	if (!clockevent_state_oneshot(bc))
		clockevents_switch_state(bc, CLOCK_EVT_STATE_ONESHOT);

	clockevents_program_event(bc, expires, true);
	tick_broadcast_set_affinity(bc, cpumask_of(cpu));
}

static void tick_resume_broadcast_oneshot(struct clock_event_device *bc)
{
	clockevents_switch_state(bc, CLOCK_EVT_STATE_ONESHOT);
}

/* Interrupt entry: a processor in deep idle whose device was shut down
 * gets it back in one-shot state. */
extern "C" void tick_check_oneshot_broadcast_this_cpu(void)
{
	if (cpumask_test_cpu((int)smp_processor_id(), &tick_broadcast_oneshot_mask)) {
		struct tick_device *td = this_cpu_ptr(&tick_cpu_device);

		if (td->mode == TICKDEV_MODE_ONESHOT)
			clockevents_switch_state(td->evtdev, CLOCK_EVT_STATE_ONESHOT);
	}
}

/* The one-shot broadcast expired: wake every processor whose event is
 * due and program the device for the earliest of the others. */
static void tick_handle_oneshot_broadcast(struct clock_event_device *dev)
{
	struct tick_device *td;
	ktime_t now, next_event;
	int cpu, next_cpu = 0;
	bool bc_local;

	raw_spin_lock(&tick_broadcast_lock);
	dev->next_event = KTIME_MAX;
	next_event = KTIME_MAX;
	cpumask_clear(&tmpmask);
	now = ktime_get();

	for_each_cpu(cpu, &tick_broadcast_oneshot_mask) {
		td = &per_cpu(tick_cpu_device, cpu);
		if (td->evtdev->next_event <= now) {
			cpumask_set_cpu((unsigned int)cpu, &tmpmask);
			/* Its exit from idle must not reprogram the local
			 * device: the interrupt delivers the event. */
			cpumask_set_cpu((unsigned int)cpu, &tick_broadcast_pending_mask);
		} else if (td->evtdev->next_event < next_event) {
			next_event = td->evtdev->next_event;
			next_cpu = cpu;
		}
	}

	/* This processor's event is delivered right here. */
	cpumask_clear_cpu(smp_processor_id(), &tick_broadcast_pending_mask);

	cpumask_or(&tmpmask, &tmpmask, &tick_broadcast_force_mask);
	cpumask_clear(&tick_broadcast_force_mask);

	if (WARN_ON_ONCE(!cpumask_subset(&tmpmask, cpu_online_mask)))
		cpumask_and(&tmpmask, &tmpmask, cpu_online_mask);

	bc_local = tick_do_broadcast(&tmpmask);

	if (next_event != KTIME_MAX)
		tick_broadcast_set_event(dev, next_cpu, next_event);

	raw_spin_unlock(&tick_broadcast_lock);

	if (bc_local) {
		td = this_cpu_ptr(&tick_cpu_device);
		td->evtdev->event_handler(td->evtdev);
	}
}

/* -EBUSY when the hrtimer device's next event is bound to cpu: that
 * processor carries the broadcast and must not sleep deeply. */
static int broadcast_needs_cpu(struct clock_event_device *bc, int cpu)
{
	if (!(bc->features & CLOCK_EVT_FEAT_HRTIMER))
		return 0;
	if (bc->next_event == KTIME_MAX)
		return 0;
	return bc->bound_on == cpu ? -EBUSY : 0;
}

static void broadcast_shutdown_local(struct clock_event_device *bc, struct clock_event_device *dev)
{
	/* The hrtimer device needs the local device running when it is
	 * bound here or the local event comes first. */
	if (bc->features & CLOCK_EVT_FEAT_HRTIMER) {
		if (broadcast_needs_cpu(bc, (int)smp_processor_id()))
			return;
		if (dev->next_event < bc->next_event)
			return;
	}
	clockevents_switch_state(dev, CLOCK_EVT_STATE_SHUTDOWN);
}

/* Deep-idle entry and exit, with interrupts off. */
extern "C" int __tick_broadcast_oneshot_control(enum tick_broadcast_state state)
{
	struct clock_event_device *bc, *dev;
	int cpu, ret = 0;
	ktime_t now;

	/* Without a broadcast device nothing wakes a deep sleeper. */
	if (!tick_broadcast_device.evtdev)
		return -EBUSY;

	dev = this_cpu_ptr(&tick_cpu_device)->evtdev;

	raw_spin_lock(&tick_broadcast_lock);
	bc = tick_broadcast_device.evtdev;
	cpu = (int)smp_processor_id();

	if (state == TICK_BROADCAST_ENTER) {
		ret = broadcast_needs_cpu(bc, cpu);
		if (ret)
			goto out;

		/* Periodic broadcast wakes it every tick anyway. */
		if (tick_broadcast_device.mode == TICKDEV_MODE_PERIODIC) {
			if (bc->features & CLOCK_EVT_FEAT_HRTIMER)
				ret = -EBUSY;
			goto out;
		}

		if (!cpumask_test_and_set_cpu(cpu, &tick_broadcast_oneshot_mask)) {
			WARN_ON_ONCE(cpumask_test_cpu(cpu, &tick_broadcast_pending_mask));

			broadcast_shutdown_local(bc, dev);

			/* Its event expired already: the next broadcast run
			 * delivers it; the idle loop polls meanwhile. */
			if (cpumask_test_cpu(cpu, &tick_broadcast_force_mask)) {
				ret = -EBUSY;
			} else if (dev->next_event < bc->next_event) {
				tick_broadcast_set_event(bc, cpu, dev->next_event);
				/* The hrtimer device bound itself here: this
				 * processor must stay awake. */
				ret = broadcast_needs_cpu(bc, cpu);
				if (ret)
					cpumask_clear_cpu((unsigned int)cpu, &tick_broadcast_oneshot_mask);
			}
		}
	} else {
		if (cpumask_test_and_clear_cpu(cpu, &tick_broadcast_oneshot_mask)) {
			clockevents_switch_state(dev, CLOCK_EVT_STATE_ONESHOT);

			/* The broadcast interrupt delivers the expired
			 * event. */
			if (cpumask_test_and_clear_cpu(cpu, &tick_broadcast_pending_mask))
				goto out;

			if (dev->next_event == KTIME_MAX)
				goto out;

			/* Woken by another interrupt after its event
			 * passed: the broadcast handler delivers it, sooner
			 * than a reprogrammed local event would. */
			now = ktime_get();
			if (dev->next_event <= now) {
				cpumask_set_cpu((unsigned int)cpu, &tick_broadcast_force_mask);
				goto out;
			}
			tick_program_event(dev->next_event, 1);
		}
	}
out:
	raw_spin_unlock(&tick_broadcast_lock);
	return ret;
}

static void tick_broadcast_clear_oneshot(int cpu)
{
	cpumask_clear_cpu((unsigned int)cpu, &tick_broadcast_oneshot_mask);
	cpumask_clear_cpu((unsigned int)cpu, &tick_broadcast_pending_mask);
}

static void tick_broadcast_init_next_event(struct cpumask *mask, ktime_t expires)
{
	struct tick_device *td;
	int cpu;

	for_each_cpu(cpu, mask) {
		td = &per_cpu(tick_cpu_device, cpu);
		if (td->evtdev)
			td->evtdev->next_event = expires;
	}
}

/* Under the lock: the broadcast device goes one-shot; processors waiting
 * for periodic broadcast now wait for one-shot wake-ups. */
static void tick_broadcast_setup_oneshot(struct clock_event_device *bc)
{
	int cpu = (int)smp_processor_id();

	if (!bc)
		return;

	if (bc->event_handler != tick_handle_oneshot_broadcast) {
		bool was_periodic = clockevent_state_periodic(bc);

		bc->event_handler = tick_handle_oneshot_broadcast;

		cpumask_copy(&tmpmask, &tick_broadcast_mask);
		cpumask_clear_cpu((unsigned int)cpu, &tmpmask);
		cpumask_or(&tick_broadcast_oneshot_mask, &tick_broadcast_oneshot_mask, &tmpmask);

		if (was_periodic && !cpumask_empty(&tmpmask)) {
			clockevents_switch_state(bc, CLOCK_EVT_STATE_ONESHOT);
			tick_broadcast_init_next_event(&tmpmask, tick_next_period);
			tick_broadcast_set_event(bc, cpu, tick_next_period);
		} else {
			bc->next_event = KTIME_MAX;
		}
	} else {
		/* This processor's own tick is one-shot now: it is not
		 * waiting for the broadcast. */
		tick_broadcast_clear_oneshot(cpu);
	}
}

extern "C" void tick_broadcast_switch_to_oneshot(void)
{
	struct clock_event_device *bc;
	unsigned long flags;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);

	tick_broadcast_device.mode = TICKDEV_MODE_ONESHOT;
	bc = tick_broadcast_device.evtdev;
	if (bc)
		tick_broadcast_setup_oneshot(bc);

	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
}

/* Processor take-down: an hrtimer broadcast bound to the dying processor
 * is started again here. */
extern "C" void hotplug_cpu__broadcast_tick_pull(int deadcpu)
{
	struct clock_event_device *bc;
	unsigned long flags;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);
	bc = tick_broadcast_device.evtdev;

	if (bc && broadcast_needs_cpu(bc, deadcpu))
		clockevents_program_event(bc, bc->next_event, true);
	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
}

extern "C" void tick_shutdown_broadcast_oneshot(unsigned int cpu)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&tick_broadcast_lock, flags);
	cpumask_clear_cpu(cpu, &tick_broadcast_oneshot_mask);
	cpumask_clear_cpu(cpu, &tick_broadcast_pending_mask);
	cpumask_clear_cpu(cpu, &tick_broadcast_force_mask);
	raw_spin_unlock_irqrestore(&tick_broadcast_lock, flags);
}

extern "C" int tick_broadcast_oneshot_active(void)
{
	return tick_broadcast_device.mode == TICKDEV_MODE_ONESHOT;
}

extern "C" bool tick_broadcast_oneshot_available(void)
{
	struct clock_event_device *bc = tick_broadcast_device.evtdev;

	return bc ? !!(bc->features & CLOCK_EVT_FEAT_ONESHOT) : false;
}

extern "C" void tick_broadcast_init(void)
{
	cpumask_clear(&tick_broadcast_mask);
	cpumask_clear(&tick_broadcast_on);
	cpumask_clear(&tmpmask);
	cpumask_clear(&tick_broadcast_oneshot_mask);
	cpumask_clear(&tick_broadcast_pending_mask);
	cpumask_clear(&tick_broadcast_force_mask);
}

/* For tests: a clean broadcast layer. */
void tick_broadcast_reset_for_test(void)
{
	tick_broadcast_device.evtdev = nullptr;
	tick_broadcast_device.mode = TICKDEV_MODE_PERIODIC;
	tick_broadcast_forced = 0;
	tick_broadcast_init();
}
