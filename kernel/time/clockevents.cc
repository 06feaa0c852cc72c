/* Clock-event devices: registration, conversions and programming.
 *
 * Locking: clockevents_lock (raw, interrupts off) guards the device list;
 * programming runs on the owning processor with interrupts off. */
#include "tick-internal.h"

#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/jiffies.h>
#include <tarel/string.h>
#include <tarel/clockchips.h>
#include <tarel/clocksource.h>
#include <tarel/cpumask.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/timekeeping.h>

static LIST_HEAD(clockevent_devices);
static DEFINE_RAW_SPINLOCK(clockevents_lock);

/* Ticks to nanoseconds, rounded up; at least 1 µs. */
static u64 cev_delta2ns(unsigned long latch, struct clock_event_device *evt, bool ismax)
{
	u64 clc = (u64)latch << evt->shift;
	u64 rnd;

	if (WARN_ON(!evt->mult))
		evt->mult = 1;
	rnd = (u64)evt->mult - 1;

	if ((clc >> evt->shift) != (u64)latch)
		clc = ~0ULL;

	/* Round up, unless that overflows, or, for the maximum, unless the
	 * conversion factor is above one (the rounding would exceed the
	 * device's range). */
	if ((clc + rnd > clc) && (!ismax || evt->mult <= (1ULL << evt->shift)))
		clc += rnd;

	clc /= evt->mult;
	return clc > 1000 ? clc : 1000;
}

extern "C" u64 clockevent_delta2ns(unsigned long latch, struct clock_event_device *evt)
{
	return cev_delta2ns(latch, evt, false);
}

static void clockevents_config(struct clock_event_device *dev, u32 freq)
{
	u64 sec;

	if (!(dev->features & CLOCK_EVT_FEAT_ONESHOT))
		return;

	sec = dev->max_delta_ticks;
	sec /= freq;
	if (!sec)
		sec = 1;
	else if (sec > 600 && dev->max_delta_ticks > 0xffffffffUL)
		sec = 600;

	clocks_calc_mult_shift(&dev->mult, &dev->shift, NSEC_PER_SEC, freq, (u32)sec);
	dev->min_delta_ns = cev_delta2ns(dev->min_delta_ticks, dev, false);
	dev->max_delta_ns = cev_delta2ns(dev->max_delta_ticks, dev, true);
}

/* A new rate for a registered device; a one-shot device is reprogrammed
 * for its pending event at the new rate. */
extern "C" int clockevents_update_freq(struct clock_event_device *dev, u32 freq)
{
	unsigned long flags;
	int ret = 0;

	local_irq_save(flags);
	clockevents_config(dev, freq);
	if (clockevent_state_oneshot(dev))
		ret = clockevents_program_event(dev, dev->next_event, false);
	local_irq_restore(flags);
	return ret;
}

extern "C" void clockevents_handle_noop(struct clock_event_device *dev)
{
}

/* Temporary: until the tick layer exists, registration records the device
 * as detached with the no-op handler; no processor ticks from it. */
extern "C" void clockevents_register_device(struct clock_event_device *dev)
{
	dev->state_use_accessors = CLOCK_EVT_STATE_DETACHED;
	if (!dev->cpumask) {
		WARN_ON(num_possible_cpus() > 1);
		dev->cpumask = cpumask_of(smp_processor_id());
	}
	if (!dev->event_handler)
		dev->event_handler = clockevents_handle_noop;

	scoped_guard<raw_spinlock_t, irqsave> g(&clockevents_lock);
	list_add(&dev->list, &clockevent_devices);
}

extern "C" void clockevents_config_and_register(struct clock_event_device *dev, u32 freq,
						unsigned long min_delta, unsigned long max_delta)
{
	dev->min_delta_ticks = min_delta;
	dev->max_delta_ticks = max_delta;
	clockevents_config(dev, freq);
	clockevents_register_device(dev);
}

