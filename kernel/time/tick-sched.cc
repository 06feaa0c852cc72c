/* The scheduling tick and tickless idle.
 *
 * Once a processor's tick device runs in one-shot mode the tick comes from
 * a per-processor scheduling timer: an hrtimer in high-resolution mode, the
 * device programmed directly in low-resolution mode.  An idle processor
 * with nothing due stops it, computing when it must wake, giving up the
 * jiffies duty and accounting idle time; interrupts in between bring
 * jiffies up to date and leave the tick stopped.
 *
 * Everything runs on the owning processor with interrupts off; remote
 * readers of the statistics read without locks.  check_clocks is set from
 * other processors by atomic bit operations; tick_nohz_active bit 0 by an
 * atomic test-and-set.  jiffies advance under jiffies_lock and
 * jiffies_seq. */
#include "tick-internal.h"
#include "tick-sched.h"

#include <asm/irq_regs.h>
#include <asm/ptrace.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/init.h>
#include <tarel/interrupt.h>
#include <tarel/irq_work.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>
#include <tarel/kernel_stat.h>
#include <tarel/kstrtox.h>
#include <tarel/nmi.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/sched/clock.h>
#include <tarel/sched/nohz.h>
#include <tarel/seqlock.h>
#include <tarel/smp.h>
#include <tarel/string.h>
#include <tarel/tick.h>
#include <tarel/timekeeping.h>
#include <tarel/timer.h>
#include <tarel/vmstat.h>

/* The profiler's kind for tick samples. */
static constexpr int CPU_PROFILING = 1;

DEFINE_PER_CPU(struct tick_sched, tick_cpu_sched);

extern "C" {
bool tick_nohz_enabled = true;
unsigned long tick_nohz_active;
int sched_skew_tick;

/* The timer wheel's side of tickless idle. */
u64 get_next_timer_interrupt(unsigned long basej, u64 basem);
void timer_clear_idle(void);
void timers_update_nohz(void);
}

/* The tick boundary jiffies last advanced to. */
static ktime_t last_jiffies_update;

extern "C" struct tick_sched *tick_get_tick_sched(int cpu)
{
	return &per_cpu(tick_cpu_sched, cpu);
}

/* ---- Jiffies ---- */

/* Brings jiffies up to now in whole periods; the caller owns the duty or
 * woke from tickless idle. */
static void tick_do_update_jiffies64(ktime_t now)
{
	unsigned long ticks = 1;
	ktime_t delta;

	/* Lockless fast exit; the locked check below decides. */
	delta = now - READ_ONCE(last_jiffies_update);
	if (delta < tick_period)
		return;

	raw_spin_lock(&jiffies_lock);
	write_seqcount_begin(&jiffies_seq);

	delta = now - last_jiffies_update;
	if (delta < tick_period) {
		/* Another processor was first. */
		write_seqcount_end(&jiffies_seq);
		raw_spin_unlock(&jiffies_lock);
		return;
	}

	delta -= tick_period;
	last_jiffies_update += tick_period;
	if (delta >= tick_period) {
		s64 n = delta / tick_period;

		last_jiffies_update += n * tick_period;
		ticks += (unsigned long)n;
	}
	do_timer(ticks);
	tick_next_period = last_jiffies_update + tick_period;

	write_seqcount_end(&jiffies_seq);
	raw_spin_unlock(&jiffies_lock);
	update_wall_time();
}

/* The first tick boundary for the scheduling timer: the periodic tick's
 * next one. */
extern "C" ktime_t tick_init_jiffy_update(void)
{
	ktime_t period;

	raw_spin_lock(&jiffies_lock);
	write_seqcount_begin(&jiffies_seq);
	if (last_jiffies_update == 0)
		last_jiffies_update = tick_next_period;
	period = last_jiffies_update;
	write_seqcount_end(&jiffies_seq);
	raw_spin_unlock(&jiffies_lock);
	return period;
}

/* ---- The tick handlers ---- */

static void tick_sched_do_timer(struct tick_sched *ts, ktime_t now)
{
	int cpu = (int)smp_processor_id();

	/* A tickless processor dropped the duty: the first to tick takes it. */
	if (unlikely(tick_do_timer_cpu == TICK_DO_TIMER_NONE))
		tick_do_timer_cpu = cpu;

	if (tick_do_timer_cpu == cpu)
		tick_do_update_jiffies64(now);

	if (ts->inidle)
		ts->got_idle_tick = 1;
}

