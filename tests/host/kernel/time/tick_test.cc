/* Clock-event devices, tick devices, tick broadcast and tickless idle over
 * a fake 1 GHz clock, fake devices and test threads as processors:
 * programming with the minimum-delta retry, conversions, state switches
 * and unbinding; the choice of a processor's device, the jiffies duty and
 * the periodic emulation; the deep-idle protocol of the broadcast device;
 * the stop target, the duty hand-off, catching up jiffies and accounting
 * idle ticks, the skewed ticks and the statistics. */
#include <gtest/gtest.h>

#include "../../lib/klog_capture.h"
#include "../../support/host_smp.h"

#include <tarel/clockchips.h>
#include <tarel/clocksource.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/hrtimer.h>
#include <tarel/interrupt.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/start_kernel.h>
#include <tarel/tick.h>
#include <tarel/timer.h>
#include <tarel/timekeeping.h>

#include "../../../../kernel/time/tick-internal.h"
#include "../../../../kernel/time/tick-sched.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

extern "C" unsigned int tarel_host_warn_count;

/* Idle ticks the restart accounted (the test's own, over the weak
 * stand-in). */
static unsigned long idle_ticks_accounted;
extern "C" void account_idle_ticks(unsigned long ticks)
{
	idle_ticks_accounted += ticks;
}

namespace {

/* ---- The clock: a 1 GHz counter the test moves ---- */

u64 clock_now = 1000000000ULL;

u64 fake_read(struct clocksource *cs)
{
	return clock_now;
}

struct clocksource fake_clock = {
	.read = fake_read,
	.mask = ~0ULL,
	.name = "fake-tick",
	.rating = 500,
	.flags = CLOCK_SOURCE_IS_CONTINUOUS | CLOCK_SOURCE_VALID_FOR_HRES,
};

/* ---- Devices: every program and state change recorded ---- */

struct FakeDev {
	struct clock_event_device ced; /* first: the callbacks get back here */
	std::vector<unsigned long> programs;
	int fail_next = 0;   /* this many programs fail */
	bool fail_all = false;
	int periodic_calls = 0;
};

FakeDev *fake_of(struct clock_event_device *ced)
{
	return reinterpret_cast<FakeDev *>(ced);
}

int fake_next_event(unsigned long ticks, struct clock_event_device *ced)
{
	FakeDev *d = fake_of(ced);

	d->programs.push_back(ticks);
	if (d->fail_all)
		return -ETIME;
	if (d->fail_next > 0) {
		d->fail_next--;
		return -ETIME;
	}
	return 0;
}

int fake_periodic(struct clock_event_device *ced)
{
	fake_of(ced)->periodic_calls++;
	return 0;
}

std::vector<struct cpumask> broadcasts;

void fake_broadcast(const struct cpumask *mask)
{
	broadcasts.push_back(*mask);
}

/* A 1 GHz device: ticks are nanoseconds. */
void init_dev(FakeDev &d, const char *name, unsigned int features, int rating, const struct cpumask *mask)
{
	d.ced = {};
	d.programs.clear();
	d.fail_next = 0;
	d.fail_all = false;
	d.periodic_calls = 0;
	d.ced.name = name;
	d.ced.features = features;
	d.ced.rating = rating;
	d.ced.cpumask = mask;
	d.ced.irq = -1;
	d.ced.bound_on = -1;
	d.ced.set_next_event = fake_next_event;
	d.ced.set_state_periodic = fake_periodic;
	d.ced.broadcast = fake_broadcast;
	d.ced.mult = 1;
	d.ced.shift = 0;
	d.ced.min_delta_ns = 1000;
	d.ced.max_delta_ns = 10 * NSEC_PER_SEC;
	d.ced.min_delta_ticks = 1000;
	d.ced.max_delta_ticks = 10 * NSEC_PER_SEC;
}

constexpr unsigned int ONESHOT = CLOCK_EVT_FEAT_ONESHOT;
constexpr unsigned int PERIODIC = CLOCK_EVT_FEAT_PERIODIC;
constexpr unsigned int C3STOP = CLOCK_EVT_FEAT_C3STOP;

void register_dev(FakeDev &d)
{
	unsigned long flags;

	local_irq_save(flags);
	clockevents_register_device(&d.ced);
	local_irq_restore(flags);
}

/* Runs fn as processor cpu (a thread of its own). */
void on_cpu(int cpu, const std::function<void()> &fn)
{
	std::thread t([&] {
		tarel_host_become_cpu(cpu, nullptr);
		unsigned long flags;

		local_irq_save(flags);
		fn();
		local_irq_restore(flags);
	});
	t.join();
}

class Tick : public ::testing::Test {
protected:
	static bool ready;

