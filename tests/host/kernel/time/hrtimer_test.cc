/* High-resolution timers over a fake 1 GHz clock and a fake device:
 * softness and base choice at initialisation, forwarding, queueing and
 * cancelling, re-arming inside the expiry pass, and the interrupt's retry
 * and hang rules. */
#include <gtest/gtest.h>

#include "../../lib/klog_capture.h"

#include <tarel/clockchips.h>
#include <tarel/clocksource.h>
#include <tarel/hrtimer.h>
#include <tarel/kernel.h>
#include <tarel/sched.h>
#include <tarel/start_kernel.h>
#include <tarel/timekeeping.h>

#include "../../../../kernel/time/tick-internal.h"

#include <string>
#include <vector>

struct hrtimer_cpu_base *hrtimer_this_cpu_base(void);
extern "C" unsigned int tarel_host_warn_count;

namespace {

/* The device: each program is recorded; non-forced programs fail while
 * refuse_unforced is set (the event is already in the past). */
struct Program {
	ktime_t expires;
	int force;
};
std::vector<Program> programs;
bool refuse_unforced;

} // namespace

extern "C" int tick_program_event(ktime_t expires, int force)
{
	programs.push_back({expires, force});
	return (refuse_unforced && !force) ? -ETIME : 0;
}

namespace {

/* A 1 GHz counter; each read advances it by step. */
u64 clock_now = 1000;
u64 clock_step;

u64 fake_read(struct clocksource *cs)
{
	u64 v = clock_now;

	clock_now += clock_step;
	return v;
}

struct clocksource fake_clock = {
	.read = fake_read,
	.mask = ~0ULL,
	.name = "fake-hrt",
	.rating = 500,
	.flags = CLOCK_SOURCE_IS_CONTINUOUS | CLOCK_SOURCE_VALID_FOR_HRES,
};

class Hrtimer : public ::testing::Test {
protected:
	static bool ready;