static void tick_sched_handle(struct tick_sched *ts, struct pt_regs *regs)
{
	/* An interrupt in tickless idle: the tick stays stopped, but the
	 * idle loop recomputes its target. */
	if (ts->tick_stopped) {
		touch_softlockup_watchdog();
		if (is_idle_task(current))
			ts->idle_jiffies++;
		ts->next_tick = 0;
	}
	update_process_times(regs ? user_mode(regs) : 0);
	profile_tick(CPU_PROFILING);
}

/* Low resolution: the tick device's handler. */
static void tick_nohz_handler(struct clock_event_device *dev)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);
	struct pt_regs *regs = get_irq_regs();
	ktime_t now = ktime_get();

	dev->next_event = KTIME_MAX;

	tick_sched_do_timer(ts, now);
	tick_sched_handle(ts, regs);

	/* Stopped in idle: only the idle loop restarts it. */
	if (unlikely(ts->tick_stopped))
		return;

	hrtimer_forward(&ts->sched_timer, now, tick_period);
	tick_program_event(hrtimer_get_expires(&ts->sched_timer), 1);
}

/* High resolution: the scheduling timer's callback, in hard interrupt
 * context. */
static enum hrtimer_restart tick_sched_timer(struct hrtimer *timer)
{
	struct tick_sched *ts = container_of(timer, struct tick_sched, sched_timer);
	struct pt_regs *regs = get_irq_regs();
	ktime_t now = ktime_get();

	tick_sched_do_timer(ts, now);

	/* Not called from an interrupt (a forced expiry): no process time
	 * to account. */
	if (regs)
		tick_sched_handle(ts, regs);
	else
		ts->next_tick = 0;

	if (unlikely(ts->tick_stopped))
		return HRTIMER_NORESTART;

	hrtimer_forward(timer, now, tick_period);
	return HRTIMER_RESTART;
}

/* ---- Mode switching ---- */

static void tick_nohz_activate(struct tick_sched *ts, enum tick_nohz_mode mode)
{
	if (!tick_nohz_enabled)
		return;
	ts->nohz_mode = mode;
	/* The wheel learns once that processors may sleep tickless. */
	if (!test_and_set_bit(0, &tick_nohz_active))
		timers_update_nohz();
}

/* High resolution is off: low-resolution nohz with the device programmed
 * by the tick handler. */
static void tick_nohz_switch_to_nohz(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);
	ktime_t next;

	if (!tick_nohz_enabled)
		return;
	if (tick_switch_to_oneshot(tick_nohz_handler))
		return;

	hrtimer_init(&ts->sched_timer, CLOCK_MONOTONIC, HRTIMER_MODE_ABS);
	next = tick_init_jiffy_update();
	hrtimer_set_expires(&ts->sched_timer, next);
	hrtimer_forward(&ts->sched_timer, ktime_get(), tick_period);
	tick_program_event(hrtimer_get_expires(&ts->sched_timer), 1);
	tick_nohz_activate(ts, NOHZ_MODE_LOWRES);
}

/* From the periodic tick: 1 when the caller may switch to high
 * resolution now; with allow_nohz (high resolution off) the processor
 * goes low-resolution nohz here and 0 is returned. */
extern "C" int tick_check_oneshot_change(int allow_nohz)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);

	if (!test_and_clear_bit(0, &ts->check_clocks))
		return 0;
	if (ts->nohz_mode != NOHZ_MODE_INACTIVE)
		return 0;
	if (!timekeeping_valid_for_hres() || !tick_is_oneshot_available())
		return 0;
	if (!allow_nohz)
		return 1;

	tick_nohz_switch_to_nohz();
	return 0;
}

/* A new clocksource: every processor re-checks. */
extern "C" void tick_clock_notify(void)
{
	int cpu;

	for_each_possible_cpu(cpu)
		set_bit(0, &per_cpu(tick_cpu_sched, cpu).check_clocks);
}

/* A one-shot capable tick device arrived on this processor. */
extern "C" void tick_oneshot_notify(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);

	set_bit(0, &ts->check_clocks);
}

/* After the hrtimer layer took the tick device: the scheduling timer,
 * with the processors' ticks spread over half a period on "skew_tick". */