	struct cpumask saved_possible, saved_online;

	void SetUp() override
	{
		if (!ready) {
			timekeeping_init();
			hrtimers_init();
			INIT_LIST_HEAD(&fake_clock.list);
			INIT_LIST_HEAD(&fake_clock.wd_list);
			__clocksource_update_freq_scale(&fake_clock, 1, NSEC_PER_SEC);
			ASSERT_EQ(timekeeping_notify(&fake_clock), 0);
			/* The wheel's bases of the four processors, whose
			 * next-event search tickless idle asks. */
			struct cpumask possible = *cpu_possible_mask;
			for (unsigned int cpu = 1; cpu < 4; cpu++) {
				on_cpu((int)cpu, [] {});
				set_cpu_possible(cpu, true);
			}
			init_timers();
			for (unsigned int cpu = 1; cpu < 4; cpu++)
				set_cpu_possible(cpu, cpumask_test_cpu((int)cpu, &possible));
			ready = true;
		}
		saved_possible = *cpu_possible_mask;
		saved_online = *cpu_online_mask;
		reset();
		for (unsigned int cpu = 1; cpu < 4; cpu++) {
			set_cpu_possible(cpu, true);
			set_cpu_online(cpu, true);
		}
		/* Periodic unless a case trusts the clock for high resolution. */
		fake_clock.flags &= ~CLOCK_SOURCE_VALID_FOR_HRES;
		broadcasts.clear();
		idle_ticks_accounted = 0;
		klog::clear();
	}
	void TearDown() override
	{
		reset();
		for (unsigned int cpu = 0; cpu < nr_cpu_ids; cpu++) {
			set_cpu_possible(cpu, cpumask_test_cpu((int)cpu, &saved_possible));
			set_cpu_online(cpu, cpumask_test_cpu((int)cpu, &saved_online));
		}
	}

	/* Timers first (cancelling may reprogram a device), then devices. */
	static void reset(void)
	{
		/* Every processor used has its own per-CPU copy first. */
		for (int cpu = 1; cpu < 4; cpu++)
			on_cpu(cpu, [] {});
		tick_sched_reset_for_test();
		for (int cpu = 0; cpu < 4; cpu++)
			on_cpu(cpu, [cpu] {
				hrtimers_prepare_cpu((unsigned int)cpu);
				timers_prepare_cpu((unsigned int)cpu);
				set_softirq_pending(0);
			});
		hrtimer_resolution = (unsigned int)TICK_NSEC;
		clockevents_reset_for_test();
		tick_reset_for_test();
		tick_broadcast_reset_for_test();
	}

