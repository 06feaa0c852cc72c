// Wake-up CPU selection on fixture domains: one 8-CPU cache domain with
// per-CPU groups, and the idle answers chosen by each case.
#include "fair_fixture.h"

namespace {

// CPUs 0-7 in one last-level-cache domain, each its own group.
struct LlcFixture {
	FairRqs f{ 8 };
	struct sched_domain sd = {};
	struct sched_domain_shared shared = {};
	struct sched_group groups[8] = {};
	struct sched_group_capacity sgc[8] = {};

	LlcFixture()
	{
		sd.flags = SD_LOAD_BALANCE | SD_BALANCE_NEWIDLE | SD_BALANCE_EXEC | SD_BALANCE_FORK |
			   SD_WAKE_AFFINE | SD_SHARE_PKG_RESOURCES;
		sd.imbalance_pct = 117;
		sd.span_weight = 8;
		sd.name = "MC";
		sd.shared = &shared;
		for (int cpu = 0; cpu < 8; cpu++) {
			cpumask_set_cpu(cpu, &sd.span);
			sgc[cpu].capacity = 1024;
			groups[cpu].sgc = &sgc[cpu];
			groups[cpu].group_weight = 1;
			cpumask_set_cpu(cpu, &groups[cpu].cpumask);
			groups[cpu].next = &groups[(cpu + 1) % 8];
		}
		sd.groups = &groups[0];
		for (int cpu = 0; cpu < 8; cpu++) {
			per_cpu(sd_llc, cpu) = &sd;
			per_cpu(sd_llc_size, cpu) = 8;
			per_cpu(sd_llc_id, cpu) = 0;
			per_cpu(sd_llc_shared, cpu) = &shared;
			f.rq(cpu)->sd = &sd;
		}
		def_root_domain.max_cpu_capacity = 1024;
	}

	~LlcFixture() { tarel_host_become_cpu(0, &init_task); }