extern "C" void tick_setup_sched_timer(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);
	ktime_t now = ktime_get();

	hrtimer_init(&ts->sched_timer, CLOCK_MONOTONIC, HRTIMER_MODE_ABS_HARD);
	ts->sched_timer.function = tick_sched_timer;
	hrtimer_set_expires(&ts->sched_timer, tick_init_jiffy_update());

	if (sched_skew_tick) {
		u64 offset = (u64)tick_period >> 1;

		offset /= num_possible_cpus();
		offset *= smp_processor_id();
		hrtimer_set_expires(&ts->sched_timer, hrtimer_get_expires(&ts->sched_timer) + (ktime_t)offset);
	}

	hrtimer_forward(&ts->sched_timer, now, tick_period);
	hrtimer_start(&ts->sched_timer, hrtimer_get_expires(&ts->sched_timer), HRTIMER_MODE_ABS_PINNED_HARD);
	tick_nohz_activate(ts, NOHZ_MODE_HIGHRES);
}

/* A dead processor's record starts afresh. */
extern "C" void tick_cancel_sched_timer(int cpu)
{
	struct tick_sched *ts = &per_cpu(tick_cpu_sched, cpu);

	if (ts->sched_timer.base)
		hrtimer_cancel(&ts->sched_timer);
	memset(ts, 0, sizeof(*ts));
}

/* ---- Idle time ---- */

/* Closes the running idle slice at now. */
static void update_ts_time_stats(int cpu, struct tick_sched *ts, ktime_t now, u64 *last_update_time)
{
	ktime_t delta;

	if (ts->idle_active) {
		delta = now - ts->idle_entrytime;
		if (nr_iowait_cpu(cpu) > 0)
			ts->iowait_sleeptime += delta;
		else
			ts->idle_sleeptime += delta;
		ts->idle_entrytime = now;
	}
	if (last_update_time)
		*last_update_time = (u64)ktime_to_us(now);
}

static void tick_nohz_stop_idle(struct tick_sched *ts, ktime_t now)
{
	update_ts_time_stats((int)smp_processor_id(), ts, now, nullptr);
	ts->idle_active = 0;
	sched_clock_idle_wakeup_event();
}

static void tick_nohz_start_idle(struct tick_sched *ts)
{
	ts->idle_entrytime = ktime_get();
	ts->idle_active = 1;
	sched_clock_idle_sleep_event();
}

/* Idle (iowait false) or I/O-wait time of cpu in microseconds. */
static u64 get_cpu_sleep_time_us(int cpu, bool iowait, u64 *last_update_time)
{
	struct tick_sched *ts = &per_cpu(tick_cpu_sched, cpu);
	ktime_t now, total;

	if (!READ_ONCE(tick_nohz_active))
		return (u64)-1;

	now = ktime_get();
	if (last_update_time) {
		update_ts_time_stats(cpu, ts, now, last_update_time);
		total = iowait ? ts->iowait_sleeptime : ts->idle_sleeptime;
	} else {
		total = iowait ? ts->iowait_sleeptime : ts->idle_sleeptime;
		if (ts->idle_active && (nr_iowait_cpu(cpu) > 0) == iowait)
			total += now - ts->idle_entrytime;
	}
	return (u64)ktime_to_us(total);
}

extern "C" u64 get_cpu_idle_time_us(int cpu, u64 *last_update_time)
{
	return get_cpu_sleep_time_us(cpu, false, last_update_time);
}

extern "C" u64 get_cpu_iowait_time_us(int cpu, u64 *last_update_time)
{
	return get_cpu_sleep_time_us(cpu, true, last_update_time);
}

/* ---- Stopping and restarting ---- */

static void tick_nohz_restart(struct tick_sched *ts, ktime_t now)
{
	hrtimer_cancel(&ts->sched_timer);
	hrtimer_set_expires(&ts->sched_timer, ts->last_tick);

	/* The next tick boundary after now. */
	hrtimer_forward(&ts->sched_timer, now, tick_period);

	if (ts->nohz_mode == NOHZ_MODE_HIGHRES)
		hrtimer_start(&ts->sched_timer, hrtimer_get_expires(&ts->sched_timer), HRTIMER_MODE_ABS_PINNED_HARD);
	else
		tick_program_event(hrtimer_get_expires(&ts->sched_timer), 1);

	/* The tick runs: no stopped target is known. */
	ts->next_tick = 0;
}

