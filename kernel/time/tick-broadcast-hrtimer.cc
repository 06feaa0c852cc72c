/* A broadcast device without hardware: an hrtimer of whichever processor
 * programs it, for platforms with no global timer that keeps running in
 * deep idle.  The x86 start-up does not register it. */
#include "tick-internal.h"

#include <tarel/cpumask.h>
#include <tarel/hrtimer.h>

static struct hrtimer bctimer;

/* Never waits for a running callback: the broadcast lock may be held. */
static int bc_shutdown(struct clock_event_device *evt)
{
	hrtimer_try_to_cancel(&bctimer);
	return 0;
}

/* Under the broadcast lock: the timer cannot move between starting it and
 * reading where it runs. */
static int bc_set_next(ktime_t expires, struct clock_event_device *bc)
{
	hrtimer_start(&bctimer, expires, HRTIMER_MODE_ABS_PINNED_HARD);
	bc->bound_on = (int)bctimer.base->cpu_base->cpu;
	return 0;
}

static struct clock_event_device ce_broadcast_hrtimer = {
	.set_next_ktime = bc_set_next,
	.max_delta_ns = KTIME_MAX,
	.min_delta_ns = 1,
	.mult = 1,
	.shift = 0,
	.features = CLOCK_EVT_FEAT_ONESHOT | CLOCK_EVT_FEAT_KTIME | CLOCK_EVT_FEAT_HRTIMER,
	.set_state_shutdown = bc_shutdown,
	.min_delta_ticks = 1,
	.max_delta_ticks = ~0UL,
	.name = "bc_hrtimer",
	.rating = 0,
	.irq = -1,
	.bound_on = -1,
};

static enum hrtimer_restart bc_handler(struct hrtimer *t)
{
	ce_broadcast_hrtimer.event_handler(&ce_broadcast_hrtimer);
	return HRTIMER_NORESTART;
}

extern "C" void tick_setup_hrtimer_broadcast(void)
{
	hrtimer_init(&bctimer, CLOCK_MONOTONIC, HRTIMER_MODE_ABS_HARD);
	bctimer.function = bc_handler;
	ce_broadcast_hrtimer.cpumask = cpu_possible_mask;
	clockevents_register_device(&ce_broadcast_hrtimer);
}
