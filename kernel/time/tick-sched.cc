/* The scheduling tick and tickless idle. */

/* Temporary: stopping and restarting the tick around idle periods comes
 * with the tick; until then the idle loop's calls do nothing. */
extern "C" void tick_nohz_idle_enter(void)
{
}

/* Temporary: comes with the tick. */
extern "C" void tick_nohz_idle_exit(void)
{
}

/* Temporary: comes with the tick. */
extern "C" void tick_nohz_idle_stop_tick(void)
{
}

/* Temporary: comes with the tick. */
extern "C" void tick_nohz_idle_restart_tick(void)
{
}

/* Temporary: comes with the tick. */
extern "C" void tick_nohz_idle_retain_tick(void)
{
}

#include "tick-internal.h"

/* Temporary: the switch to one-shot mode comes with the tick; until then
 * it is never possible. */
extern "C" int tick_check_oneshot_change(int allow_nohz)
{
	return 0;
}

/* Temporary: comes with the tick (nothing runs in one-shot mode yet). */
extern "C" void tick_clock_notify(void)
{
}

/* Temporary: the scheduling hrtimer comes with the tick. */
extern "C" void tick_setup_sched_timer(void)
{
}

/* Temporary: see tick_setup_sched_timer. */
extern "C" void tick_cancel_sched_timer(int cpu)
{
}

#include <tarel/tick.h>

/* Temporary: catching up jiffies when an idle processor takes an
 * interrupt comes with the tick. */
extern "C" void tick_irq_enter(void)
{
}

/* Temporary: reconsidering the stopped tick on interrupt exit comes with
 * the tick. */
extern "C" void tick_nohz_irq_exit(void)
{
}

/* Temporary: the tick is never stopped before tickless idle comes with
 * the tick. */
extern "C" bool tick_nohz_tick_stopped(void)
{
	return false;
}
