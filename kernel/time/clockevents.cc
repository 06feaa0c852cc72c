/* Clock-event devices: registration, conversions, programming, and the
 * exchange of devices with the tick layer.
 *
 * Locking: clockevents_lock (raw, interrupts off) guards both device lists
 * and every tick-device change; programming and state switches run on the
 * owning processor with interrupts off, without it.  clockevents_mutex
 * keeps unbind requests one at a time. */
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
#include <tarel/init.h>
#include <tarel/module.h>
#include <tarel/mutex.h>

static LIST_HEAD(clockevent_devices);
static LIST_HEAD(clockevents_released);
static DEFINE_RAW_SPINLOCK(clockevents_lock);
/* Unbind requests, one at a time. */
static DEFINE_MUTEX(clockevents_mutex);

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

static int __clockevents_switch_state(struct clock_event_device *dev, enum clock_event_state state);

/* Under local interrupts off: a one-shot device is reprogrammed for its
 * pending event at the new rate, a periodic one restarted. */
extern "C" int __clockevents_update_freq(struct clock_event_device *dev, u32 freq)
{
	clockevents_config(dev, freq);

	if (clockevent_state_oneshot(dev))
		return clockevents_program_event(dev, dev->next_event, false);
	if (clockevent_state_periodic(dev))
		return __clockevents_switch_state(dev, CLOCK_EVT_STATE_PERIODIC);
	return 0;
}

/* A new rate for a registered device; the broadcast device's change is
 * made under the broadcast lock. */
extern "C" int clockevents_update_freq(struct clock_event_device *dev, u32 freq)
{
	unsigned long flags;
	int ret;

	local_irq_save(flags);
	ret = tick_broadcast_update_freq(dev, freq);
	if (ret == -ENODEV)
		ret = __clockevents_update_freq(dev, freq);
	local_irq_restore(flags);
	return ret;
}

extern "C" void clockevents_handle_noop(struct clock_event_device *dev)
{
}

/* Offers the devices handed back by the tick layer again, e.g. one that
 * the device just registered displaced, as broadcast device.  Called
 * under clockevents_lock. */
static void clockevents_notify_released(void)
{
	struct clock_event_device *dev;

	while (!list_empty(&clockevents_released)) {
		dev = list_entry(clockevents_released.next, struct clock_event_device, list);
		list_move(&dev->list, &clockevent_devices);
		tick_check_new_device(dev);
	}
}

/* May be called with interrupts off; the device must stay alive while
 * registered. */