	std::vector<int> probes() { return std::vector<int>(fair_host.probes, fair_host.probes + fair_host.nr_probes); }
};

TEST(WakeWide, FlipsAgainstTheCacheDomainSize)
{
	struct Case {
		unsigned int waker, wakee;
		bool wide;
	} cases[] = {
		{ 8, 100, true }, { 100, 8, true }, { 7, 100, false }, { 8, 63, false }, { 8, 64, true },
		{ 0, 0, false },
	};
	LlcFixture x;
	struct task_struct *waker = x.f.task(), *wakee = x.f.task();

	tarel_host_become_cpu(0, waker);
	for (const Case &c : cases) {
		waker->wakee_flips = c.waker;
		wakee->wakee_flips = c.wakee;
		EXPECT_EQ(wake_wide(wakee), c.wide) << c.waker << " and " << c.wakee;
	}
}

TEST(SelectIdleCpu, ScanBudgetFollowsTheExpectedIdleTime)
{
	struct Case {
		const char *what;
		u64 avg_idle, avg_scan_cost;
		int idle_cpu; // -1: none idle
		int target;
		std::vector<int> probes;
		int want;
	} cases[] = {
		{ "no idle time: three CPUs from the target", 0, 0, -1, 5, { 5, 6, 7 }, -1 },
		{ "the third is idle", 0, 0, 7, 5, { 5, 6, 7 }, 7 },
		{ "the fourth would be: not reached", 0, 0, 0, 5, { 5, 6, 7 }, -1 },
		// 8 CPUs * 1 ms / 512 against a cost of 1 ns: all of them.
		{ "long idle: the whole domain", 1000000, 0, -1, 5, { 5, 6, 7, 0, 1, 2, 3, 4 }, -1 },
		{ "long idle, found on the way round", 1000000, 0, 2, 5, { 5, 6, 7, 0, 1, 2 }, 2 },
	};

	for (const Case &c : cases) {
		LlcFixture x;
		struct task_struct *p = x.f.task();

		x.f.rq(0)->avg_idle = c.avg_idle;
		x.sd.avg_scan_cost = c.avg_scan_cost;
		if (c.idle_cpu >= 0)
			fair_host.idle[c.idle_cpu] = true;
		EXPECT_EQ(select_idle_cpu(p, &x.sd, c.target), c.want) << c.what;
		EXPECT_EQ(x.probes(), c.probes) << c.what;
	}
}

TEST(SelectIdleSibling, PrefersTargetThenPrevThenRecent)
{
	struct Case {
		const char *what;
		std::vector<int> idle;
		int prev, target, recent;
		int want;
	} cases[] = {
		{ "idle target", { 3, 4 }, 4, 3, 5, 3 },
		{ "idle prev sharing the cache", { 4, 5 }, 4, 3, 5, 4 },
		{ "idle recently used CPU", { 5 }, 4, 3, 5, 5 },
		{ "nothing idle: target", {}, 4, 3, 5, 3 },
	};

	for (const Case &c : cases) {
		LlcFixture x;
		struct task_struct *p = x.f.task();

		for (int cpu : c.idle)
			fair_host.idle[cpu] = true;
		p->recent_used_cpu = c.recent;
		x.f.rq(0)->avg_idle = 0;
		EXPECT_EQ(select_idle_sibling(p, c.prev, c.target), c.want) << c.what;
		if (c.want == c.recent && c.want != c.target)
			EXPECT_EQ(p->recent_used_cpu, c.prev) << c.what;
	}
}

TEST(WakeCap, EqualCapacitiesFitWithoutLookingAtTheTask)
{
	LlcFixture x;
	struct task_struct *p = x.f.task(0, SCHED_NORMAL, 1);

	// p's averages lag its queue's by two periods: a sync would age them.
	x.f.cfs(1)->avg.last_update_time = 102ULL << 20;
	p->se.avg.last_update_time = 100ULL << 20;
	p->se.avg.util_avg = 1024;
	p->se.avg.util_sum = 1024 * 46718;
	EXPECT_EQ(wake_cap(p, 0, 1), 0);
	EXPECT_EQ(p->se.avg.last_update_time, 100ULL << 20);

	// Capacities 1024 and 512: the task is looked at, and a busy one
	// does not fit the smaller.
	x.f.rq(1)->cpu_capacity_orig = 512;
	EXPECT_EQ(wake_cap(p, 0, 1), 1);
	EXPECT_EQ(p->se.avg.last_update_time, 102ULL << 20);
	p->se.avg.util_avg = 100;
	EXPECT_EQ(wake_cap(p, 0, 1), 0);
}

TEST(FindIdlestGroupCpu, OneCpuGroupIsReturnedAsIs)
{
	LlcFixture x;
	struct task_struct *p = x.f.task();

	// CPU 5 is busy and the others idle: a group of one has no choice.
	for (int cpu = 0; cpu < 8; cpu++)
		fair_host.idle[cpu] = cpu != 5;
	EXPECT_EQ(find_idlest_group_cpu(&x.groups[5], p, 0), 5);
	EXPECT_TRUE(x.probes().empty());
}

TEST(FindIdlestGroupCpu, IdleBeforeLeastLoaded)
{
	LlcFixture x;
	struct task_struct *p = x.f.task();
	struct sched_group all = {};

	all.group_weight = 4;
	for (int cpu = 4; cpu < 8; cpu++)
		cpumask_set_cpu(cpu, &all.cpumask);

	x.f.rq(4)->cfs.avg.runnable_load_avg = 300;
	x.f.rq(5)->cfs.avg.runnable_load_avg = 100;
	x.f.rq(6)->cfs.avg.runnable_load_avg = 200;
	x.f.rq(7)->cfs.avg.runnable_load_avg = 100;
	EXPECT_EQ(find_idlest_group_cpu(&all, p, 0), 5) << "least loaded, first of equals";

	// Idle CPUs win; of two, the one that went idle last.
	fair_host.idle[6] = fair_host.idle[7] = true;
	x.f.rq(6)->idle_stamp = 1000;
	x.f.rq(7)->idle_stamp = 2000;
	EXPECT_EQ(find_idlest_group_cpu(&all, p, 0), 7);
}

TEST(SelectTaskRq, WithoutDomainsStaysOnPrev)
{
	FairRqs f(2);
	struct task_struct *p = f.task(0, SCHED_NORMAL, 1);

	// Nothing idle, no domains: the previous CPU, whichever wakes it.
	EXPECT_EQ(fair_sched_class.select_task_rq(p, 1, SD_BALANCE_WAKE, 0), 1);
	EXPECT_EQ(fair_sched_class.select_task_rq(p, 1, SD_BALANCE_FORK, 0), 1);
	FairRqs one;
	struct task_struct *q = one.task();
	EXPECT_EQ(fair_sched_class.select_task_rq(q, 0, SD_BALANCE_WAKE, WF_SYNC), 0);
}

TEST(SelectTaskRq, WakeAffinePullsToAnIdleWakerCpu)
{
	LlcFixture x;
	struct task_struct *waker = x.f.task(), *p = x.f.task(0, SCHED_NORMAL, 3);

	tarel_host_become_cpu(0, waker);
	// This CPU (0) is idle and shares the cache with prev (3), which is
	// busy: the wake-up comes here.
	fair_host.idle[0] = true;
	EXPECT_EQ(fair_sched_class.select_task_rq(p, 3, SD_BALANCE_WAKE, 0), 0);
	EXPECT_EQ(waker->recent_used_cpu, 0);
	EXPECT_EQ(waker->last_wakee, p);
	EXPECT_EQ(waker->wakee_flips, 1u);
}

} // namespace