	void SetUp() override
	{
		if (!ready) {
			timekeeping_init();
			hrtimers_init();
			INIT_LIST_HEAD(&fake_clock.list);
			INIT_LIST_HEAD(&fake_clock.wd_list);
			__clocksource_update_freq_scale(&fake_clock, 1, 1000000000);
			ASSERT_EQ(timekeeping_notify(&fake_clock), 0);
			ready = true;
		}
		clock_step = 0;
		refuse_unforced = false;
		programs.clear();
	}
};
bool Hrtimer::ready;

TEST_F(Hrtimer, InitChoosesBaseAndSoftness)
{
	struct Case {
		const char *what;
		clockid_t clock;
		enum hrtimer_mode mode;
		unsigned int index;
		bool soft;
	};
	const Case cases[] = {
		{"relative REALTIME measures on MONOTONIC", CLOCK_REALTIME, HRTIMER_MODE_REL, HRTIMER_BASE_MONOTONIC_SOFT, true},
		{"absolute REALTIME stays", CLOCK_REALTIME, HRTIMER_MODE_ABS, HRTIMER_BASE_REALTIME_SOFT, true},
		{"ABS is soft", CLOCK_MONOTONIC, HRTIMER_MODE_ABS, HRTIMER_BASE_MONOTONIC_SOFT, true},
		{"ABS_SOFT is soft", CLOCK_BOOTTIME, HRTIMER_MODE_ABS_SOFT, HRTIMER_BASE_BOOTTIME_SOFT, true},
		{"ABS_HARD is hard", CLOCK_MONOTONIC, HRTIMER_MODE_ABS_HARD, HRTIMER_BASE_MONOTONIC, false},
		{"TAI hard", CLOCK_TAI, HRTIMER_MODE_REL_HARD, HRTIMER_BASE_TAI, false},
	};
	for (const Case &c : cases) {
		struct hrtimer t;

		hrtimer_init(&t, c.clock, c.mode);
		EXPECT_EQ(t.base->index, c.index) << c.what;
		EXPECT_EQ(!!t.is_soft, c.soft) << c.what;
		EXPECT_EQ(t.base->cpu_base, hrtimer_this_cpu_base()) << c.what;
	}

	struct hrtimer bad;
	unsigned int warns = tarel_host_warn_count;
	klog::clear();
	hrtimer_init(&bad, 5, HRTIMER_MODE_ABS_HARD);
	EXPECT_EQ(bad.base->index, (unsigned int)HRTIMER_BASE_MONOTONIC);
	EXPECT_TRUE(tarel_host_warn_count > warns ||
		    klog::text.find("Invalid clockid 5. Using MONOTONIC") != std::string::npos);
}

TEST_F(Hrtimer, Forward)
{
	struct Case {
		const char *what;
		ktime_t expires, now, interval;
		u64 overruns;
		ktime_t new_expires;
	};
	const ktime_t res = (ktime_t)hrtimer_resolution;
	const Case cases[] = {
		{"now before expiry: nothing", 1000, 999, 10 * res, 0, 1000},
		{"one interval", 1000, 1000, 10 * res, 1, 1000 + 10 * res},
		{"exact multiple gives delta / interval + 1", 0, 30 * res, 10 * res, 4, 40 * res},
		{"within the third interval", 0, 25 * res, 10 * res, 3, 30 * res},
		{"interval below the resolution uses it", 0, 0, 1, 1, res},
		{"saturates at the end of time", KTIME_MAX - 5, KTIME_MAX - 5, 10 * res, 1, KTIME_MAX},
	};
	for (const Case &c : cases) {
		struct hrtimer t;

		hrtimer_init(&t, CLOCK_MONOTONIC, HRTIMER_MODE_ABS_HARD);
		hrtimer_set_expires(&t, c.expires);
		EXPECT_EQ(hrtimer_forward(&t, c.now, c.interval), c.overruns) << c.what;
		EXPECT_EQ(hrtimer_get_expires(&t), c.new_expires) << c.what;
		EXPECT_EQ(hrtimer_get_softexpires(&t), c.new_expires) << c.what;
	}
}

int self_cancel_result;

enum hrtimer_restart cancel_self(struct hrtimer *t)
{
	self_cancel_result = hrtimer_try_to_cancel(t);
	return HRTIMER_NORESTART;
}

TEST_F(Hrtimer, StartCancelAndRunningCallback)
{
	struct hrtimer t;
	ktime_t now = ktime_get();

	hrtimer_init(&t, CLOCK_MONOTONIC, HRTIMER_MODE_ABS_HARD);
	t.function = cancel_self;
	hrtimer_start(&t, now + 1000000, HRTIMER_MODE_ABS_HARD);
	EXPECT_TRUE(hrtimer_is_queued(&t));
	EXPECT_TRUE(hrtimer_active(&t));
	EXPECT_EQ(hrtimer_get_next_event(), (u64)(now + 1000000));
	EXPECT_EQ(hrtimer_try_to_cancel(&t), 1);
	EXPECT_EQ(hrtimer_try_to_cancel(&t), 0);
	EXPECT_FALSE(hrtimer_active(&t));
	EXPECT_EQ(hrtimer_get_next_event(), (u64)KTIME_MAX);

	/* Relative start with an end-of-time interval saturates. */
	clock_now += 10;
	hrtimer_start(&t, KTIME_MAX - 1, HRTIMER_MODE_REL_HARD);
	EXPECT_EQ(hrtimer_get_expires(&t), KTIME_MAX);
	EXPECT_EQ(hrtimer_cancel(&t), 1);

	/* While its callback runs, a cancel reports -1. */
	hrtimer_start(&t, now + 1000, HRTIMER_MODE_ABS_HARD);
	clock_now += 2000;
	self_cancel_result = 99;
	hrtimer_run_queues();
	EXPECT_EQ(self_cancel_result, -1);
	EXPECT_FALSE(hrtimer_active(&t));
}

int rearm_runs;

enum hrtimer_restart rearm_once(struct hrtimer *t)
{
	/* The first run re-arms at the time it was due: it runs again in the
	 * same pass. */
	if (rearm_runs++ == 0)
		return HRTIMER_RESTART;
	return HRTIMER_NORESTART;
}

TEST_F(Hrtimer, RearmAtOrBeforeNowRunsAgainInThePass)
{
	struct hrtimer t;
	ktime_t now = ktime_get();

	hrtimer_init(&t, CLOCK_MONOTONIC, HRTIMER_MODE_ABS_HARD);
	t.function = rearm_once;
	hrtimer_start(&t, now + 10, HRTIMER_MODE_ABS_HARD);
	clock_now += 100;
	rearm_runs = 0;
	hrtimer_run_queues();
	EXPECT_EQ(rearm_runs, 2);
	EXPECT_FALSE(hrtimer_is_queued(&t));
}

enum hrtimer_restart rearm_now(struct hrtimer *t)
{
	/* Always due again by the time the pass looks. */
	hrtimer_set_expires(t, ktime_get() + 1);
	return HRTIMER_RESTART;
}

TEST_F(Hrtimer, ThreeFailedProgramsMeanAHang)
{
	struct hrtimer_cpu_base *cpu_base = hrtimer_this_cpu_base();
	struct clock_event_device dev {};
	struct hrtimer t;
	unsigned short retries = cpu_base->nr_retries, hangs = cpu_base->nr_hangs;

	hrtimer_init(&t, CLOCK_MONOTONIC, HRTIMER_MODE_ABS_HARD);
	t.function = rearm_now;
	hrtimer_start(&t, ktime_get() + 10, HRTIMER_MODE_ABS_HARD);

	cpu_base->hres_active = 1;
	refuse_unforced = true;
	/* Every clock read takes 20 ms: the interrupt takes longer than the
	 * 100 ms cap. */
	clock_step = 20000000;
	clock_now += 100;
	programs.clear();
	klog::clear();
	hrtimer_interrupt(&dev);
	clock_step = 0;

	EXPECT_TRUE(cpu_base->hang_detected);
	EXPECT_EQ(cpu_base->nr_retries, retries + 3);
	EXPECT_EQ(cpu_base->nr_hangs, hangs + 1);
	ASSERT_EQ(programs.size(), 4U);
	EXPECT_EQ(programs.back().force, 1);
	ASSERT_NE(klog::text.find("hrtimer: interrupt took "), std::string::npos) << klog::text;
	EXPECT_GT(cpu_base->max_hang_time, 100000000U);

	/* While the hang is flagged, starting a timer programs nothing. */
	programs.clear();
	struct hrtimer other;
	hrtimer_init(&other, CLOCK_MONOTONIC, HRTIMER_MODE_ABS_HARD);
	other.function = [](struct hrtimer *) { return HRTIMER_NORESTART; };
	hrtimer_start(&other, ktime_get() + 5, HRTIMER_MODE_ABS_HARD);
	EXPECT_TRUE(programs.empty());

	/* The message is printed once per boot. */
	klog::clear();
	clock_step = 20000000;
	hrtimer_interrupt(&dev);
	clock_step = 0;
	EXPECT_EQ(klog::text.find("hrtimer: interrupt took "), std::string::npos);

	/* A successful program clears the hang. */
	hrtimer_cancel(&t);
	hrtimer_cancel(&other);
	refuse_unforced = false;
	hrtimer_interrupt(&dev);
	EXPECT_FALSE(cpu_base->hang_detected);
	cpu_base->hres_active = 0;
}

TEST_F(Hrtimer, SleepersOfRealTimeTasksOrBeforeRunningAreHard)
{
	struct Case {
		const char *what;
		unsigned int policy;
		enum system_states state;
		enum hrtimer_mode mode;
		bool soft;
	};
	const Case cases[] = {
		{"normal task after boot", SCHED_NORMAL, SYSTEM_RUNNING, HRTIMER_MODE_REL, true},
		{"FIFO task", SCHED_FIFO, SYSTEM_RUNNING, HRTIMER_MODE_REL, false},
		{"round-robin task", SCHED_RR, SYSTEM_RUNNING, HRTIMER_MODE_ABS, false},
		{"deadline task", SCHED_DEADLINE, SYSTEM_RUNNING, HRTIMER_MODE_REL, false},
		{"normal task during boot", SCHED_NORMAL, SYSTEM_BOOTING, HRTIMER_MODE_REL, false},
		{"an explicit mode wins", SCHED_FIFO, SYSTEM_RUNNING, HRTIMER_MODE_REL_SOFT, true},
	};
	unsigned int policy = current->policy;
	enum system_states state = system_state;

	for (const Case &c : cases) {
		struct hrtimer_sleeper sl;

		current->policy = c.policy;
		system_state = c.state;
		hrtimer_init_sleeper(&sl, CLOCK_MONOTONIC, c.mode, current);
		EXPECT_EQ(!!sl.timer.is_soft, c.soft) << c.what;
		EXPECT_EQ(sl.task, current) << c.what;
	}
	current->policy = policy;
	system_state = state;
}

TEST_F(Hrtimer, SleeperExpiryClearsTheTask)
{
	struct hrtimer_sleeper sl;

	hrtimer_init_sleeper(&sl, CLOCK_MONOTONIC, HRTIMER_MODE_ABS_HARD, current);
	hrtimer_start(&sl.timer, ktime_get() + 100, HRTIMER_MODE_ABS_HARD);
	clock_now += 1000;
	hrtimer_run_queues();
	EXPECT_EQ(sl.task, nullptr);

	/* A zero time-out returns at once, running. */
	ktime_t zero = 0;
	set_current_state(TASK_INTERRUPTIBLE);
	EXPECT_EQ(schedule_hrtimeout(&zero, HRTIMER_MODE_REL), 0);
	EXPECT_EQ(current->state, TASK_RUNNING);
}

} // namespace
