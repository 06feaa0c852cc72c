/* The hot-plug state machine without a processor to start: the death
 * handshake against a scripted clock, dynamic states, installation with
 * its rollback, multi-instance steps, failure injection and the control
 * files' handlers.  Processors the tests mark online have no hot-plug
 * thread, so their callbacks run here (support/cpuhp_env.cc). */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tarel/cpu.h>
#include <tarel/cpuhotplug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/list.h>
#include <tarel/smp.h>

#include "../../../kernel/cpuhp.h"
#include "support/host_smp.h"

extern "C" {
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
}

static const char *last_warning()
{
	return tarel_host_warn_text[(tarel_host_warn_count - 1) % 16];
}

/*
 * The death handshake.  Busy waits and sleeps advance a clock; the dying
 * processor reports during the first wait that reaches its time of death.
 */

static unsigned long clock_us;
static long death_at_us = -1;
static const int dying_cpu = 2;

static void report_death_as_dying_cpu(bool *result)
{
	int me = tarel_host_cpu;

	tarel_host_cpu = dying_cpu;
	*result = cpu_report_death();
	tarel_host_cpu = me;
}

static bool reported_in_wait;

/* Processors 1-3 get per-CPU copies of their own; the test thread stays
 * processor 0. */
static void make_cpus()
{
	for (int cpu = 1; cpu < 4; cpu++)
		tarel_host_become_cpu(cpu, nullptr);
	tarel_host_become_cpu(0, nullptr);
}

extern "C" void __udelay(unsigned long usecs)
{
	clock_us += usecs;
	if (death_at_us >= 0 && clock_us >= (unsigned long)death_at_us) {
		death_at_us = -1;
		report_death_as_dying_cpu(&reported_in_wait);
	}
}

/* Each tick of the wait is 4 ms (HZ 250). */
static constexpr unsigned long tick_us = 4000;

/* The wait sleeps a number of ticks: the fake clock moves by them (this
 * definition wins over the timer wheel's). */
extern "C" long schedule_timeout_uninterruptible(long timeout)
{
	__udelay((unsigned long)timeout * tick_us);
	return 0;
}
/* The first look after 5 us of busy waiting. */
static constexpr unsigned long first_look_us = 5;

/* Clock value when the wait looks again after n intervals. */
static unsigned long boundary_us(const std::vector<int> &intervals, size_t n)
{
	unsigned long ticks = 0;

	for (size_t i = 0; i < n; i++)
		ticks += (unsigned long)intervals[i];
	return first_look_us + ticks * tick_us;
}

TEST(DeathHandshake, EachIntervalIsTenPercentLongerRoundedUp)
{
	/* A death just after one look is seen at the next: the gap between
	 * the two is the interval. */
	const std::vector<int> intervals = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15 };

	make_cpus();
	for (size_t n = 1; n < intervals.size(); n++) {
		SCOPED_TRACE("interval " + std::to_string(n));
		cpu_set_state_online(dying_cpu);
		clock_us = 0;
		death_at_us = (long)boundary_us(intervals, n - 1) + 1;
		EXPECT_TRUE(cpu_wait_death(dying_cpu, 5));
		EXPECT_EQ(clock_us, boundary_us(intervals, n));
		EXPECT_TRUE(reported_in_wait);
		EXPECT_EQ(cpu_report_state(dying_cpu), CPUHS_POST_DEAD);
	}
}

TEST(DeathHandshake, BothSidesAgreeOnWhoWasLate)
{
	/* The budget is spent after the growing intervals add up to 1250
	 * ticks (5 s at HZ 250): 1, 2, ... 11, 13, ... 127, 140 = 1372. */
	const unsigned long budget_end_us = first_look_us + 1372 * tick_us;
	struct Case {
		const char *name;
		long death_at_us;	  /* -1: not during the wait */
		bool dies_after_wait;	  /* reports once the wait gave up */
		bool wait_result;
		unsigned long return_us;
		bool report_result;
		int next_check;
	} cases[] = {
		{ "already dead", 0, false, true, 0, true, 0 },
		{ "dead within the first look", 3, false, true, first_look_us, true, 0 },
		{ "dead after the wait gave up", -1, true, false, budget_end_us, false, -EBUSY },
		{ "never dead", -1, false, false, budget_end_us, false, -EAGAIN },
	};

	make_cpus();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		bool reported = false;

		cpu_set_state_online(dying_cpu);
		clock_us = 0;
		reported_in_wait = false;
		death_at_us = -1;
		if (c.death_at_us == 0)
			report_death_as_dying_cpu(&reported);
		else
			death_at_us = c.death_at_us;

		EXPECT_EQ(cpu_wait_death(dying_cpu, 5), c.wait_result);
		EXPECT_EQ(clock_us, c.return_us);
		if (c.death_at_us > 0)
			reported = reported_in_wait;
		if (c.dies_after_wait)
			report_death_as_dying_cpu(&reported);
		if (c.death_at_us >= 0 || c.dies_after_wait)
			EXPECT_EQ(reported, c.report_result);
		EXPECT_EQ(cpu_check_up_prepare(dying_cpu), c.next_check);
	}
	death_at_us = -1;
}