extern "C" void clockevents_register_device(struct clock_event_device *dev)
{
	unsigned long flags;

	dev->state_use_accessors = CLOCK_EVT_STATE_DETACHED;
	if (!dev->cpumask) {
		WARN_ON(num_possible_cpus() > 1);
		dev->cpumask = cpumask_of(smp_processor_id());
	}
	if (!dev->event_handler)
		dev->event_handler = clockevents_handle_noop;

	raw_spin_lock_irqsave(&clockevents_lock, flags);
	list_add(&dev->list, &clockevent_devices);
	tick_check_new_device(dev);
	clockevents_notify_released();
	raw_spin_unlock_irqrestore(&clockevents_lock, flags);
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

extern "C" int clockevents_tick_resume(struct clock_event_device *dev)
{
	return dev->tick_resume ? dev->tick_resume(dev) : 0;
}

/* For the tick layer, under clockevents_lock: old goes back to the
 * released list (detached), new, which must be detached, is shut down
 * before its new owner sets it up. */
extern "C" void clockevents_exchange_device(struct clock_event_device *old, struct clock_event_device *new_dev)
{
	if (old) {
		module_put(old->owner);
		clockevents_switch_state(old, CLOCK_EVT_STATE_DETACHED);
		list_move(&old->list, &clockevents_released);
	}
	if (new_dev) {
		BUG_ON(!clockevent_state_detached(new_dev));
		clockevents_shutdown(new_dev);
	}
}

/* System suspend: newest device last. */
extern "C" void clockevents_suspend(void)
{
	struct clock_event_device *dev;

	list_for_each_entry_reverse(dev, &clockevent_devices, list)
		if (dev->suspend && !clockevent_state_detached(dev))
			dev->suspend(dev);
}

extern "C" void clockevents_resume(void)
{
	struct clock_event_device *dev;

	list_for_each_entry(dev, &clockevent_devices, list)
		if (dev->resume && !clockevent_state_detached(dev))
			dev->resume(dev);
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

/* ---- Unbinding ---- */

struct ce_unbind {
	struct clock_event_device *ce;
	int res;
};

/* The last detached device the tick layer prefers, with its module
 * pinned, replaces ced as this processor's tick device. */
static int clockevents_replace(struct clock_event_device *ced)
{
	struct clock_event_device *dev, *newdev = nullptr;

	list_for_each_entry(dev, &clockevent_devices, list) {
		if (dev == ced || !clockevent_state_detached(dev))
			continue;
		if (!tick_check_replacement(newdev, dev))
			continue;
		if (!try_module_get(dev->owner))
			continue;
		if (newdev)
			module_put(newdev->owner);
		newdev = dev;
	}
	if (newdev) {
		tick_install_replacement(newdev);
		list_del_init(&ced->list);
	}
	return newdev ? 0 : -EBUSY;
}

/* Detached: taken off the list; this processor's tick device: -EAGAIN
 * (it needs a replacement); any other device in use: -EBUSY. */
static int __clockevents_try_unbind(struct clock_event_device *ced, int cpu)
{
	if (clockevent_state_detached(ced)) {
		list_del_init(&ced->list);
		return 0;
	}
	return ced == per_cpu(tick_cpu_device, cpu).evtdev ? -EAGAIN : -EBUSY;
}

/* On the processor concerned, from the cross-processor call. */
static void __clockevents_unbind(void *arg)
{
	struct ce_unbind *cu = (struct ce_unbind *)arg;
	int res;

	raw_spin_lock(&clockevents_lock);
	res = __clockevents_try_unbind(cu->ce, (int)smp_processor_id());
	if (res == -EAGAIN)
		res = clockevents_replace(cu->ce);
	cu->res = res;
	raw_spin_unlock(&clockevents_lock);
}

/* Unbinds ced from cpu's tick; -ENODEV when the processor did not run
 * the request. May sleep. */
extern "C" int clockevents_unbind_device(struct clock_event_device *ced, int cpu)
{
	struct ce_unbind cu = {.ce = ced, .res = -ENODEV};

	mutex_lock(&clockevents_mutex);
	(void)smp_call_function_single(cpu, __clockevents_unbind, &cu, 1);
	mutex_unlock(&clockevents_mutex);
	return cu.res;
}

/* The control file's write: the first registered device of that name is
 * unbound from cpu's tick. */
ssize_t clockevents_unbind_by_name(unsigned int cpu, const char *buf, size_t count)
{
	struct clock_event_device *ce = nullptr, *iter;
	char name[CS_NAME_LEN];
	ssize_t ret = sysfs_get_uname(buf, name, count);

	if (ret < 0)
		return ret;

	ret = -ENODEV;
	mutex_lock(&clockevents_mutex);
	raw_spin_lock_irq(&clockevents_lock);
	list_for_each_entry(iter, &clockevent_devices, list) {
		if (!strcmp(iter->name, name)) {
			ret = __clockevents_try_unbind(iter, (int)cpu);
			ce = iter;
			break;
		}
	}
	raw_spin_unlock_irq(&clockevents_lock);
	/* This processor's tick device: unbound where it ticks. */
	if (ret == -EAGAIN) {
		struct ce_unbind cu = {.ce = ce, .res = -ENODEV};

		(void)smp_call_function_single((int)cpu, __clockevents_unbind, &cu, 1);
		ret = cu.res;
	}
	mutex_unlock(&clockevents_mutex);
	return ret ? ret : (ssize_t)count;
}

/* ---- A dead processor ---- */

/* After cpu died: its broadcast membership and tick device go, the
 * released list is emptied, and every device of that processor alone
 * (detached by now) leaves the registry. */
extern "C" void tick_cleanup_dead_cpu(int cpu)
{
	struct clock_event_device *dev, *tmp;
	unsigned long flags;

	raw_spin_lock_irqsave(&clockevents_lock, flags);

	tick_shutdown_broadcast_oneshot((unsigned int)cpu);
	tick_shutdown_broadcast((unsigned int)cpu);
	tick_shutdown((unsigned int)cpu);

	list_for_each_entry_safe(dev, tmp, &clockevents_released, list)
		list_del(&dev->list);

	list_for_each_entry_safe(dev, tmp, &clockevent_devices, list) {
		if (cpumask_test_cpu(cpu, dev->cpumask) && cpumask_weight(dev->cpumask) == 1 &&
		    !tick_is_broadcast_device(dev)) {
			BUG_ON(!clockevent_state_detached(dev));
			list_del(&dev->list);
		}
	}
	raw_spin_unlock_irqrestore(&clockevents_lock, flags);
}

/* Temporary: the "clockevents" control files (current_device,
 * unbind_device) come with sysfs; clockevents_unbind_by_name is their
 * write. */
extern "C" int __init clockevents_init_sysfs(void)
{
	return 0;
}
device_initcall(clockevents_init_sysfs);

/* For tests: the registered devices, newest first. */
struct clock_event_device *clockevents_find(const char *name)
{
	struct clock_event_device *dev;

	scoped_guard<raw_spinlock_t, irqsave> g(&clockevents_lock);
	list_for_each_entry(dev, &clockevent_devices, list)
		if (dev->name && !strcmp(dev->name, name))
			return dev;
	return nullptr;
}

/* For tests: an empty registry. */
void clockevents_reset_for_test(void)
{
	struct clock_event_device *dev, *tmp;

	scoped_guard<raw_spinlock_t, irqsave> g(&clockevents_lock);
	list_for_each_entry_safe(dev, tmp, &clockevent_devices, list)
		list_del_init(&dev->list);
	list_for_each_entry_safe(dev, tmp, &clockevents_released, list)
		list_del_init(&dev->list);
}