	static void trust_clock_for_highres(void)
	{
		fake_clock.flags |= CLOCK_SOURCE_VALID_FOR_HRES;
	}
};
bool Tick::ready;

/* ---- Clock events ---- */

TEST_F(Tick, MinimumDeltaIsRaisedToOneTickThenGivenUp)
{
	static FakeDev d;

	init_dev(d, "stubborn", ONESHOT, 100, cpumask_of(0));
	d.ced.state_use_accessors = CLOCK_EVT_STATE_ONESHOT;
	d.fail_all = true;

	EXPECT_EQ(clockevents_program_event(&d.ced, ktime_get() + 100000, true), -ETIME);
	EXPECT_EQ(d.ced.next_event, KTIME_MAX);
	EXPECT_EQ(d.ced.min_delta_ns, 4000000u);

	/* 5000, then half again each round, capped at one tick; three
	 * attempts per value. */
	std::string want;
	std::vector<u64> steps;
	for (u64 v = 5000;; v += v / 2) {
		if (v > 4000000)
			v = 4000000;
		steps.push_back(v);
		want += "CE: stubborn increased min_delta_ns to " + std::to_string(v) + " nsec\n";
		if (v == 4000000)
			break;
	}
	want += "CE: Reprogramming failure. Giving up\n";
	EXPECT_EQ(klog::text, want);
	EXPECT_EQ(steps[1], 7500u);
	EXPECT_EQ(steps[2], 11250u);
	/* The forced first program, then three per minimum. */
	EXPECT_EQ(d.programs.size(), 1 + 3 * (steps.size() + 1));
	EXPECT_EQ(d.ced.retries, 3 * (steps.size() + 1));
}

TEST_F(Tick, ProgrammingNowNeedsForce)
{
	static FakeDev d;

	init_dev(d, "now", ONESHOT, 100, cpumask_of(0));
	d.ced.state_use_accessors = CLOCK_EVT_STATE_ONESHOT;

	EXPECT_EQ(clockevents_program_event(&d.ced, ktime_get(), false), -ETIME);
	EXPECT_TRUE(d.programs.empty());
	EXPECT_EQ(clockevents_program_event(&d.ced, ktime_get(), true), 0);
	ASSERT_EQ(d.programs.size(), 1u);
	EXPECT_EQ(d.programs[0], 1000u) << "the minimum delta";
	EXPECT_EQ(d.ced.next_event, ktime_get() + 1000);

	/* Clamped to the range in ticks. */
	d.programs.clear();
	EXPECT_EQ(clockevents_program_event(&d.ced, ktime_get() + 20 * NSEC_PER_SEC, false), 0);
	EXPECT_EQ(d.programs.back(), (unsigned long)(10 * NSEC_PER_SEC));
	EXPECT_EQ(clockevents_program_event(&d.ced, ktime_get() + 10, false), 0);
	EXPECT_EQ(d.programs.back(), 1000u);
}

TEST_F(Tick, TicksToNanoseconds)
{
	static FakeDev d;

	init_dev(d, "conv", ONESHOT, 100, cpumask_of(0));
	d.ced.mult = 3;
	d.ced.shift = 32;
	/* The shift overflows: all ones divided by the factor. */
	EXPECT_EQ(clockevent_delta2ns(1UL << 40, &d.ced), ~0ULL / 3);
	/* Three ticks a nanosecond: under a microsecond comes back as one;
	 * above, rounded up. */
	d.ced.shift = 0;
	EXPECT_EQ(clockevent_delta2ns(1, &d.ced), 1000u);
	EXPECT_EQ(clockevent_delta2ns(3001, &d.ced), 1001u);

	/* A 64-bit counter of 1 MHz is configured for ten minutes: the
	 * factor converts 600 s without overflow. */
	static FakeDev w;
	init_dev(w, "wide", ONESHOT, 100, cpumask_of(0));
	clockevents_config_and_register(&w.ced, 1000000, 1, ~0UL);
	unsigned __int128 ticks = ((unsigned __int128)600 * NSEC_PER_SEC * w.ced.mult) >> w.ced.shift;
	EXPECT_NEAR((double)ticks, 600e6, 600e6 / 100);
	EXPECT_LT((unsigned __int128)600 * NSEC_PER_SEC * w.ced.mult, (unsigned __int128)1 << 64);
}

TEST_F(Tick, StateSwitchesFollowCapabilities)
{
	static FakeDev d;

	init_dev(d, "oneshot-only", ONESHOT, 100, cpumask_of(0));
	d.ced.state_use_accessors = CLOCK_EVT_STATE_SHUTDOWN;
	clockevents_switch_state(&d.ced, CLOCK_EVT_STATE_PERIODIC);
	EXPECT_EQ(clockevent_state_get(&d.ced), CLOCK_EVT_STATE_SHUTDOWN);
	EXPECT_EQ(d.periodic_calls, 0);

	static FakeDev p;
	init_dev(p, "periodic", ONESHOT | PERIODIC, 100, cpumask_of(0));
	p.ced.state_use_accessors = CLOCK_EVT_STATE_PERIODIC;
	unsigned int warns = tarel_host_warn_count;
	klog::clear();
	clockevents_switch_state(&p.ced, CLOCK_EVT_STATE_ONESHOT_STOPPED);
	clockevents_switch_state(&p.ced, CLOCK_EVT_STATE_ONESHOT_STOPPED);
	EXPECT_EQ(clockevent_state_get(&p.ced), CLOCK_EVT_STATE_PERIODIC);
	EXPECT_EQ(tarel_host_warn_count, warns + 1) << "once";
}

TEST_F(Tick, UnbindingTheOnlyDeviceIsRefused)
{
	static FakeDev local, spare;

	init_dev(local, "local", ONESHOT | PERIODIC, 100, cpumask_of(0));
	register_dev(local);
	ASSERT_EQ(tick_get_device(0)->evtdev, &local.ced);
	EXPECT_EQ(clockevents_unbind_device(&local.ced, 0), -EBUSY);
	EXPECT_EQ(tick_get_device(0)->evtdev, &local.ced);

	/* A detached device goes at once. */
	init_dev(spare, "spare", ONESHOT | PERIODIC | CLOCK_EVT_FEAT_PERCPU, 50, cpumask_of(0));
	register_dev(spare);
	ASSERT_EQ(clockevent_state_get(&spare.ced), CLOCK_EVT_STATE_DETACHED);
	EXPECT_EQ(clockevents_unbind_device(&spare.ced, 0), 0);

	/* With a replacement registered, the tick device moves to it. */
	register_dev(spare);
	EXPECT_EQ(clockevents_unbind_by_name(0, "local\n", 6), 6);
	EXPECT_EQ(tick_get_device(0)->evtdev, &spare.ced);
	EXPECT_EQ(clockevents_unbind_by_name(0, "nosuch", 6), -ENODEV);
}

/* ---- Tick devices ---- */

TEST_F(Tick, FirstInstallerTakesTheDuty)
{
	static FakeDev d0, d1;

	init_dev(d0, "cpu0", ONESHOT | PERIODIC, 100, cpumask_of(0));
	init_dev(d1, "cpu1", ONESHOT | PERIODIC, 100, cpumask_of(1));
	register_dev(d0);
	EXPECT_EQ(tick_do_timer_cpu, 0);
	EXPECT_EQ(tick_period, 4000000);
	EXPECT_EQ(clockevent_state_get(&d0.ced), CLOCK_EVT_STATE_PERIODIC);
	EXPECT_EQ(d0.ced.event_handler, tick_handle_periodic);

	on_cpu(1, [&] { register_dev(d1); });
	EXPECT_EQ(tick_get_device(1)->evtdev, &d1.ced);
	EXPECT_EQ(tick_do_timer_cpu, 0);

	/* Each periodic tick of the owner advances jiffies and the next
	 * period; another processor's does not. */
	u64 j = jiffies_64;
	ktime_t next = tick_next_period;
	d0.ced.event_handler(&d0.ced);
	EXPECT_EQ(jiffies_64, j + 1);
	EXPECT_EQ(tick_next_period, next + 4000000);
	on_cpu(1, [&] { d1.ced.event_handler(&d1.ced); });
	EXPECT_EQ(jiffies_64, j + 1);
}

TEST_F(Tick, SelectionRules)
{
	static struct cpumask both;
	cpumask_clear(&both);
	cpumask_set_cpu(0, &both);
	cpumask_set_cpu(1, &both);

	struct Step {
		const char *what;
		const char *name;
		unsigned int features;
		int rating;
		const struct cpumask *mask;
		bool becomes_tick, becomes_broadcast;
	};
	/* In order on processor 0. */
	const Step steps[] = {
		{"a shared device serves when there is none", "shared", ONESHOT, 100, &both, true, false},
		{"a local one of equal rating wins by its mask", "local", ONESHOT, 100, cpumask_of(0), true, true},
		{"a shared one never replaces a local one", "better-shared", ONESHOT, 300, &both, false, true},
		{"equal rating and mask loses", "same", ONESHOT | CLOCK_EVT_FEAT_PERCPU, 100, cpumask_of(0), false, false},
		{"a higher rating wins", "higher", ONESHOT | CLOCK_EVT_FEAT_PERCPU, 150, cpumask_of(0), true, false},
		{"periodic-only never beats one-shot", "periodic", PERIODIC | CLOCK_EVT_FEAT_PERCPU, 400, cpumask_of(0), false, false},
	};
	static FakeDev devs[6];
	for (size_t i = 0; i < 6; i++) {
		const Step &s = steps[i];
		struct clock_event_device *bc_before = tick_get_broadcast_device()->evtdev;

		init_dev(devs[i], s.name, s.features, s.rating, s.mask);
		register_dev(devs[i]);
		EXPECT_EQ(tick_get_device(0)->evtdev == &devs[i].ced, s.becomes_tick) << s.what;
		EXPECT_EQ(tick_get_broadcast_device()->evtdev != bc_before, s.becomes_broadcast) << s.what;
	}
	/* The displaced shared device became the broadcast device, and the
	 * better shared one replaced it there. */
	EXPECT_EQ(tick_get_broadcast_device()->evtdev, &devs[2].ced);
}

TEST_F(Tick, PeriodicEmulationSkipsWholePeriods)
{
	static FakeDev d;

	init_dev(d, "emulated", ONESHOT, 100, cpumask_of(0));
	register_dev(d);
	ASSERT_EQ(clockevent_state_get(&d.ced), CLOCK_EVT_STATE_ONESHOT);
	ktime_t first = d.ced.next_event;

	/* Three programs refused: the tick moves on by three more periods. */
	d.fail_next = 3;
	d.ced.event_handler(&d.ced);
	EXPECT_EQ(d.ced.next_event, first + 4 * 4000000);
	EXPECT_EQ((d.ced.next_event - first) % 4000000, 0);
}

TEST_F(Tick, DutyHandedOverToNobodyWhenNoneIsOnline)
{
	static FakeDev d;

	init_dev(d, "cpu0", ONESHOT | PERIODIC, 100, cpumask_of(0));
	register_dev(d);
	ASSERT_EQ(tick_do_timer_cpu, 0);
	set_cpu_online(0, false);
	for (unsigned int cpu = 1; cpu < 4; cpu++)
		set_cpu_online(cpu, false);
	tick_handover_do_timer();
	set_cpu_online(0, true);
	EXPECT_EQ(tick_do_timer_cpu, TICK_DO_TIMER_NONE);

	/* With another processor online, it takes the duty. */
	tick_do_timer_cpu = 0;
	set_cpu_online(0, false);
	set_cpu_online(2, true);
	tick_handover_do_timer();
	set_cpu_online(0, true);
	EXPECT_EQ(tick_do_timer_cpu, 2);
}

/* ---- Broadcast ---- */

class Broadcast : public Tick {
protected:
	FakeDev bc;
	FakeDev local[3];