TEST(DeathHandshake, StatesOutsideTheCycleRefuseAStart)
{
	make_cpus();
	cpu_set_state_online(dying_cpu);
	EXPECT_EQ(cpu_check_up_prepare(dying_cpu), -EIO);
}

/*
 * The state table.
 */

struct Calls {
	std::vector<std::string> log;
	int fail_cpu = -1;
	int fail_ret = -ENOMEM;
};

static Calls calls;

static int startup_cb(unsigned int cpu)
{
	calls.log.push_back("up" + std::to_string(cpu));
	return (int)cpu == calls.fail_cpu ? calls.fail_ret : 0;
}

static int teardown_cb(unsigned int cpu)
{
	calls.log.push_back("down" + std::to_string(cpu));
	return 0;
}

class StateTable : public ::testing::Test {
protected:
	std::vector<int> installed;

	void SetUp() override
	{
		calls = Calls();
		make_cpus();
		boot_cpu_hotplug_init();
		online(1);
	}

	void TearDown() override
	{
		for (int s : installed)
			__cpuhp_remove_state((enum cpuhp_state)s, false);
		online(1);
	}

	/* Processors 0..n-1 present, online and at CPUHP_ONLINE; the rest
	 * offline. */
	static void online(unsigned int n)
	{
		for (unsigned int cpu = 0; cpu < 4; cpu++) {
			bool on = cpu < n;

			set_cpu_present(cpu, on || cpu == 0);
			set_cpu_online(cpu, on);
			cpuhp_cpu_state_of(cpu)->state = on ? CPUHP_ONLINE : CPUHP_OFFLINE;
		}
	}

	int setup(enum cpuhp_state state, bool invoke, int (*up)(unsigned int),
		  int (*down)(unsigned int), bool multi = false)
	{
		int ret = __cpuhp_setup_state(state, "test:state", invoke, up, down, multi);

		if (ret > 0)
			installed.push_back(ret);
		else if (ret == 0)
			installed.push_back(state);
		return ret;
	}
};

TEST_F(StateTable, DynamicRequestsTakeTheFreeSlotsInOrderThenFail)
{
	struct Case {
		enum cpuhp_state request;
		int first, last;
		bool invokes;
	} cases[] = {
		{ CPUHP_AP_ONLINE_DYN, 168, 198, true },
		{ CPUHP_BP_PREPARE_DYN, 66, 86, false },
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.first);
		calls = Calls();
		for (int want = c.first; want <= c.last; want++)
			ASSERT_EQ(setup(c.request, true, startup_cb, nullptr), want);
		/* Only processor 0 passed the online states. */
		EXPECT_EQ(calls.log.size(), c.invokes ? (size_t)(c.last - c.first + 1) : 0u);

		unsigned int warns = tarel_host_warn_count;
		EXPECT_EQ(setup(c.request, true, startup_cb, nullptr), -ENOSPC);
		EXPECT_EQ(tarel_host_warn_count, warns + 1);
		EXPECT_STREQ(last_warning(), "No more dynamic states available for CPU hotplug\n");

		/* A freed slot is handed out again. */
		__cpuhp_remove_state((enum cpuhp_state)(c.first + 3), false);
		installed.erase(std::find(installed.begin(), installed.end(), c.first + 3));
		EXPECT_EQ(setup(c.request, false, startup_cb, nullptr), c.first + 3);
	}
}

