/* The timer wheel over fake jiffies: slot choice, random timers against a
 * plain model, expiry order, re-arming rules, the next-event answer for
 * tickless idle, the preemption-leak check, hot-plug migration, deleting a
 * running timer, and the jiffy sleeps and rounding built on the wheel.
 *
 * The main thread is processor 0 and runs its bases' expiry passes; a
 * thread that becomes processor 1 owns the second pair of bases, whose
 * passes the main thread runs through __run_timers. */
#include <gtest/gtest.h>

#include "../../lib/klog_capture.h"
#include "support/host_smp.h"

#include <tarel/cpu.h>
#include <tarel/delay.h>
#include <tarel/hrtimer.h>
#include <tarel/jiffies.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/timekeeping.h>
#include <tarel/timer.h>

#include "../../../../kernel/time/timer_internal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern "C" {
extern unsigned long tick_nohz_active;
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
}

/* Where migration sends timers; -1: the arming processor. */
static std::atomic<int> nohz_target{-1};

extern "C" int get_nohz_timer_target(void)
{
	int t = nohz_target.load();

	return t < 0 ? raw_smp_processor_id() : t;
}

namespace {

struct timer_base *base_of(int cpu, int idx)
{
	return per_cpu_ptr(&timer_bases[idx], cpu);
}

unsigned int slot_of(const struct timer_list *t)
{
	return (t->flags & TIMER_F_SLOT) >> TIMER_F_SLOT_SHIFT;
}

bool wheel_empty(struct timer_base *base)
{
	for (unsigned int i = 0; i < WHEEL_SIZE; i++)
		if (!hlist_empty(&base->vectors[i]))
			return false;
	return true;
}

/* Runs processor 0's timer soft interrupt after each jiffy up to j. */
void run_until(unsigned long j)
{
	while (time_before(jiffies, j)) {
		jiffies_64++;
		run_timer_softirq(nullptr);
	}
}

void step(unsigned long n = 1)
{
	run_until(jiffies + n);
}

class Wheel : public ::testing::Test {
protected:
	static bool ready;