/* When this processor must wake: 0 to keep ticking. */
static ktime_t tick_nohz_next_event(struct tick_sched *ts, int cpu)
{
	u64 basemono, next_tick, next_tmr, next_rcu, delta, expires;
	unsigned long basejiff;
	unsigned int seq;

	do {
		seq = read_seqcount_begin(&jiffies_seq);
		basemono = (u64)last_jiffies_update;
		basejiff = jiffies;
	} while (read_seqcount_retry(&jiffies_seq, seq));
	ts->last_jiffies = basejiff;
	ts->timer_expires_base = basemono;

	/* Work for the very next tick: RCU, irq_work, or the timer soft
	 * interrupt already raised. */
	if (rcu_needs_cpu(basemono, &next_rcu) || irq_work_needs_cpu() ||
	    (local_softirq_pending() & (1U << TIMER_SOFTIRQ))) {
		next_tick = basemono + TICK_NSEC;
	} else {
		next_tmr = get_next_timer_interrupt(basejiff, basemono);
		ts->next_timer = next_tmr;
		next_tick = next_rcu <= next_tmr ? next_rcu : next_tmr;
	}

	/* Due within a tick: stopping is not worth it, unless the tick is
	 * stopped already (then it is reprogrammed for that event). */
	delta = next_tick - basemono;
	if (delta <= (u64)TICK_NSEC) {
		timer_clear_idle();
		if (!ts->tick_stopped) {
			ts->timer_expires = 0;
			return 0;
		}
	}

	/* The duty owner, or the last one while nobody has the duty, must
	 * read the clocksource before it wraps. */
	delta = timekeeping_max_deferment();
	if (cpu != tick_do_timer_cpu && (tick_do_timer_cpu != TICK_DO_TIMER_NONE || !ts->do_timer_last))
		delta = KTIME_MAX;

	if (delta < (u64)KTIME_MAX - basemono)
		expires = basemono + delta;
	else
		expires = KTIME_MAX;

	ts->timer_expires = expires < next_tick ? expires : next_tick;
	return (ktime_t)ts->timer_expires;
}

static void tick_nohz_stop_tick(struct tick_sched *ts, int cpu)
{
	struct clock_event_device *dev = __this_cpu_read(tick_cpu_device.evtdev);
	u64 basemono = ts->timer_expires_base;
	u64 expires = ts->timer_expires;
	ktime_t tick = (ktime_t)expires;

	/* The computation is used up. */
	ts->timer_expires_base = 0;

	/* The duty owner gives the duty up; the next processor to tick takes
	 * it.  This one keeps the clocksource's limit while nobody has it. */
	if (cpu == tick_do_timer_cpu) {
		tick_do_timer_cpu = TICK_DO_TIMER_NONE;
		ts->do_timer_last = 1;
	} else if (tick_do_timer_cpu != TICK_DO_TIMER_NONE) {
		ts->do_timer_last = 0;
	}

	/* Stopped already for the same target: nothing to reprogram. */
	if (ts->tick_stopped && (ktime_t)expires == ts->next_tick) {
		if (tick == KTIME_MAX || ts->next_tick == hrtimer_get_expires(&ts->sched_timer))
			return;

		WARN_ON_ONCE(1);
		printk_once("basemono: %llu ts->next_tick: %llu dev->next_event: %llu timer->active: %d timer->expires: %llu\n",
			    (unsigned long long)basemono, (unsigned long long)ts->next_tick,
			    (unsigned long long)dev->next_event, hrtimer_active(&ts->sched_timer),
			    (unsigned long long)hrtimer_get_expires(&ts->sched_timer));
	}

	if (!ts->tick_stopped) {
		calc_load_nohz_start();
		cpu_load_update_nohz_start();
		quiet_vmstat();

		ts->last_tick = hrtimer_get_expires(&ts->sched_timer);
		ts->tick_stopped = 1;
	}

	ts->next_tick = tick;

	/* Nothing due: high resolution cancels the timer; low resolution
	 * leaves the device, whose handler sees the stopped tick. */
	if (unlikely(expires == (u64)KTIME_MAX)) {
		if (ts->nohz_mode == NOHZ_MODE_HIGHRES)
			hrtimer_cancel(&ts->sched_timer);
		return;
	}

	if (ts->nohz_mode == NOHZ_MODE_HIGHRES) {
		hrtimer_start(&ts->sched_timer, tick, HRTIMER_MODE_ABS_PINNED_HARD);
	} else {
		hrtimer_set_expires(&ts->sched_timer, tick);
		tick_program_event(tick, 1);
	}
}