TEST_F(StateTable, BadRequestsAreRefused)
{
	EXPECT_EQ(__cpuhp_setup_state(CPUHP_OFFLINE, "x", false, nullptr, nullptr, false), -EINVAL);
	EXPECT_EQ(__cpuhp_setup_state(CPUHP_ONLINE, "x", false, nullptr, nullptr, false), -EINVAL);
	EXPECT_EQ(__cpuhp_setup_state(CPUHP_AP_ONLINE_DYN, nullptr, false, nullptr, nullptr, false),
		  -EINVAL);
	/* A fixed state that is taken. */
	EXPECT_EQ(__cpuhp_setup_state(CPUHP_AP_ONLINE, "x", false, nullptr, nullptr, false), -EBUSY);
	/* Instances go only to multi-instance states. */
	struct hlist_node n = {};
	EXPECT_EQ(__cpuhp_state_add_instance(CPUHP_AP_ONLINE, &n, false), -EINVAL);
}

TEST_F(StateTable, StartupFailingOnTheThirdCpuIsUndoneOnTheFirstTwo)
{
	online(4);
	calls.fail_cpu = 2;
	EXPECT_EQ(setup(CPUHP_AP_ONLINE_DYN, true, startup_cb, teardown_cb), -ENOMEM);
	EXPECT_EQ(calls.log, (std::vector<std::string>{ "up0", "up1", "up2", "down0", "down1" }));

	/* The slot is free again, and a processor below the state is left
	 * alone. */
	calls = Calls();
	cpuhp_cpu_state_of(1)->state = CPUHP_AP_ONLINE_IDLE;
	int s = setup(CPUHP_AP_ONLINE_DYN, true, startup_cb, teardown_cb);
	EXPECT_EQ(s, CPUHP_AP_ONLINE_DYN);
	EXPECT_EQ(calls.log, (std::vector<std::string>{ "up0", "up2", "up3" }));

	/* Removal tears down where the state was passed. */
	calls = Calls();
	__cpuhp_remove_state((enum cpuhp_state)s, true);
	installed.clear();
	EXPECT_EQ(calls.log, (std::vector<std::string>{ "down0", "down2", "down3" }));
}

/* Instances record their calls by name. */
struct Inst {
	const char *name;
	struct hlist_node node;
	bool fails;
};

static int inst_up(unsigned int cpu, struct hlist_node *node)
{
	Inst *i = container_of(node, Inst, node);

	calls.log.push_back(std::string("up ") + i->name);
	return i->fails ? -EIO : 0;
}

static int inst_down(unsigned int cpu, struct hlist_node *node)
{
	Inst *i = container_of(node, Inst, node);

	calls.log.push_back(std::string("down ") + i->name);
	return 0;
}

TEST_F(StateTable, MultiInstanceStepFailingHalfWay)
{
	int s = setup(CPUHP_AP_ONLINE_DYN, false,
		      reinterpret_cast<int (*)(unsigned int)>(reinterpret_cast<void (*)(void)>(inst_up)),
		      reinterpret_cast<int (*)(unsigned int)>(reinterpret_cast<void (*)(void)>(inst_down)),
		      true);
	ASSERT_GT(s, 0);
	enum cpuhp_state state = (enum cpuhp_state)s;
	/* Added at the head: the walk meets c, b, a; b fails. */
	Inst a = { "a", {}, false }, b = { "b", {}, true }, c = { "c", {}, false };
	for (Inst *i : { &a, &b, &c })
		ASSERT_EQ(__cpuhp_state_add_instance(state, &i->node, false), 0);

	/* With lastp the walk stops and remembers b; its rollback undoes
	 * only c. */
	struct hlist_node *last = nullptr;
	EXPECT_EQ(cpuhp_invoke_callback(0, state, true, nullptr, &last), -EIO);
	EXPECT_EQ(last, &b.node);
	EXPECT_EQ(cpuhp_invoke_callback(0, state, false, nullptr, &last), 0);
	EXPECT_EQ(last, nullptr);
	EXPECT_EQ(calls.log, (std::vector<std::string>{ "up c", "up b", "down c" }));

	/* Without lastp c is undone at once, and the caller still gets b's
	 * error. */
	calls = Calls();
	EXPECT_EQ(cpuhp_invoke_callback(0, state, true, nullptr, nullptr), -EIO);
	EXPECT_EQ(calls.log, (std::vector<std::string>{ "up c", "up b", "down c" }));

	/* Adding with a failing startup adds nothing. */
	calls = Calls();
	Inst d = { "d", {}, true };
	EXPECT_EQ(__cpuhp_state_add_instance(state, &d.node, true), -EIO);
	EXPECT_EQ(calls.log, (std::vector<std::string>{ "up d" }));

	/* Removing the state with instances left warns and calls nothing. */
	calls = Calls();
	unsigned int warns = tarel_host_warn_count;
	__cpuhp_remove_state(state, true);
	installed.clear();
	EXPECT_EQ(tarel_host_warn_count, warns + 1);
	EXPECT_EQ(std::string(last_warning()),
		  "Error: Removing state " + std::to_string(s) + " which has instances left.\n");
	EXPECT_TRUE(calls.log.empty());
}