	/* The HPET-like broadcast device and a local device that stops in
	 * deep idle on processors 0 to 2, all in one-shot mode. */
	void SetUp() override
	{
		Tick::SetUp();
		init_dev(bc, "bc", ONESHOT | PERIODIC | CLOCK_EVT_FEAT_DYNIRQ, 50, cpu_possible_mask);
		register_dev(bc);
		for (int cpu = 0; cpu < 3; cpu++) {
			init_dev(local[cpu], "local", ONESHOT | C3STOP, 100, cpumask_of(cpu));
			on_cpu(cpu, [&] {
				register_dev(local[cpu]);
				ASSERT_EQ(tick_switch_to_oneshot(local_handler), 0);
			});
		}
		ASSERT_EQ(tick_get_broadcast_device()->evtdev, &bc.ced);
		ASSERT_TRUE(tick_broadcast_oneshot_active());
	}

	static void local_handler(struct clock_event_device *dev)
	{
	}

	int control(int cpu, enum tick_broadcast_state state)
	{
		int ret;

		on_cpu(cpu, [&] { ret = tick_broadcast_oneshot_control(state); });
		return ret;
	}

	void program_local(int cpu, ktime_t expires)
	{
		on_cpu(cpu, [&] { tick_program_event(expires, 1); });
	}

