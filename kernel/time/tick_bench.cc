/* The tick's hot paths: one periodic tick's work on this processor (the
 * jiffies duty held elsewhere for the run, so time does not jump), and
 * programming a clock-event device (conversion, clamp and the driver
 * call, on a device whose hardware hook does nothing). */
#include <tarel/clockchips.h>
#include <tarel/cpumask.h>
#include <tarel/irqflags.h>
#include <tarel/kbench.h>
#include <tarel/smp.h>
#include <tarel/timekeeping.h>

#include "tick-internal.h"

static int bench_next_event(unsigned long ticks, struct clock_event_device *dev)
{
	return 0;
}

/* A 1 GHz device: the conversion's multiplication and shift still run. */
static struct clock_event_device bench_dev = {
	.set_next_event = bench_next_event,
	.max_delta_ns = NSEC_PER_SEC,
	.min_delta_ns = 1000,
	.mult = 1U << 20,
	.shift = 20,
	.state_use_accessors = CLOCK_EVT_STATE_ONESHOT,
	.features = CLOCK_EVT_FEAT_ONESHOT | CLOCK_EVT_FEAT_PERIODIC,
	.min_delta_ticks = 1000,
	.max_delta_ticks = NSEC_PER_SEC,
	.name = "bench",
	.irq = -1,
};

static void program_event(struct kbench *b)
{
	(void)clockevents_program_event(&bench_dev, ktime_get() + NSEC_PER_MSEC, false);
}
KBENCH(clockevents_program_event, .op = program_event, .iters = 10000);

static int saved_duty;

static int hold_duty_elsewhere(struct kbench *b)
{
	bench_dev.cpumask = cpumask_of(smp_processor_id());
	saved_duty = tick_do_timer_cpu;
	/* No processor of that number: the ticks below leave jiffies. */
	tick_do_timer_cpu = (int)nr_cpu_ids;
	return 0;
}

static void give_duty_back(struct kbench *b)
{
	tick_do_timer_cpu = saved_duty;
}

/* As from the device's interrupt, with interrupts off. */
static void periodic_tick(struct kbench *b)
{
	unsigned long flags;

	local_irq_save(flags);
	tick_handle_periodic(&bench_dev);
	local_irq_restore(flags);
}
KBENCH(tick_handle_periodic, .op = periodic_tick, .iters = 1000, .setup = hold_duty_elsewhere,
       .teardown = give_duty_back);