TEST_F(StateTable, InjectedFailureNeedsACallbackForTheDirection)
{
	int s = setup(CPUHP_AP_ONLINE_DYN, false, startup_cb, nullptr);
	ASSERT_GT(s, 0);
	enum cpuhp_state state = (enum cpuhp_state)s;
	struct cpuhp_cpu_state *st = cpuhp_cpu_state_of(0);
	struct Case {
		enum cpuhp_state state;
		bool bringup;
		int ret;
	} cases[] = {
		{ state, true, -EAGAIN },
		{ state, false, 0 },
		{ CPUHP_AP_ONLINE, true, 0 },
	};

	for (const Case &c : cases) {
		calls = Calls();
		st->fail = c.state;
		EXPECT_EQ(cpuhp_invoke_callback(0, c.state, c.bringup, nullptr, nullptr), c.ret);
		EXPECT_TRUE(calls.log.empty());
		/* Once only. */
		EXPECT_EQ(st->fail, CPUHP_INVALID);
	}
	EXPECT_EQ(cpuhp_invoke_callback(0, state, true, nullptr, nullptr), 0);
	EXPECT_EQ(calls.log, (std::vector<std::string>{ "up0" }));
}

/*
 * The control files.
 */

TEST_F(StateTable, ControlFiles)
{
	char buf[8192];
	struct Case {
		ssize_t (*write)(unsigned int cpu, const char *buf, size_t count);
		const char *text;
		ssize_t ret;
	} cases[] = {
		{ write_cpuhp_fail, "100", -EINVAL },	/* dying states must not fail */
		{ write_cpuhp_fail, "203", -EINVAL },
		{ write_cpuhp_fail, "-1", -EINVAL },
		{ write_cpuhp_fail, "x", -EINVAL },
		{ write_cpuhp_fail, "135", -EINVAL },	/* no callback to fail */
		{ write_cpuhp_fail, "42", 2 },
		{ write_cpuhp_target, "136", -EINVAL },
		{ write_cpuhp_target, "x", -EINVAL },
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(c.write(0, c.text, strlen(c.text)), c.ret);
	}
	ASSERT_EQ(show_cpuhp_fail(0, buf), 3);
	EXPECT_STREQ(buf, "42\n");
	cpuhp_cpu_state_of(0)->fail = CPUHP_INVALID;

	ASSERT_GT(show_cpuhp_states(buf), 0);
	EXPECT_EQ(std::string(buf).substr(0, 32), "  0: offline\n  1: threads:prepar");
	EXPECT_NE(std::string(buf).find("202: online\n"), std::string::npos);
	EXPECT_EQ(std::string(buf).find("  3: "), std::string::npos);

	struct SmtCase {
		enum cpuhp_smt_control control;
		const char *text;
		ssize_t ret;
	} smt_cases[] = {
		{ CPU_SMT_ENABLED, "on\n", 3 },
		{ CPU_SMT_ENABLED, "of", -EINVAL },
		{ CPU_SMT_FORCE_DISABLED, "on", -EPERM },
		{ CPU_SMT_NOT_SUPPORTED, "off", -ENODEV },
	};
	for (const SmtCase &c : smt_cases) {
		SCOPED_TRACE(c.text);
		cpu_smt_control = c.control;
		EXPECT_EQ(store_smt_control(c.text, strlen(c.text)), c.ret);
		EXPECT_EQ(cpu_smt_control, c.control);
	}
	ASSERT_EQ(show_smt_control(buf), 13);
	EXPECT_STREQ(buf, "notsupported\n");
	cpu_smt_control = CPU_SMT_ENABLED;
	ASSERT_EQ(show_smt_active(buf), 2);
	EXPECT_STREQ(buf, "0\n");
}
