/* Time keeping hot paths: the clock reads (monotonic, NMI-safe, the
 * scheduler clock, the current clocksource's counter) and arming and
 * cancelling a high-resolution timer. */
#include <tarel/clocksource.h>
#include <tarel/hrtimer.h>
#include <tarel/kbench.h>
#include <tarel/sched/clock.h>
#include <tarel/timekeeping.h>

#include "tick-internal.h"

static void read_ktime_get(struct kbench *b)
{
	(void)ktime_get();
}
KBENCH(ktime_get, .op = read_ktime_get, .iters = 10000);

static void read_mono_fast(struct kbench *b)
{
	(void)ktime_get_mono_fast_ns();
}
KBENCH(ktime_get_mono_fast_ns, .op = read_mono_fast, .iters = 10000);

static void read_sched_clock(struct kbench *b)
{
	(void)sched_clock();
}
KBENCH(sched_clock, .op = read_sched_clock, .iters = 10000);

static void read_current_clocksource(struct kbench *b)
{
	struct clocksource *cs = (struct clocksource *)b->priv;

	(void)cs->read(cs);
}

static int current_clocksource(struct kbench *b)
{
	b->priv = clocksource_current();
	return b->priv ? 0 : -1;
}
KBENCH(clocksource_read, .op = read_current_clocksource, .iters = 10000, .setup = current_clocksource);

static struct hrtimer bench_timer;

static enum hrtimer_restart bench_timer_fn(struct hrtimer *t)
{
	return HRTIMER_NORESTART;
}

static int init_bench_timer(struct kbench *b)
{
	hrtimer_init(&bench_timer, CLOCK_MONOTONIC, HRTIMER_MODE_REL_HARD);
	bench_timer.function = bench_timer_fn;
	return 0;
}

/* One second ahead: never due while measured. */
static void start_cancel(struct kbench *b)
{
	hrtimer_start(&bench_timer, NSEC_PER_SEC, HRTIMER_MODE_REL_HARD);
	hrtimer_cancel(&bench_timer);
}
KBENCH(hrtimer_start_cancel, .op = start_cancel, .iters = 10000, .setup = init_bench_timer);
