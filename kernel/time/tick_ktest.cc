/* In-kernel suite of the tick on the pinned machine with one processor:
 * who owns the jiffies duty and which devices tick, the mode the boot
 * options lead to, jiffies against the clock over a busy second, a
 * sleeping processor's tick stopped under an hrtimer sleep, and a deep
 * idle entry woken by the broadcast device. */
#include <tarel/clockchips.h>
#include <tarel/hrtimer.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/kernel_stat.h>
#include <tarel/ktest.h>
#include <tarel/percpu.h>
#include <tarel/spinlock.h>
#include <tarel/sched.h>
#include <tarel/string.h>
#include <tarel/tick.h>
#include <tarel/timekeeping.h>

#include <asm/hpet.h>

#include "tick-internal.h"
#include "tick-sched.h"
#include "time_ktest.h"

namespace {

using time_ktest::busy_for;

enum class tick_mode { periodic, lowres, highres };

bool option_given(const char *opt)
{
	return saved_command_line && strstr(saved_command_line, opt);
}

/* What the options ask for once the clocksource allows it. */
tick_mode wanted_mode(void)
{
	if (option_given("highres=off"))
		return tick_nohz_enabled ? tick_mode::lowres : tick_mode::periodic;
	return tick_mode::highres;
}

ktime_t suite_start;

int tick_suite_init(void)
{
	suite_start = ktime_get();
	return 0;
}

bool cpu0_in_mode(tick_mode mode)
{
	struct tick_sched *ts = tick_get_tick_sched(0);

	switch (mode) {
	case tick_mode::periodic:
		return !tick_oneshot_mode_active() && ts->nohz_mode == NOHZ_MODE_INACTIVE;
	case tick_mode::lowres:
		return tick_oneshot_mode_active() && ts->nohz_mode == NOHZ_MODE_LOWRES;
	case tick_mode::highres:
		return tick_oneshot_mode_active() && hrtimer_resolution == 1 &&
		       ts->nohz_mode == (tick_nohz_enabled ? NOHZ_MODE_HIGHRES : NOHZ_MODE_INACTIVE);
	}
	return false;
}

/* The processor ticks on the best device it has: the local APIC timer
 * where it registered (the HPET, or the PIT with "nohpet", then broadcasts
 * for it), else the global device itself.  Ticking, it owns the duty. */
void duty_owner_and_devices(struct ktest_case *tc)
{
	struct clock_event_device *dev = tick_get_device(0)->evtdev;
	struct clock_event_device *bc = tick_get_broadcast_device()->evtdev;
	struct clock_event_device *lapic = clockevents_find("lapic");
	const char *global = is_hpet_enabled() ? "hpet" : "pit";

	busy_for(3 * TICK_NSEC);
	/* Alone, this processor ticks and owns the duty; with others, an
	 * idle owner gives it up and whichever ticks next takes it. */
	if (num_online_cpus() == 1) {
		KTEST_EXPECT_EQ(tc, tick_do_timer_cpu, 0);
	} else {
		int owner = READ_ONCE(tick_do_timer_cpu);

		KTEST_EXPECT(tc, owner == TICK_DO_TIMER_NONE ||
				 (owner >= 0 && cpu_online((unsigned int)owner)));
	}
	KTEST_EXPECT(tc, tick_period == (ktime_t)TICK_NSEC);

	KTEST_ASSERT(tc, dev);
	ktest_note(tc, "tick device %s, broadcast device %s", dev->name, bc ? bc->name : "none");
	if (lapic && tick_device_is_functional(lapic)) {
		/* Each processor has a timer of that name: this one's own. */
		KTEST_EXPECT(tc, !strcmp(dev->name, "lapic"));
		KTEST_EXPECT(tc, cpumask_equal(dev->cpumask, cpumask_of(0)));
		KTEST_ASSERT(tc, bc);
		KTEST_EXPECT(tc, !strcmp(bc->name, global));
		/* The broadcast device follows the processors to one-shot. */
		KTEST_EXPECT_EQ(tc, tick_broadcast_oneshot_active(), tick_oneshot_mode_active());
	} else {
		KTEST_EXPECT(tc, !strcmp(dev->name, global));
	}
}

/* Within 5 s of the suite's start the options' mode: high-resolution
 * nohz by default, low-resolution nohz with "highres=off", periodic with
 * "nohz=off highres=off".  The clocksource watchdog has found the
 * clocksource good for high resolution by then. */
void mode_follows_options(struct ktest_case *tc)
{
	tick_mode want = wanted_mode();

	while (!cpu0_in_mode(want) && ktime_get() - suite_start < 5 * NSEC_PER_SEC)
		busy_for(TICK_NSEC);

	if (want != tick_mode::periodic)
		KTEST_EXPECT(tc, timekeeping_valid_for_hres());
	KTEST_EXPECT(tc, cpu0_in_mode(want));
	if (want != tick_mode::highres)
		KTEST_EXPECT_EQ(tc, hrtimer_resolution, (unsigned int)TICK_NSEC);
	KTEST_EXPECT_EQ(tc, !!READ_ONCE(tick_nohz_active), want != tick_mode::periodic && tick_nohz_enabled);
}

/* Over a busy second jiffies advance by the ticks elapsed on the clock,
 * within one where the tick catches up by time (nohz modes).  The
 * periodic tick adds one jiffy per interrupt: under emulation delayed
 * ones can be lost, so here it never runs ahead and keeps moving; under
 * instruction counting none is lost (the boot test checks the line). */
void jiffies_follow_the_clock(struct ktest_case *tc)
{
	bool nohz = tick_get_tick_sched(0)->nohz_mode != NOHZ_MODE_INACTIVE;
	unsigned long j0, j1;
	ktime_t t0, t1;
	s64 elapsed = 0, advanced = 0;

	/* A busy host can hold a tick back across either end of the
	 * window: the best of a few windows is judged. */
	for (int attempt = 0; attempt < 3; attempt++) {
		t0 = ktime_get();
		j0 = jiffies;
		busy_for(NSEC_PER_SEC);
		j1 = jiffies;
		t1 = ktime_get();

		elapsed = (t1 - t0) / TICK_NSEC;
		advanced = (s64)(j1 - j0);
		ktest_note(tc, "%lld ticks elapsed, jiffies advanced %lld", (long long)elapsed,
			   (long long)advanced);
		if (!nohz || (advanced <= elapsed + 1 && advanced >= elapsed - 1))
			break;
	}
	if (nohz) {
		KTEST_EXPECT(tc, advanced <= elapsed + 1 && advanced >= elapsed - 1);
	} else {
		KTEST_EXPECT(tc, advanced <= elapsed + 2);
		KTEST_EXPECT(tc, advanced >= elapsed / 2);
	}
}

struct stop_probe {
	struct hrtimer timer;
	bool fired, stopped, hardirq;
};

stop_probe probe;

enum hrtimer_restart probe_fn(struct hrtimer *t)
{
	probe.stopped = tick_nohz_tick_stopped_cpu(0);
	probe.hardirq = in_irq();
	WRITE_ONCE(probe.fired, true);
	return HRTIMER_NORESTART;
}

/* The only runnable thread sleeps 100 ms: the idle processor stops its
 * tick (a hard hrtimer at 50 ms sees it stopped), hardly any timer
 * interrupt comes, and jiffies are caught up by time afterwards.  With
 * "nohz=off" the tick keeps firing: 20 interrupts or more. */
void sleep_with_the_tick_stopped(struct ktest_case *tc)
{
	struct tick_sched *ts = tick_get_tick_sched(0);
	struct hrtimer_cpu_base *base = &per_cpu(hrtimer_bases, 0);
	bool nohz = ts->nohz_mode != NOHZ_MODE_INACTIVE;
	unsigned long sleeps, j0, j1;
	unsigned int events;
	ktime_t expires, t0, t1;
	s64 elapsed, advanced;
	int ret;

	KTEST_ASSERT(tc, smp_processor_id() == 0);

	/* A busy host can hold the wake-up back past a tick boundary: the
	 * best of a few sleeps is judged. */
	for (int attempt = 0; attempt < 3; attempt++) {
		probe = {};
		hrtimer_init(&probe.timer, CLOCK_MONOTONIC, HRTIMER_MODE_REL_HARD);
		probe.timer.function = probe_fn;

		sleeps = ts->idle_sleeps;
		events = base->nr_events;
		t0 = ktime_get();
		j0 = jiffies;
		hrtimer_start(&probe.timer, 50 * NSEC_PER_MSEC, HRTIMER_MODE_REL_HARD);
		expires = 100 * NSEC_PER_MSEC;
		set_current_state(TASK_UNINTERRUPTIBLE);
		ret = schedule_hrtimeout(&expires, HRTIMER_MODE_REL);
		t1 = ktime_get();
		j1 = jiffies;
		hrtimer_cancel(&probe.timer);

		KTEST_EXPECT_EQ(tc, ret, 0);
		KTEST_EXPECT(tc, t1 - t0 >= 100 * NSEC_PER_MSEC);
		KTEST_EXPECT(tc, probe.fired);
		KTEST_EXPECT(tc, probe.hardirq);
		elapsed = (t1 - t0) / TICK_NSEC;
		advanced = (s64)(j1 - j0);
		ktest_note(tc, "idle sleeps +%lu, timer interrupts +%u, %lld ns, jiffies +%lld",
			   ts->idle_sleeps - sleeps, base->nr_events - events, (long long)(t1 - t0),
			   (long long)advanced);

		if (!nohz) {
			KTEST_EXPECT(tc, !probe.stopped);
			if (base->hres_active)
				KTEST_EXPECT(tc, base->nr_events - events >= 20);
			return;
		}
		sleeps = ts->idle_sleeps - sleeps;
		events = base->nr_events - events;
		if (probe.stopped && sleeps && events < 5 && advanced <= elapsed + 1 &&
		    advanced >= elapsed - 1)
			break;
	}
	KTEST_EXPECT(tc, probe.stopped);
	KTEST_EXPECT(tc, sleeps > 0);
	/* Other timers (the clocksource watchdog's, delayed work) may wake
	 * the processor too: that is why a few sleeps are tried. */
	KTEST_EXPECT(tc, events < 5);
	KTEST_EXPECT(tc, advanced <= elapsed + 1 && advanced >= elapsed - 1);
}

/* After a late wake this processor waits in the force mask for the
 * broadcast to deliver its expired event. */
void settle_forced(struct ktest_case *tc, struct clock_event_device *bc)
{
	ktime_t until = ktime_get() + NSEC_PER_SEC;

	busy_for(TICK_NSEC);
	while (tick_check_broadcast_expired() && ktime_get() < until)
		busy_for(TICK_NSEC);
	if (tick_check_broadcast_expired()) {
		/* The emulated HPET lost the interrupt: nothing else would
		 * give this processor its tick back (the machine has no deep
		 * idle of its own). */
		ktest_note(tc, "broadcast interrupt lost; delivered by hand");
		local_irq_disable();
		bc->event_handler(bc);
		local_irq_enable();
	}
}

/* A processor whose device stops in deep idle hands its next event to the
 * broadcast device: entering with interrupts off shuts the local device
 * down, a halt is ended by the broadcast interrupt before the event plus
 * a tick, leaving gets the local device back, and the tick goes on.  In
 * periodic broadcast mode entering changes nothing. */
void broadcast_wakes_deep_idle(struct ktest_case *tc)
{
	struct clock_event_device *dev = tick_get_device(0)->evtdev;
	struct clock_event_device *bc = tick_get_broadcast_device()->evtdev;
	unsigned int irqs;
	unsigned long j;
	ktime_t next, woke;
	int ret;

	KTEST_ASSERT(tc, dev);
	if (!(dev->features & CLOCK_EVT_FEAT_C3STOP) || !bc) {
		ktest_note(tc, "%s keeps running in deep idle: nothing to broadcast", dev->name);
		local_irq_disable();
		KTEST_EXPECT_EQ(tc, tick_broadcast_oneshot_control(TICK_BROADCAST_ENTER), 0);
		KTEST_EXPECT_EQ(tc, tick_broadcast_oneshot_control(TICK_BROADCAST_EXIT), 0);
		local_irq_enable();
		return;
	}

	if (!tick_broadcast_oneshot_active()) {
		local_irq_disable();
		KTEST_EXPECT_EQ(tc, tick_broadcast_oneshot_control(TICK_BROADCAST_ENTER), 0);
		KTEST_EXPECT(tc, !cpumask_test_cpu(0, tick_get_broadcast_oneshot_mask()));
		KTEST_EXPECT_EQ(tc, tick_broadcast_oneshot_control(TICK_BROADCAST_EXIT), 0);
		local_irq_enable();
		return;
	}

	/* A busy host may stretch one halt past the mark: the best of a
	 * few attempts is judged. */
	bool in_time = false;

	for (int attempt = 0; attempt < 5 && !in_time; attempt++) {
		/* A late wake left this processor in the force mask until
		 * the broadcast delivers its event (entering meanwhile is
		 * refused, -EBUSY): let that happen. */
		if (attempt)
			settle_forced(tc, bc);
		local_irq_disable();
		next = dev->next_event;
		irqs = kstat_irqs((unsigned int)bc->irq);
		ret = tick_broadcast_oneshot_control(TICK_BROADCAST_ENTER);
		KTEST_EXPECT_EQ(tc, ret, 0);
		if (ret) {
			/* Refused: an idle loop would not halt now. */
			tick_broadcast_oneshot_control(TICK_BROADCAST_EXIT);
			local_irq_enable();
			continue;
		}
		KTEST_EXPECT(tc, clockevent_state_shutdown(dev));
		KTEST_EXPECT(tc, cpumask_test_cpu(0, tick_get_broadcast_oneshot_mask()));
		/* Interrupts on and halt in one step, as the idle loop does. */
		__asm__ __volatile__("sti; hlt" : : : "memory");
		woke = ktime_get();
		local_irq_disable();
		ret = tick_broadcast_oneshot_control(TICK_BROADCAST_EXIT);
		local_irq_enable();

		KTEST_EXPECT_EQ(tc, ret, 0);
		KTEST_EXPECT(tc, next != KTIME_MAX);
		KTEST_EXPECT(tc, kstat_irqs((unsigned int)bc->irq) > irqs);
		KTEST_EXPECT(tc, !cpumask_test_cpu(0, tick_get_broadcast_oneshot_mask()));
		KTEST_EXPECT(tc, !clockevent_state_shutdown(dev));
		in_time = woke < next + tick_period;
		if (!in_time)
			ktest_note(tc, "woke %lld ns after the event", (long long)(woke - next));
	}
	KTEST_EXPECT(tc, in_time);

	settle_forced(tc, bc);
	/* The tick goes on (a stalled host may hold it back a while). */
	j = jiffies;
	ktime_t until = ktime_get() + 2 * NSEC_PER_SEC;
	while (jiffies - j < 3 && ktime_get() < until)
		busy_for(TICK_NSEC);
	KTEST_EXPECT(tc, jiffies - j >= 3);
}

struct ktest_case tick_cases[] = {
	KTEST_CASE(duty_owner_and_devices),
	KTEST_CASE(mode_follows_options),
	KTEST_TIMED_CASE(jiffies_follow_the_clock),
	KTEST_TIMED_CASE(sleep_with_the_tick_stopped),
	KTEST_TIMED_CASE(broadcast_wakes_deep_idle),
};

} // namespace

KTEST_SUITE(tick, tick_cases, tick_suite_init);