static void tick_nohz_retain_tick(struct tick_sched *ts)
{
	ts->timer_expires_base = 0;
}

static void tick_nohz_restart_sched_tick(struct tick_sched *ts, ktime_t now)
{
	tick_do_update_jiffies64(now);
	cpu_load_update_nohz_stop();
	/* The idle mark of the next-event computation. */
	timer_clear_idle();
	calc_load_nohz_stop();
	touch_softlockup_watchdog();

	ts->tick_stopped = 0;
	ts->idle_exittime = now;

	tick_nohz_restart(ts, now);
}

static void tick_nohz_account_idle_ticks(struct tick_sched *ts)
{
	unsigned long ticks = jiffies - ts->idle_jiffies;

	if (ticks && (long)ticks > 0)
		account_idle_ticks(ticks);
}

static void __tick_nohz_idle_restart_tick(struct tick_sched *ts, ktime_t now)
{
	tick_nohz_restart_sched_tick(ts, now);
	tick_nohz_account_idle_ticks(ts);
}

static bool can_stop_idle_tick(int cpu, struct tick_sched *ts)
{
	/* An offline processor hands the duty on: it will not tick again. */
	if (unlikely(!cpu_online((unsigned int)cpu))) {
		if (cpu == tick_do_timer_cpu)
			tick_do_timer_cpu = TICK_DO_TIMER_NONE;
		ts->next_tick = 0;
		return false;
	}

	if (unlikely(ts->nohz_mode == NOHZ_MODE_INACTIVE))
		return false;

	if (test_tsk_thread_flag(current, TIF_NEED_RESCHED) || test_tsk_thread_flag(current, TIF_NEED_RESCHED_LAZY))
		return false;

	if (unlikely(local_softirq_pending())) {
		softirq_check_pending_idle();
		return false;
	}
	return true;
}

static void __tick_nohz_idle_stop_tick(struct tick_sched *ts)
{
	int cpu = (int)smp_processor_id();
	ktime_t expires;

	/* The idle governor computed it already. */
	if (ts->timer_expires_base)
		expires = (ktime_t)ts->timer_expires;
	else if (can_stop_idle_tick(cpu, ts))
		expires = tick_nohz_next_event(ts, cpu);
	else
		return;

	ts->idle_calls++;

	if (expires > 0) {
		int was_stopped = ts->tick_stopped;

		tick_nohz_stop_tick(ts, cpu);

		ts->idle_sleeps++;
		ts->idle_expires = expires;

		if (!was_stopped && ts->tick_stopped) {
			ts->idle_jiffies = ts->last_jiffies;
			nohz_balance_enter_idle(cpu);
		}
	} else {
		tick_nohz_retain_tick(ts);
	}
}

/* ---- The idle loop's calls ---- */

/* With interrupts off. */
extern "C" void tick_nohz_idle_stop_tick(void)
{
	__tick_nohz_idle_stop_tick(this_cpu_ptr(&tick_cpu_sched));
}

/* The governor chose a shallow state: the tick keeps running. */
extern "C" void tick_nohz_idle_retain_tick(void)
{
	tick_nohz_retain_tick(this_cpu_ptr(&tick_cpu_sched));
	timer_clear_idle();
}

/* Entering the idle loop, with interrupts on. */
extern "C" void tick_nohz_idle_enter(void)
{
	struct tick_sched *ts;

	local_irq_disable();

	ts = this_cpu_ptr(&tick_cpu_sched);
	WARN_ON_ONCE(ts->timer_expires_base);
	ts->inidle = 1;
	tick_nohz_start_idle(ts);

	local_irq_enable();
}

/* Leaving an interrupt in the idle loop: a new idle slice.  Whether the
 * tick stays stopped is the idle loop's decision. */
extern "C" void tick_nohz_irq_exit(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);

	if (ts->inidle)
		tick_nohz_start_idle(ts);
}

extern "C" int tick_nohz_idle_got_tick(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);

	if (ts->got_idle_tick) {
		ts->got_idle_tick = 0;
		return 1;
	}
	return 0;
}