static int __clockevents_switch_state(struct clock_event_device *dev, enum clock_event_state state)
{
	if (dev->features & CLOCK_EVT_FEAT_DUMMY)
		return 0;

	switch (state) {
	case CLOCK_EVT_STATE_DETACHED:
	case CLOCK_EVT_STATE_SHUTDOWN:
		return dev->set_state_shutdown ? dev->set_state_shutdown(dev) : 0;
	case CLOCK_EVT_STATE_PERIODIC:
		if (!(dev->features & CLOCK_EVT_FEAT_PERIODIC))
			return -ENOSYS;
		return dev->set_state_periodic ? dev->set_state_periodic(dev) : 0;
	case CLOCK_EVT_STATE_ONESHOT:
		if (!(dev->features & CLOCK_EVT_FEAT_ONESHOT))
			return -ENOSYS;
		return dev->set_state_oneshot ? dev->set_state_oneshot(dev) : 0;
	case CLOCK_EVT_STATE_ONESHOT_STOPPED:
		if (WARN_ONCE(!clockevent_state_oneshot(dev), "Current state: %d\n",
			      clockevent_state_get(dev)))
			return -EINVAL;
		return dev->set_state_oneshot_stopped ? dev->set_state_oneshot_stopped(dev) : 0;
	default:
		return -ENOSYS;
	}
}

extern "C" void clockevents_switch_state(struct clock_event_device *dev, enum clock_event_state state)
{
	if (clockevent_state_get(dev) == state)
		return;
	if (__clockevents_switch_state(dev, state))
		return;
	dev->state_use_accessors = state;
	if (clockevent_state_oneshot(dev) && WARN_ON(!dev->mult))
		dev->mult = 1;
}

extern "C" void clockevents_shutdown(struct clock_event_device *dev)
{
	clockevents_switch_state(dev, CLOCK_EVT_STATE_SHUTDOWN);
	dev->next_event = KTIME_MAX;
}

/* Raises min_delta_ns after repeated failures: -ETIME once it reached a
 * whole tick. */
static int clockevents_increase_min_delta(struct clock_event_device *dev)
{
	if (dev->min_delta_ns >= TICK_NSEC) {
		printk_deferred(KERN_WARNING "CE: Reprogramming failure. Giving up\n");
		dev->next_event = KTIME_MAX;
		return -ETIME;
	}

	if (dev->min_delta_ns < 5000)
		dev->min_delta_ns = 5000;
	else
		dev->min_delta_ns += dev->min_delta_ns >> 1;
	if (dev->min_delta_ns > TICK_NSEC)
		dev->min_delta_ns = TICK_NSEC;

	printk_deferred(KERN_WARNING "CE: %s increased min_delta_ns to %llu nsec\n",
			dev->name ? dev->name : "?", (unsigned long long)dev->min_delta_ns);
	return 0;
}

static int clockevents_program_min_delta(struct clock_event_device *dev)
{
	unsigned long long clc;
	int i;

	for (i = 0;;) {
		dev->next_event = ktime_add_safe(ktime_get(), (ktime_t)dev->min_delta_ns);
		if (clockevent_state_get(dev) == CLOCK_EVT_STATE_SHUTDOWN)
			return 0;

		dev->retries++;
		clc = ((unsigned long long)dev->min_delta_ns * dev->mult) >> dev->shift;
		if (dev->set_next_event((unsigned long)clc, dev) == 0)
			return 0;

		if (++i > 2) {
			if (clockevents_increase_min_delta(dev))
				return -ETIME;
			i = 0;
		}
	}
}

extern "C" int clockevents_program_event(struct clock_event_device *dev, ktime_t expires, bool force)
{
	unsigned long long clc;
	s64 delta;
	int rc;

	if (WARN_ON_ONCE(expires < 0))
		return -ETIME;

	dev->next_event = expires;
	if (clockevent_state_get(dev) == CLOCK_EVT_STATE_SHUTDOWN)
		return 0;

	WARN_ONCE(!clockevent_state_oneshot(dev), "Current state: %d\n", clockevent_state_get(dev));

	if (dev->features & CLOCK_EVT_FEAT_KTIME)
		return dev->set_next_ktime(expires, dev);

	delta = expires - ktime_get();
	if (delta <= 0)
		return force ? clockevents_program_min_delta(dev) : -ETIME;

	if ((u64)delta > dev->max_delta_ns)
		delta = (s64)dev->max_delta_ns;
	if ((u64)delta < dev->min_delta_ns)
		delta = (s64)dev->min_delta_ns;

	clc = ((unsigned long long)delta * dev->mult) >> dev->shift;
	rc = dev->set_next_event((unsigned long)clc, dev);

	return (rc && force) ? clockevents_program_min_delta(dev) : rc;
}

/* For tests: the registered devices, newest first. */
struct clock_event_device *clockevents_find(const char *name)
{
	struct clock_event_device *dev;

	scoped_guard<raw_spinlock_t, irqsave> g(&clockevents_lock);
	list_for_each_entry(dev, &clockevent_devices, list)
		if (!strcmp(dev->name, name))
			return dev;
	return nullptr;
}