	void SetUp() override
	{
		if (!ready) {
			/* Processor 1's per-CPU copy, made by a thread that
			 * becomes it, and possible so that its bases are set
			 * up with processor 0's. */
			std::thread([] { tarel_host_become_cpu(1, nullptr); }).join();
			set_cpu_possible(1, true);
			jiffies_64 = 0x100000;
			init_timers();
			ready = true;
		}
		for (int cpu = 0; cpu < 2; cpu++)
			for (int b = 0; b < NR_BASES; b++)
				ASSERT_TRUE(wheel_empty(base_of(cpu, b))) << "a test left a timer queued";
		/* A fresh jiffy, with every base caught up. */
		jiffies_64 = (jiffies_64 + 0x10000) & ~0xffffULL;
		for (int cpu = 0; cpu < 2; cpu++)
			for (int b = 0; b < NR_BASES; b++) {
				struct timer_base *base = base_of(cpu, b);

				base->clk = jiffies;
				base->next_expiry = jiffies + NEXT_TIMER_MAX_DELTA;
				base->is_idle = false;
				base->must_forward_clk = false;
				bitmap_zero(base->pending_map, WHEEL_SIZE);
			}
		nohz_target = -1;
	}
};
bool Wheel::ready;

/* ---- Slot choice ---- */

unsigned int expected_index(unsigned long expires, unsigned int lvl)
{
	return 64 * lvl + (unsigned int)(((expires + (1UL << (3 * lvl))) >> (3 * lvl)) % 64);
}

TEST_F(Wheel, SlotChoiceByDistance)
{
	const unsigned long clk = 0x12345;
	struct Case {
		const char *what;
		long delta;
		unsigned int idx;
	};
	const Case cases[] = {
		{"0 goes one slot ahead", 0, expected_index(clk, 0)},
		{"62 is still level 0", 62, expected_index(clk + 62, 0)},
		{"63 starts level 1", 63, expected_index(clk + 63, 1)},
		{"503 is still level 1", 503, expected_index(clk + 503, 1)},
		{"504 starts level 2", 504, expected_index(clk + 504, 2)},
		{"132120575 is level 7", 132120575, expected_index(clk + 132120575, 7)},
		{"132120576 starts level 8", 132120576, expected_index(clk + 132120576, 8)},
		{"overdue by 1: the slot processed next", -1, (unsigned int)(clk % 64)},
		{"overdue by much", -100000, (unsigned int)(clk % 64)},
		{"0x3effffff is not clamped", 0x3effffff, expected_index(clk + 0x3effffff, 8)},
		{"0x3f000000 is clamped", 0x3f000000, expected_index(clk + 0x3e000000, 8)},
		{"far beyond is clamped", 0x7000000000L, expected_index(clk + 0x3e000000, 8)},
	};
	for (const Case &c : cases)
		EXPECT_EQ(calc_wheel_index(clk + (unsigned long)c.delta, clk), c.idx) << c.what;
	/* The clamp moves the slot: 0x3effffff and 0x3f000000 differ. */
	EXPECT_NE(calc_wheel_index(clk + 0x3f000000, clk), expected_index(clk + 0x3f000000, 8));
}

/* ---- Random timers against a model ---- */

struct ModelTimer {
	struct timer_list t;
	int id;
	bool armed;
	unsigned long expires;
	/* The base clock when it was last put in a slot, and whether it was
	 * overdue then. */
	bool overdue;
	int runs;
};

struct Run {
	int id;
	unsigned long clk; /* the jiffy the pass processed */
	unsigned int level;
};

std::vector<ModelTimer> model;
std::vector<Run> runs;
std::vector<std::string> faults;

void model_fn(struct timer_list *t)
{
	ModelTimer *m = container_of(t, ModelTimer, t);
	struct timer_base *base = base_of(0, BASE_STD);
	unsigned long clk = base->clk - 1;
	unsigned int level = slot_of(t) / LVL_SIZE;

	runs.push_back({m->id, clk, level});
	if (!m->armed) {
		faults.push_back("timer " + std::to_string(m->id) + " ran while not armed");
		return;
	}
	if (!time_after(clk, m->expires))
		faults.push_back("timer " + std::to_string(m->id) + " ran early");
	if (!m->overdue && clk - m->expires > LVL_GRAN(level))
		faults.push_back("timer " + std::to_string(m->id) + " more than a granule late");
	if (timer_pending(t))
		faults.push_back("timer " + std::to_string(m->id) + " pending in its callback");
	m->armed = false;
	m->runs++;
}

TEST_F(Wheel, RandomTimersAgainstModel)
{
	for (unsigned int seed : {1u, 2u, 3u}) {
		std::mt19937 rng(seed);
		const int n = 300;

		model.assign(n, ModelTimer{});
		runs.clear();
		faults.clear();
		for (int i = 0; i < n; i++) {
			model[i].id = i;
			timer_setup(&model[i].t, model_fn, 0);
		}

		auto pick_delta = [&]() -> long {
			static const long ranges[] = {-20, 70, 600, 5000, 40000, 300000};
			long r = ranges[rng() % 6];
			if (r < 0)
				return -(long)(rng() % 20) - 1;
			return (long)(rng() % (unsigned long)r);
		};
		auto arm = [&](ModelTimer &m, unsigned long exp) {
			m.expires = exp;
			m.overdue = time_before(exp, base_of(0, BASE_STD)->clk);
			m.armed = true;
		};

		for (int op = 0; op < 6000; op++) {
			ModelTimer &m = model[rng() % n];
			unsigned long exp = jiffies + (unsigned long)pick_delta();

			switch (rng() % 8) {
			case 0:
				if (!m.armed) {
					m.t.expires = exp;
					add_timer(&m.t);
					arm(m, exp);
				}
				break;
			case 1:
			case 2: {
				int was = mod_timer(&m.t, exp);
				ASSERT_EQ(was, m.armed ? 1 : 0) << "mod_timer of " << m.id;
				if (!(m.armed && m.expires == exp))
					arm(m, exp);
				break;
			}
			case 3: {
				int was = del_timer(&m.t);
				ASSERT_EQ(was, m.armed ? 1 : 0) << "del_timer of " << m.id;
				m.armed = false;
				break;
			}
			case 4: {
				int was = timer_reduce(&m.t, exp);
				ASSERT_EQ(was, m.armed ? 1 : 0) << "timer_reduce of " << m.id;
				if (!m.armed || time_before(exp, m.expires))
					arm(m, exp);
				break;
			}
			case 5: {
				int was = mod_timer_pending(&m.t, exp);
				ASSERT_EQ(was, m.armed ? 1 : 0) << "mod_timer_pending of " << m.id;
				if (m.armed && m.expires != exp)
					arm(m, exp);
				break;
			}
			case 6:
				/* An idle stretch: the pass jumps to the next
				 * pending expiry. */
				if (rng() % 8 == 0) {
					jiffies_64 += rng() % 3000;
					run_timer_softirq(nullptr);
				}
				break;
			default:
				step(1 + rng() % 3);
				break;
			}
			ASSERT_EQ(m.t.expires, m.armed ? m.expires : m.t.expires) << "expiry of " << m.id;
			ASSERT_TRUE(faults.empty()) << faults.front() << " (seed " << seed << ")";
		}

		/* Run out the wheel: everything armed runs, once. */
		while (std::any_of(model.begin(), model.end(), [](const ModelTimer &m) { return m.armed; })) {
			jiffies_64 += 1000;
			run_timer_softirq(nullptr);
		}
		ASSERT_TRUE(faults.empty()) << faults.front() << " (seed " << seed << ")";
		EXPECT_TRUE(wheel_empty(base_of(0, BASE_STD)));
		for (const ModelTimer &m : model)
			EXPECT_FALSE(timer_pending(&m.t)) << m.id;

		/* Within one pass, coarser levels run first. */
		for (size_t i = 1; i < runs.size(); i++)
			if (runs[i].clk == runs[i - 1].clk)
				EXPECT_LE(runs[i].level, runs[i - 1].level) << "seed " << seed << " run " << i;
	}
}

/* ---- Expiry order ---- */

std::vector<std::string> order;

struct Named {
	struct timer_list t;
	const char *name;
};

void named_fn(struct timer_list *t)
{
	order.push_back(container_of(t, Named, t)->name);
}

TEST_F(Wheel, HighestLevelFirstNewestFirstInASlot)
{
	const unsigned long k = jiffies; /* a multiple of 64 */
	const unsigned long p = k + 1024, e = p - 1;
	Named x{{}, "X"}, y{{}, "Y"}, y2{{}, "Y2"}, a{{}, "A"}, b{{}, "B"}, c{{}, "C"};

	for (Named *n : {&x, &y, &y2, &a, &b, &c})
		timer_setup(&n->t, named_fn, 0);
	order.clear();

	mod_timer(&x.t, e); /* delta 1023: level 2 */
	EXPECT_EQ(slot_of(&x.t) / 64, 2u);
	run_until(k + 600);
	mod_timer(&y.t, e); /* delta 423: level 1 */
	mod_timer(&y2.t, e);
	EXPECT_EQ(slot_of(&y.t) / 64, 1u);
	run_until(k + 1000);
	for (Named *n : {&a, &b, &c})
		mod_timer(&n->t, e); /* delta 23: level 0 */
	EXPECT_EQ(slot_of(&a.t) / 64, 0u);

	run_until(p - 1);
	EXPECT_TRUE(order.empty()) << "ran at or before the expiry";
	run_until(p);
	EXPECT_EQ(order, (std::vector<std::string>{"X", "Y2", "Y", "C", "B", "A"}));
}

/* ---- Re-arming rules ---- */

void noop_fn(struct timer_list *t)
{
}

TEST_F(Wheel, SameExpiryNeedsNoLock)
{
	struct timer_list t;
	struct timer_base *base = base_of(0, BASE_STD);
	std::atomic<int> result{-1};

	timer_setup(&t, noop_fn, 0);
	mod_timer(&t, jiffies + 10);

	raw_spin_lock(&base->lock);
	std::thread other([&] { result = mod_timer(&t, jiffies + 10); });
	for (int i = 0; i < 2000 && result.load() < 0; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	int seen = result.load();
	raw_spin_unlock(&base->lock);
	other.join();
	EXPECT_EQ(seen, 1) << "mod_timer to the same expiry waited for the base lock";
	EXPECT_EQ(del_timer(&t), 1);
}

TEST_F(Wheel, ReduceAndPendingOnly)
{
	struct timer_list t;
	const unsigned long j = jiffies;

	timer_setup(&t, noop_fn, 0);

	EXPECT_EQ(mod_timer_pending(&t, j + 5), 0);
	EXPECT_FALSE(timer_pending(&t)) << "mod_timer_pending armed an idle timer";

	EXPECT_EQ(timer_reduce(&t, j + 100), 0);
	EXPECT_EQ(t.expires, j + 100);
	EXPECT_EQ(timer_reduce(&t, j + 200), 1);
	EXPECT_EQ(t.expires, j + 100) << "reduce moved the timer later";
	EXPECT_EQ(timer_reduce(&t, j + 99), 1);
	EXPECT_EQ(t.expires, j + 99) << "same slot, earlier expiry";
	EXPECT_EQ(timer_reduce(&t, j + 10), 1);
	EXPECT_EQ(t.expires, j + 10);
	EXPECT_EQ(slot_of(&t), calc_wheel_index(j + 10, jiffies));

	EXPECT_EQ(mod_timer_pending(&t, j + 300), 1);
	EXPECT_EQ(t.expires, j + 300);
	EXPECT_EQ(del_timer(&t), 1);
	EXPECT_EQ(del_timer(&t), 0);
	EXPECT_EQ(t.entry.next, (struct hlist_node *)0xdead000000000200UL);
}

/* ---- Next event for tickless idle ---- */

TEST_F(Wheel, NextEventForIdle)
{
	struct timer_base *base = base_of(0, BASE_STD);
	const unsigned long j = jiffies;
	const u64 basem = 1000000000ULL;
	struct timer_list t;

	EXPECT_EQ(__next_timer_interrupt(base), base->clk + 0x3fffffff);
	EXPECT_EQ(get_next_timer_interrupt(j, basem), (u64)KTIME_MAX);
	EXPECT_TRUE(base->is_idle);
	EXPECT_TRUE(base->must_forward_clk);
	timer_clear_idle();
	EXPECT_FALSE(base->is_idle);

	timer_setup(&t, noop_fn, 0);
	mod_timer(&t, j + 2); /* slot processed at j + 3 */
	EXPECT_EQ(__next_timer_interrupt(base), j + 3);
	EXPECT_EQ(get_next_timer_interrupt(j, basem), basem + 3 * TICK_NSEC);
	EXPECT_TRUE(base->is_idle);
	EXPECT_EQ(base->next_expiry, j + 3);

	base->is_idle = false;
	base->must_forward_clk = false;
	mod_timer(&t, j);
	EXPECT_EQ(get_next_timer_interrupt(j, basem), basem + TICK_NSEC);
	EXPECT_FALSE(base->is_idle) << "one tick ahead is no idle period";
	EXPECT_EQ(get_next_timer_interrupt(j + 1, basem), basem) << "due now";
	EXPECT_FALSE(base->is_idle);
	del_timer(&t);
	base->clk = jiffies;
	base->must_forward_clk = false;

	/* Deferrable timers do not count. */
	struct timer_list d;
	timer_setup(&d, noop_fn, TIMER_DEFERRABLE);
	mod_timer(&d, j + 2);
	EXPECT_EQ(get_next_timer_interrupt(j, basem), (u64)KTIME_MAX);
	del_timer(&d);
	base->is_idle = false;
	base->must_forward_clk = false;
}

TEST_F(Wheel, NextEventComparesHrtimers)
{
	const u64 basem = 1000000000ULL;
	struct hrtimer h;

	hrtimers_init();
	hrtimer_init(&h, CLOCK_MONOTONIC, HRTIMER_MODE_ABS_HARD);
	h.function = [](struct hrtimer *) -> enum hrtimer_restart { return HRTIMER_NORESTART; };

	/* Earlier than the empty wheel: rounded up to a whole tick. */
	hrtimer_start(&h, (ktime_t)(basem + 9000000), HRTIMER_MODE_ABS_HARD);
	EXPECT_EQ(get_next_timer_interrupt(jiffies, basem), basem + 12000000);
	/* Already due: now. */
	hrtimer_start(&h, (ktime_t)(basem - 1), HRTIMER_MODE_ABS_HARD);
	EXPECT_EQ(get_next_timer_interrupt(jiffies, basem), basem);
	/* Later than a wheel timer: the wheel's. */
	struct timer_list t;
	timer_setup(&t, noop_fn, 0);
	mod_timer(&t, jiffies + 1);
	hrtimer_start(&h, (ktime_t)(basem + 9000000), HRTIMER_MODE_ABS_HARD);
	EXPECT_EQ(get_next_timer_interrupt(jiffies, basem), basem + 2 * TICK_NSEC);
	hrtimer_cancel(&h);
	del_timer(&t);
}

/* ---- Callbacks ---- */

void leaky_fn(struct timer_list *t)
{
	preempt_count_add(2);
}

TEST_F(Wheel, PreemptLeakIsReportedAndRepaired)
{
	struct timer_list t;
	unsigned int warns = tarel_host_warn_count;
	int before = preempt_count();

	timer_setup(&t, leaky_fn, 0);
	mod_timer(&t, jiffies);
	step();
	EXPECT_EQ(preempt_count(), before) << "count not restored";
	ASSERT_EQ(tarel_host_warn_count, warns + 1);
	std::string text = tarel_host_warn_text[warns % 16];
	EXPECT_EQ(text.rfind("timer: ", 0), 0u) << text;
	char tail[64];
	snprintf(tail, sizeof(tail), " preempt leak: %08x -> %08x\n", before, before + 2);
	EXPECT_NE(text.find(tail), std::string::npos) << text;
}

/* ---- Migration ---- */

struct timer_list rearm_timer;
int rearm_cpu = -1;

void rearm_fn(struct timer_list *t)
{
	mod_timer(t, jiffies + 5);
	rearm_cpu = (int)(t->flags & TIMER_F_CPU);
}

TEST_F(Wheel, MigrationFollowsTheTargetExceptPinnedAndRunning)
{
	struct timer_list plain, pinned;

	timer_setup(&plain, noop_fn, 0);
	timer_setup(&pinned, noop_fn, TIMER_PINNED);
	timer_setup(&rearm_timer, rearm_fn, 0);

	/* Off until tickless mode is active. */
	nohz_target = 1;
	mod_timer(&plain, jiffies + 10);
	EXPECT_EQ(plain.flags & TIMER_F_CPU, 0u);

	tick_nohz_active = 1;
	timers_update_nohz();
	mod_timer(&plain, jiffies + 20);
	EXPECT_EQ(plain.flags & TIMER_F_CPU, 1u) << "unpinned timer stayed";
	EXPECT_TRUE(timer_pending(&plain));
	mod_timer(&pinned, jiffies + 20);
	EXPECT_EQ(pinned.flags & TIMER_F_CPU, 0u) << "pinned timer moved";

	/* Armed on processor 0 before migration chose 1; re-armed by its
	 * own callback while running there. */
	nohz_target = -1;
	mod_timer(&rearm_timer, jiffies + 1);
	nohz_target = 1;
	step(2);
	EXPECT_EQ(rearm_cpu, 0) << "a running timer moved away from its callback";
	EXPECT_TRUE(timer_pending(&rearm_timer));

	EXPECT_EQ(del_timer(&plain), 1);
	EXPECT_EQ(del_timer(&pinned), 1);
	EXPECT_EQ(del_timer(&rearm_timer), 1);
	EXPECT_TRUE(wheel_empty(base_of(1, BASE_STD)));

	/* The setting turns migration off again. */
	sysctl_timer_migration = 0;
	timers_update_migration();
	mod_timer(&plain, jiffies + 20);
	EXPECT_EQ(plain.flags & TIMER_F_CPU, 0u);
	EXPECT_EQ(del_timer(&plain), 1);
	sysctl_timer_migration = 1;
	tick_nohz_active = 0;
	timers_update_migration();
	nohz_target = -1;
}

/* ---- Hot-plug ---- */

int fired_on_dead_cpu_test;

void count_fn(struct timer_list *t)
{
	fired_on_dead_cpu_test++;
}

TEST_F(Wheel, DeadCpuTimersMoveKeepingTheirKind)
{
	struct Case {
		u32 flags;
		long delta;
	};
	const Case cases[] = {
		{0, 1}, {0, 100}, {0, 5000}, {TIMER_PINNED, 7},
		{TIMER_IRQSAFE, 64}, {TIMER_DEFERRABLE, 3}, {TIMER_DEFERRABLE | TIMER_PINNED, 700},
		{0, 200000},
	};
	struct timer_list timers[std::size(cases)];

	ASSERT_FALSE(cpu_online(1));
	timers_prepare_cpu(1);
	/* Processor 1's clock stood still while it was down. */
	for (int b = 0; b < NR_BASES; b++)
		base_of(1, b)->must_forward_clk = false;
	for (size_t i = 0; i < std::size(cases); i++) {
		timer_setup(&timers[i], count_fn, cases[i].flags);
		timers[i].expires = jiffies + (unsigned long)cases[i].delta;
		add_timer_on(&timers[i], 1);
		EXPECT_EQ(timers[i].flags & TIMER_F_CPU, 1u);
	}
	step(30); /* processor 0 moves on; processor 1 is dead */

	EXPECT_EQ(timers_dead_cpu(1), 0);
	for (int b = 0; b < NR_BASES; b++)
		EXPECT_TRUE(wheel_empty(base_of(1, b))) << "base " << b;
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(timers[i].flags & TIMER_F_CPU, 0u) << i;
		EXPECT_EQ(timers[i].flags & (TIMER_F_DEFER | TIMER_F_PIN | TIMER_F_HARDIRQ), cases[i].flags) << i;
		EXPECT_TRUE(timer_pending(&timers[i])) << i;
	}

	fired_on_dead_cpu_test = 0;
	run_until(jiffies + 300000);
	EXPECT_EQ(fired_on_dead_cpu_test, (int)std::size(cases));
}

/* ---- Deleting a running timer ---- */

std::atomic<bool> cb_entered, cb_release, cb_done;

void blocking_fn(struct timer_list *t)
{
	cb_entered = true;
	while (!cb_release.load())
		std::this_thread::yield();
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	cb_done = true;
}

template <typename F> bool wait_for(F cond, int ms = 5000)
{
	for (int i = 0; i < ms && !cond(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	return cond();
}

TEST_F(Wheel, DelTimerSyncWaitsForTheRunningCallbackBoostingIt)
{
	struct timer_list t;
	struct timer_base *base = base_of(1, BASE_STD);
	struct task_struct runner_task, waiter_task;
	std::atomic<int> waiter_ret{-2};
	std::atomic<bool> waiter_returned_before_done{false};

	tarel_host_init_task(&runner_task, 501, "runner");
	tarel_host_init_task(&waiter_task, 502, "waiter");
	/* The waiter is a real-time task: its wait boosts the pass. */
	waiter_task.prio = waiter_task.normal_prio = 40;
	cb_entered = cb_release = cb_done = false;

	timer_setup(&t, blocking_fn, 0);
	t.expires = jiffies + 1;
	add_timer_on(&t, 1);
	jiffies_64 += 2;

	std::thread runner([&] {
		tarel_host_become_cpu(3, &runner_task);
		__run_timers(base);
	});
	ASSERT_TRUE(wait_for([] { return cb_entered.load(); }));

	EXPECT_EQ(try_to_del_timer_sync(&t), -1);

	std::thread waiter([&] {
		tarel_host_become_cpu(2, &waiter_task);
		int r = del_timer_sync(&t);
		waiter_returned_before_done = !cb_done.load();
		waiter_ret = r;
	});
	ASSERT_TRUE(wait_for([&] { return atomic_read(&base->timer_waiters) == 1; }));
	EXPECT_TRUE(wait_for([&] { return READ_ONCE(runner_task.prio) == 40; }))
		<< "the waiter did not boost the expiry pass";
	EXPECT_EQ(waiter_ret.load(), -2) << "del_timer_sync returned while the callback ran";

	cb_release = true;
	waiter.join();
	runner.join();
	EXPECT_FALSE(waiter_returned_before_done.load());
	EXPECT_EQ(waiter_ret.load(), 0);
	EXPECT_EQ(runner_task.prio, runner_task.normal_prio) << "boost kept after the pass";
	EXPECT_EQ(try_to_del_timer_sync(&t), 0);
}

/* ---- Sleeps ---- */

struct Sleeper {
	struct task_struct task;
	std::thread th;
	std::atomic<bool> done{false};
	long result = 0;
	unsigned long woke_at = 0;

	template <typename F> void start(F body)
	{
		tarel_host_init_task(&task, 600, "sleeper");
		th = std::thread([this, body] {
			tarel_host_become_cpu(1, &task);
			result = body();
			woke_at = jiffies;
			done = true;
		});
	}

	/* Asleep with its timer on processor 1's wheel. */
	bool asleep()
	{
		return wait_for([this] {
			return READ_ONCE(task.state) != TASK_RUNNING &&
			       !bitmap_empty(base_of(1, BASE_STD)->pending_map, WHEEL_SIZE);
		});
	}

	/* Steps jiffies, running processor 1's pass, until the sleeper
	 * returns; the jiffy it returned at. */
	unsigned long step_until_done(unsigned long limit)
	{
		for (unsigned long i = 0; i < limit && !done.load(); i++) {
			jiffies_64++;
			__run_timers(base_of(1, BASE_STD));
			wait_for([this] { return done.load() || READ_ONCE(task.state) != TASK_RUNNING; }, 200);
		}
		th.join();
		return woke_at;
	}
};

TEST_F(Wheel, ScheduleTimeoutRunsOutOnTheWheel)
{
	const unsigned long j = jiffies;
	Sleeper s;

	s.start([] { return schedule_timeout_uninterruptible(3); });
	ASSERT_TRUE(s.asleep());
	/* Due at j + 3, its slot is processed at j + 4. */
	EXPECT_EQ(s.step_until_done(20), j + 4);
	EXPECT_EQ(s.result, 0);
	EXPECT_TRUE(wheel_empty(base_of(1, BASE_STD)));
}

TEST_F(Wheel, MsleepOneTakesTwoJiffiesAndMore)
{
	const unsigned long j = jiffies;
	Sleeper s;

	s.start([] {
		msleep(1);
		return 0L;
	});
	ASSERT_TRUE(s.asleep());
	EXPECT_EQ(s.step_until_done(20), j + 3);
}

TEST_F(Wheel, WokenEarlyReturnsTheRest)
{
	Sleeper s;

	s.start([] { return schedule_timeout_interruptible(100); });
	ASSERT_TRUE(s.asleep());
	for (int i = 0; i < 30; i++) {
		jiffies_64++;
		__run_timers(base_of(1, BASE_STD));
	}
	wake_up_process(&s.task);
	s.th.join();
	EXPECT_EQ(s.result, 70);
	EXPECT_TRUE(wheel_empty(base_of(1, BASE_STD))) << "the on-stack timer stayed queued";
}

TEST_F(Wheel, MsleepInterruptibleReportsTheRest)
{
	Sleeper s;

	s.start([] { return (long)msleep_interruptible(100); });
	ASSERT_TRUE(s.asleep());
	for (int i = 0; i < 6; i++) {
		jiffies_64++;
		__run_timers(base_of(1, BASE_STD));
	}
	tarel_host_signal_wake_up(&s.task, false);
	s.th.join();
	/* 100 ms is 25 jiffies, plus one: 20 left of 26. */
	EXPECT_EQ(s.result, 80);
	EXPECT_TRUE(wheel_empty(base_of(1, BASE_STD)));
}

TEST_F(Wheel, ScheduleTimeoutOddValues)
{
	klog::clear();
	__set_current_state(TASK_UNINTERRUPTIBLE);
	EXPECT_EQ(schedule_timeout(-1), 0);
	EXPECT_EQ(current->state, TASK_RUNNING);
	EXPECT_NE(klog::text.find("schedule_timeout: wrong timeout value ffffffffffffffff\n"), std::string::npos)
		<< klog::text;

	/* For ever: only a wake-up ends it. */
	Sleeper s;
	s.start([] { return schedule_timeout_uninterruptible(MAX_SCHEDULE_TIMEOUT); });
	ASSERT_TRUE(wait_for([&] { return READ_ONCE(s.task.state) != TASK_RUNNING; }));
	wake_up_process(&s.task);
	s.th.join();
	EXPECT_EQ(s.result, MAX_SCHEDULE_TIMEOUT);
}

TEST(Jiffies, MillisecondConversions)
{
	struct Case {
		unsigned int ms;
		unsigned long j;
	};
	const Case cases[] = {
		{0, 0}, {1, 1}, {4, 1}, {5, 2}, {100, 25},
		{0x7fffffff, 0x20000000},
		{0x80000000, 0x3ffffffffffffffeUL},
		{0xffffffff, 0x3ffffffffffffffeUL},
	};
	for (const Case &c : cases)
		EXPECT_EQ(msecs_to_jiffies(c.ms), c.j) << c.ms;
	EXPECT_EQ(MAX_JIFFY_OFFSET, 0x3ffffffffffffffeUL);
	EXPECT_EQ(jiffies_to_msecs(26), 104u);
}

TEST_F(Wheel, RoundingOntoSeconds)
{
	/* A whole second (a multiple of 250) well ahead of now. */
	const unsigned long s = (jiffies / 250 + 4) * 250;
	struct Case {
		const char *what;
		unsigned long j;
		int cpu;
		bool up;
		unsigned long want;
	};
	const Case cases[] = {
		{"10 past rounds down", s + 10, 0, false, s},
		{"61 past rounds down", s + 61, 0, false, s},
		{"62 past rounds up", s + 62, 0, false, s + 250},
		{"100 past rounds up", s + 100, 0, false, s + 250},
		{"on the second stays", s, 0, false, s},
		{"up form never rounds down", s + 10, 0, true, s + 250},
		{"up form on the second: the next", s, 0, true, s + 250},
		{"CPU 2 is skewed by -6", s + 10, 2, false, s - 6},
		{"CPU 2 up", s + 100, 2, true, s + 250 - 6},
		{"CPU 1 just before the second", s - 2, 1, false, s - 3},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.up ? __round_jiffies_up(c.j, c.cpu) : __round_jiffies(c.j, c.cpu), c.want) << c.what;

	/* Rounding down into the past gives the value back. */
	const unsigned long now_s = jiffies - jiffies % 250;
	jiffies_64 = now_s + 5;
	EXPECT_EQ(round_jiffies(now_s + 10), now_s + 10);
	EXPECT_EQ(round_jiffies_relative(5), 5UL);
	EXPECT_EQ(round_jiffies_up(now_s + 10), now_s + 250);
	EXPECT_EQ(round_jiffies_up_relative(5), 245UL);
	EXPECT_EQ(__round_jiffies_relative(100 - 5, 0), 245UL);
}

} // namespace