	bool expired(int cpu)
	{
		int ret;

		on_cpu(cpu, [&] { ret = tick_check_broadcast_expired(); });
		return ret;
	}
};

TEST_F(Broadcast, EarliestSleeperProgramsTheDevice)
{
	ktime_t t = ktime_get();

	program_local(1, t + 5000000);
	program_local(2, t + 3000000);
	EXPECT_EQ(control(1, TICK_BROADCAST_ENTER), 0);
	EXPECT_EQ(clockevent_state_get(&local[1].ced), CLOCK_EVT_STATE_SHUTDOWN);
	EXPECT_EQ(bc.ced.next_event, t + 5000000);
	EXPECT_TRUE(cpumask_equal(bc.ced.cpumask, cpumask_of(1)));
	EXPECT_EQ(control(2, TICK_BROADCAST_ENTER), 0);
	EXPECT_EQ(bc.ced.next_event, t + 3000000);
	EXPECT_TRUE(cpumask_equal(bc.ced.cpumask, cpumask_of(2))) << "the interrupt follows";

	/* At t+3 ms processor 2 is woken, and the device goes on for 1. */
	clock_now += 3000000;
	bc.ced.event_handler(&bc.ced);
	ASSERT_EQ(broadcasts.size(), 1u);
	EXPECT_TRUE(cpumask_equal(&broadcasts[0], cpumask_of(2)));
	EXPECT_EQ(bc.ced.next_event, t + 5000000);
	EXPECT_TRUE(cpumask_equal(bc.ced.cpumask, cpumask_of(1)));

	/* Processor 2 was pending: leaving reprograms nothing. */
	size_t programs = local[2].programs.size();
	EXPECT_EQ(control(2, TICK_BROADCAST_EXIT), 0);
	EXPECT_EQ(local[2].programs.size(), programs);
	EXPECT_EQ(clockevent_state_get(&local[2].ced), CLOCK_EVT_STATE_ONESHOT);

	/* Processor 1 leaves early: its own device takes the event again. */
	programs = local[1].programs.size();
	EXPECT_EQ(control(1, TICK_BROADCAST_EXIT), 0);
	EXPECT_EQ(local[1].ced.next_event, t + 5000000);
	EXPECT_EQ(local[1].programs.size(), programs + 1);
	EXPECT_EQ(local[1].programs.back(), 2000000u);
	EXPECT_FALSE(expired(1));
}

TEST_F(Broadcast, LeavingAfterTheEventWaitsForTheBroadcast)
{
	ktime_t t = ktime_get();

	program_local(1, t + 1000000);
	EXPECT_EQ(control(1, TICK_BROADCAST_ENTER), 0);
	clock_now += 2000000;
	EXPECT_EQ(control(1, TICK_BROADCAST_EXIT), 0);
	EXPECT_TRUE(expired(1)) << "in the force mask: the idle loop polls";
	/* Entering again while forced is refused. */
	EXPECT_EQ(control(1, TICK_BROADCAST_ENTER), -EBUSY);
	EXPECT_EQ(control(1, TICK_BROADCAST_EXIT), 0);

	bc.ced.event_handler(&bc.ced);
	ASSERT_EQ(broadcasts.size(), 1u);
	EXPECT_TRUE(cpumask_test_cpu(1, &broadcasts[0]));
	EXPECT_FALSE(expired(1));
}

TEST_F(Tick, DeepIdleNeedsABroadcastDevice)
{
	static FakeDev local, bc;
	int ret;

	init_dev(local, "local", ONESHOT | C3STOP, 100, cpumask_of(0));
	register_dev(local);
	local_irq_disable();
	ret = tick_broadcast_oneshot_control(TICK_BROADCAST_ENTER);
	local_irq_enable();
	EXPECT_EQ(ret, -EBUSY);

	/* Periodic broadcast wakes every tick: nothing to do. */
	init_dev(bc, "bc", ONESHOT | PERIODIC, 50, cpu_possible_mask);
	register_dev(bc);
	ASSERT_EQ(tick_get_broadcast_device()->evtdev, &bc.ced);
	ASSERT_FALSE(tick_broadcast_oneshot_active());
	local_irq_disable();
	ret = tick_broadcast_oneshot_control(TICK_BROADCAST_ENTER);
	local_irq_enable();
	EXPECT_EQ(ret, 0);
	EXPECT_TRUE(cpumask_empty(tick_get_broadcast_oneshot_mask()));

	/* Off after force is ignored. */
	tick_broadcast_control(TICK_BROADCAST_FORCE);
	EXPECT_TRUE(cpumask_test_cpu(0, tick_get_broadcast_mask()));
	EXPECT_EQ(clockevent_state_get(&local.ced), CLOCK_EVT_STATE_SHUTDOWN);
	tick_broadcast_control(TICK_BROADCAST_OFF);
	EXPECT_TRUE(cpumask_test_cpu(0, tick_get_broadcast_mask()));
	EXPECT_EQ(clockevent_state_get(&bc.ced), CLOCK_EVT_STATE_PERIODIC);
}

TEST_F(Tick, BroadcastDeviceNeedsAStrictlyHigherRating)
{
	static FakeDev local, a, b, c;

	init_dev(local, "local", ONESHOT, 300, cpumask_of(0));
	register_dev(local);
	init_dev(a, "a", ONESHOT, 50, cpu_possible_mask);
	init_dev(b, "b", ONESHOT, 50, cpu_possible_mask);
	init_dev(c, "c", ONESHOT, 51, cpu_possible_mask);
	register_dev(a);
	EXPECT_EQ(tick_get_broadcast_device()->evtdev, &a.ced);
	register_dev(b);
	EXPECT_EQ(tick_get_broadcast_device()->evtdev, &a.ced);
	register_dev(c);
	EXPECT_EQ(tick_get_broadcast_device()->evtdev, &c.ced);
	/* One that stops in deep idle is never taken. */
	static FakeDev d;
	init_dev(d, "d", ONESHOT | C3STOP, 400, cpu_possible_mask);
	register_dev(d);
	EXPECT_EQ(tick_get_broadcast_device()->evtdev, &c.ced);
}

TEST_F(Tick, MissingBroadcastFunctionIsReportedOnce)
{
	static FakeDev bc, l0, l1;

	init_dev(bc, "bc", ONESHOT | PERIODIC, 50, cpu_possible_mask);
	register_dev(bc);
	init_dev(l0, "mute0", ONESHOT | C3STOP, 100, cpumask_of(0));
	init_dev(l1, "mute1", ONESHOT | C3STOP, 100, cpumask_of(1));
	l0.ced.broadcast = nullptr;
	l1.ced.broadcast = nullptr;
	register_dev(l0);
	on_cpu(1, [&] { register_dev(l1); });
	std::string want = "mute0 depends on broadcast, but no broadcast function available\n";
	/* Printed once per boot: an earlier case may have used it up. */
	EXPECT_TRUE(klog::text == want || klog::text.empty()) << klog::text;
	ASSERT_NE(l1.ced.broadcast, nullptr);

	struct cpumask one;
	cpumask_clear(&one);
	cpumask_set_cpu(1, &one);
	klog::clear();
	l1.ced.broadcast(&one);
	l1.ced.broadcast(&one);
	EXPECT_EQ(klog::text, "Failed to broadcast timer tick. Some CPUs may be unresponsive.\n");
}

/* ---- Tickless idle ---- */

class Nohz : public Tick {
protected:
	FakeDev dev;