/* For the idle governor: how long this processor may sleep.  The
 * computation stays recorded for the stop that may follow. */
extern "C" ktime_t tick_nohz_get_sleep_length(ktime_t *delta_next)
{
	struct clock_event_device *dev = __this_cpu_read(tick_cpu_device.evtdev);
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);
	int cpu = (int)smp_processor_id();
	ktime_t now = ts->idle_entrytime;
	ktime_t next_event;
	u64 next_hrtimer;

	WARN_ON_ONCE(!ts->inidle);

	*delta_next = dev->next_event - now;

	if (!can_stop_idle_tick(cpu, ts))
		return *delta_next;

	next_event = tick_nohz_next_event(ts, cpu);
	if (!next_event)
		return *delta_next;

	/* The earliest hrtimer other than the tick itself may come first. */
	next_hrtimer = hrtimer_next_event_without(&ts->sched_timer);
	if (next_hrtimer < (u64)next_event)
		next_event = (ktime_t)next_hrtimer;
	return next_event - now;
}

extern "C" void tick_nohz_idle_restart_tick(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);

	if (ts->tick_stopped)
		__tick_nohz_idle_restart_tick(ts, ktime_get());
}

/* Leaving the idle loop, with interrupts on. */
extern "C" void tick_nohz_idle_exit(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);
	bool idle_active, tick_stopped;
	ktime_t now = 0;

	local_irq_disable();

	WARN_ON_ONCE(!ts->inidle);
	WARN_ON_ONCE(ts->timer_expires_base);

	ts->inidle = 0;
	idle_active = ts->idle_active;
	tick_stopped = ts->tick_stopped;

	if (idle_active || tick_stopped)
		now = ktime_get();
	if (idle_active)
		tick_nohz_stop_idle(ts, now);
	if (tick_stopped)
		__tick_nohz_idle_restart_tick(ts, now);

	local_irq_enable();
}

/* ---- Interrupt entry ---- */

static void tick_nohz_update_jiffies(ktime_t now)
{
	unsigned long flags;

	__this_cpu_write(tick_cpu_sched.idle_waketime, now);

	local_irq_save(flags);
	tick_do_update_jiffies64(now);
	local_irq_restore(flags);

	touch_softlockup_watchdog();
}

/* An interrupt on an idle processor: close the idle slice, and bring
 * jiffies up to date when the tick is stopped (nobody else might). */
extern "C" void tick_irq_enter(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);
	ktime_t now;

	tick_check_oneshot_broadcast_this_cpu();

	if (!ts->idle_active && !ts->tick_stopped)
		return;
	now = ktime_get();
	if (ts->idle_active)
		tick_nohz_stop_idle(ts, now);
	if (ts->tick_stopped)
		tick_nohz_update_jiffies(now);
}

/* ---- Queries ---- */

extern "C" bool tick_nohz_tick_stopped(void)
{
	return this_cpu_ptr(&tick_cpu_sched)->tick_stopped;
}

extern "C" bool tick_nohz_tick_stopped_cpu(int cpu)
{
	return per_cpu(tick_cpu_sched, cpu).tick_stopped;
}

extern "C" unsigned long tick_nohz_get_idle_calls(void)
{
	return __this_cpu_read(tick_cpu_sched.idle_calls);
}

extern "C" unsigned long tick_nohz_get_idle_calls_cpu(int cpu)
{
	return per_cpu(tick_cpu_sched, cpu).idle_calls;
}

/* ---- Boot parameters ---- */

static int __init setup_tick_nohz(char *str)
{
	return kstrtobool(str, &tick_nohz_enabled) == 0;
}
__setup("nohz=", setup_tick_nohz);

static int __init skew_tick(char *str)
{
	get_option(&str, &sched_skew_tick);
	return 0;
}
early_param("skew_tick", skew_tick);

/* For tests: every processor periodic again, no jiffies update yet. */
void tick_sched_reset_for_test(void)
{
	int cpu;

	for_each_possible_cpu(cpu) {
		struct tick_sched *ts = &per_cpu(tick_cpu_sched, cpu);

		if (ts->sched_timer.base)
			hrtimer_try_to_cancel(&ts->sched_timer);
		memset(ts, 0, sizeof(*ts));
	}
	last_jiffies_update = 0;
	tick_nohz_active = 0;
}