	/* Processor 0 on a one-shot device, in low-resolution nohz mode
	 * (high resolution when highres), owning the duty. */
	void start(bool highres)
	{
		/* The tick boundaries fall on multiples of a tick. */
		clock_now += (4000000 - (u64)ktime_get() % 4000000) % 4000000;
		trust_clock_for_highres();
		init_dev(dev, "local", ONESHOT | PERIODIC, 100, cpumask_of(0));
		register_dev(dev);
		local_irq_disable();
		if (highres) {
			hrtimer_run_queues();
		} else {
			ASSERT_EQ(tick_check_oneshot_change(1), 0);
		}
		local_irq_enable();
		ASSERT_EQ(tick_get_tick_sched(0)->nohz_mode, highres ? NOHZ_MODE_HIGHRES : NOHZ_MODE_LOWRES);
		ASSERT_EQ(tick_do_timer_cpu, 0);
	}

	/* The idle loop's entry up to the stop decision, with interrupts off. */
	void idle_stop(void)
	{
		tick_nohz_idle_enter();
		local_irq_disable();
		tick_nohz_idle_stop_tick();
		local_irq_enable();
	}

	void idle_exit(void)
	{
		tick_nohz_idle_exit();
	}
};

TEST_F(Nohz, StatisticsAreAllOnesUntilActive)
{
	EXPECT_EQ(get_cpu_idle_time_us(0, nullptr), ~0ULL);
	EXPECT_EQ(get_cpu_iowait_time_us(0, nullptr), ~0ULL);
	start(false);
	EXPECT_NE(get_cpu_idle_time_us(0, nullptr), ~0ULL);

	/* Idle time follows the clock; a read without an update time leaves
	 * the record, one with it closes the slice. */
	tick_nohz_idle_enter();
	u64 before = get_cpu_idle_time_us(0, nullptr);
	clock_now += 3000000;
	EXPECT_EQ(get_cpu_idle_time_us(0, nullptr), before + 3000);
	EXPECT_EQ(tick_get_tick_sched(0)->idle_sleeptime, (ktime_t)before * 1000);
	u64 at;
	EXPECT_EQ(get_cpu_idle_time_us(0, &at), before + 3000);
	EXPECT_EQ(at, (u64)ktime_get() / 1000);
	EXPECT_EQ(tick_get_tick_sched(0)->idle_sleeptime, (ktime_t)(before + 3000) * 1000);
	idle_exit();
}

TEST_F(Nohz, TimerWithinATickKeepsTheTick)
{
	struct hrtimer soon;

	start(false);
	hrtimer_init(&soon, CLOCK_MONOTONIC, HRTIMER_MODE_REL_HARD);
	soon.function = [](struct hrtimer *) { return HRTIMER_NORESTART; };
	hrtimer_start(&soon, 2000000, HRTIMER_MODE_REL_HARD);

	idle_stop();
	struct tick_sched *ts = tick_get_tick_sched(0);
	EXPECT_EQ(ts->timer_expires, 0u) << "target 0: keep ticking";
	EXPECT_FALSE(ts->tick_stopped);
	EXPECT_EQ(ts->idle_calls, 1u);
	EXPECT_EQ(ts->idle_sleeps, 0u);
	idle_exit();
	hrtimer_cancel(&soon);
}

TEST_F(Nohz, DutyOwnerSleepsNoLongerThanTheClocksourceAllows)
{
	start(false);
	struct tick_sched *ts = tick_get_tick_sched(0);

	idle_stop();
	ASSERT_TRUE(ts->tick_stopped);
	u64 limit = timekeeping_max_deferment();
	EXPECT_EQ(ts->timer_expires, (u64)tick_init_jiffy_update() + limit);
	EXPECT_EQ(tick_do_timer_cpu, TICK_DO_TIMER_NONE) << "the duty is given up";
	EXPECT_TRUE(ts->do_timer_last);
	EXPECT_EQ(dev.ced.next_event, (ktime_t)ts->timer_expires);
	idle_exit();
	EXPECT_FALSE(ts->tick_stopped);

	/* Nobody took the duty: the last owner keeps the limit. */
	idle_stop();
	EXPECT_EQ(ts->next_tick, (ktime_t)(tick_init_jiffy_update() + limit));
	idle_exit();

	/* Another processor owns it: nothing due means no wake-up at all,
	 * and the low-resolution device is left as it is. */
	tick_do_timer_cpu = 1;
	size_t programs = dev.programs.size();
	ktime_t programmed = dev.ced.next_event;
	idle_stop();
	EXPECT_EQ(ts->next_tick, KTIME_MAX);
	EXPECT_EQ(dev.programs.size(), programs);
	EXPECT_EQ(dev.ced.next_event, programmed);
	EXPECT_FALSE(ts->do_timer_last);
	idle_exit();
}

TEST_F(Nohz, HighResolutionCancelsTheTickWhenNothingIsDue)
{
	start(true);
	struct tick_sched *ts = tick_get_tick_sched(0);

	EXPECT_EQ(hrtimer_resolution, 1u);
	EXPECT_TRUE(hrtimer_active(&ts->sched_timer));
	tick_do_timer_cpu = 1;
	idle_stop();
	EXPECT_TRUE(ts->tick_stopped);
	EXPECT_EQ(ts->next_tick, KTIME_MAX);
	EXPECT_FALSE(hrtimer_active(&ts->sched_timer));
	idle_exit();
	EXPECT_TRUE(hrtimer_active(&ts->sched_timer));
	EXPECT_EQ((hrtimer_get_expires(&ts->sched_timer) - tick_init_jiffy_update()) % 4000000, 0);
}

TEST_F(Nohz, WakingAfterTenPeriodsCatchesUpAtOnce)
{
	start(false);
	struct tick_sched *ts = tick_get_tick_sched(0);

	idle_stop();
	ASSERT_TRUE(ts->tick_stopped);
	ktime_t base = tick_init_jiffy_update();
	u64 j = jiffies_64;

	/* Ten periods and a bit later, with no interrupt in between. */
	clock_now = (u64)(base + 10 * 4000000 + 1234) - (u64)(ktime_get() - (ktime_t)clock_now);
	ASSERT_EQ(ktime_get(), base + 10 * 4000000 + 1234);
	idle_exit();
	EXPECT_EQ(jiffies_64, j + 10);
	EXPECT_EQ(tick_init_jiffy_update(), base + 10 * 4000000) << "on a tick boundary";
	EXPECT_EQ(idle_ticks_accounted, 10u);
	EXPECT_EQ(dev.ced.next_event, base + 11 * 4000000) << "the next boundary";
}

TEST_F(Nohz, SkewTickSpreadsTheProcessors)
{
	for (unsigned int cpu = 4; cpu < nr_cpu_ids; cpu++)
		set_cpu_possible(cpu, false);
	ASSERT_EQ(num_possible_cpus(), 4u);
	sched_skew_tick = 1;
	trust_clock_for_highres();

	static FakeDev devs[4];
	for (int cpu = 0; cpu < 4; cpu++) {
		init_dev(devs[cpu], "local", ONESHOT, 100, cpumask_of(cpu));
		on_cpu(cpu, [&] {
			register_dev(devs[cpu]);
			hrtimer_run_queues();
		});
	}
	ktime_t base = tick_init_jiffy_update();
	for (int cpu = 0; cpu < 4; cpu++) {
		struct tick_sched *ts = tick_get_tick_sched(cpu);

		ASSERT_EQ(ts->nohz_mode, NOHZ_MODE_HIGHRES) << cpu;
		EXPECT_EQ((hrtimer_get_expires(&ts->sched_timer) - base) % 4000000, cpu * 500000) << cpu;
		on_cpu(cpu, [&] { hrtimer_cancel(&ts->sched_timer); });
	}
	sched_skew_tick = 0;
}

} // namespace
