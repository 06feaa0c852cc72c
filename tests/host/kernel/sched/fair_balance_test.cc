// Fair load balancing over fake run queues with domains built from a
// fake topology: the load indices, balance intervals, the choice of the
// busiest group and the amount to move, the per-task migration test,
// and pulling through load_balance.
#include "fair_fixture.h"
#include "khost.h"

#include <tarel/jiffies.h>
#include <tarel/mutex.h>
#include <tarel/rcupdate.h>

namespace {

TEST(LoadIndices, DecayOfMissedTicks)
{
	struct Case {
		unsigned long load, missed;
		int idx;
		unsigned long want;
	} cases[] = {
		{ 1000, 0, 3, 1000 },		   // nothing missed
		{ 1000, 7, 1, 1000 >> 7 },	   // index 1 halves per tick
		{ 1000, 8, 1, 0 },		   // ... and is 0 after 8
		{ 1u << 20, 100, 1, 0 },
		{ 1u << 20, 32, 2, 0 },		   // index 2 ends at 32
		{ 1u << 20, 31, 2, 101 },	   // 96, 72, 40, 12 and 1 /128
		{ 128 * 128, 5, 4, 120 * 98 },	   // bits 0 and 2 of 5
		{ 1u << 20, 1, 3, (1u << 20) * 112 / 128 },
		{ 1u << 20, 127, 4, 268 },	   // every factor of the row
		{ 1u << 20, 128, 4, 0 },	   // index 4 ends at 128
	};
	for (const Case &c : cases)
		EXPECT_EQ(decay_load_missed(c.load, c.missed, c.idx), c.want)
			<< c.load << " after " << c.missed << " at index " << c.idx;
}

TEST(LoadIndices, UpdatesFollowTheLoadRoundingUpWhileRising)
{
	FairRqs rqs(1);
	struct rq *rq = rqs.rq();

	// Rising from 0 to 1000 in one tick: each index moves 1/2^i of the
	// way, rounded up.
	cpu_load_update(rq, 1000, 1);
	EXPECT_EQ(rq->cpu_load[0], 1000u);
	EXPECT_EQ(rq->cpu_load[1], (0 * 1 + 1000 + 1) >> 1);
	EXPECT_EQ(rq->cpu_load[2], (0 * 3 + 1000 + 3) >> 2);
	EXPECT_EQ(rq->cpu_load[4], (0 * 15 + 1000 + 15) >> 4);

	// A steady load is reached exactly, from below, by every index.
	for (int i = 0; i < 200; i++)
		cpu_load_update(rq, 1000, 1);
	for (unsigned long l : rq->cpu_load)
		EXPECT_EQ(l, 1000u);

	// Falling, with no load frozen while tickless: 6 pending updates
	// decay index 4 over 5 missed ticks (x 120/128 x 98/128) before the
	// new load of 0 is folded in, without rounding.
	rq->cpu_load[0] = 0;
	cpu_load_update(rq, 0, 6);
	EXPECT_EQ(rq->cpu_load[4], (((1000 * 120) >> 7) * 98 >> 7) * 15 >> 4);
	EXPECT_EQ(rq->cpu_load[1], (1000 >> 5) * 1 >> 1);

	// A load frozen while tickless counts as present for the missed
	// ticks: a steady 1000 stays 1000 through them.
	for (int i = 0; i < 200; i++)
		cpu_load_update(rq, 1000, 1);
	cpu_load_update(rq, 1000, 9);
	for (unsigned long l : rq->cpu_load)
		EXPECT_EQ(l, 1000u);
	EXPECT_EQ(rq->nr_load_updates, 403u);
}

TEST(BalanceIntervals, LimitAndClamp)
{
	struct cpumask saved = __cpu_online_mask;

	cpumask_clear(&__cpu_online_mask);
	cpumask_set_cpu(0, &__cpu_online_mask);
	update_max_interval();
	EXPECT_EQ(max_load_balance_interval, 25u);
	for (int cpu = 0; cpu < 8; cpu++)
		cpumask_set_cpu(cpu, &__cpu_online_mask);
	update_max_interval();
	EXPECT_EQ(max_load_balance_interval, 200u);

	struct sched_domain sd = {};
	sd.busy_factor = 32;
	struct Case {
		unsigned int balance_interval;
		int busy;
		unsigned long want;
	} cases[] = {
		{ 0, 0, 1 },	  // at least a jiffy
		{ 8, 0, 2 },	  // 8 ms
		{ 8, 1, 64 },	  // 256 ms busy
		{ 64, 1, 200 },	  // clamped to the limit
		{ 4000, 0, 200 },
	};
	for (const Case &c : cases) {
		sd.balance_interval = c.balance_interval;
		EXPECT_EQ(get_sd_balance_interval(&sd, c.busy), c.want)
			<< c.balance_interval << " ms, busy " << c.busy;
	}
	__cpu_online_mask = saved;
	update_max_interval();
}

// Packages of two or four CPUs sharing a cache, all on one node; the
// domains are built by the real builder.
class Balancing : public ::testing::Test {
protected:
	static constexpr int kMaxCpus = 8;
	int ncpus;
	FairRqs rqs;

	explicit Balancing(int packages = 2, int per_package = 4)
		: ncpus(packages * per_package), rqs(packages * per_package)
	{
		cpumask_clear(&node_to_cpumask_map[0]);
		for (int cpu = 0; cpu < ncpus; cpu++) {
			int first = cpu / per_package * per_package;

			per_cpu(numa_node, cpu) = 0;
			cpumask_set_cpu(cpu, &node_to_cpumask_map[0]);
			cpumask_clear(topology_sibling_cpumask(cpu));
			cpumask_set_cpu(cpu, topology_sibling_cpumask(cpu));
			cpumask_clear(cpu_llc_shared_mask(cpu));
			for (int i = first; i < first + per_package; i++)
				cpumask_set_cpu(i, cpu_llc_shared_mask(cpu));
		}
		struct cpumask all;
		cpumask_clear(&all);
		for (int cpu = 0; cpu < ncpus; cpu++)
			cpumask_set_cpu(cpu, &all);
		mutex_lock(&sched_domains_mutex);
		EXPECT_EQ(build_sched_domains(&all, nullptr), 0);
		mutex_unlock(&sched_domains_mutex);
		// Current loads only: no history bias in these tables.
		for (int cpu = 0; cpu < ncpus; cpu++) {
			for (struct sched_domain *sd = cpu_rq(cpu)->sd; sd; sd = sd->parent)
				sd->busy_idx = sd->idle_idx = sd->newidle_idx = 0;
		}
	}

	~Balancing() override
	{
		for (int cpu = 0; cpu < ncpus; cpu++) {
			struct rq *rq = cpu_rq(cpu);

			rq->nr_running = 0;
			rq->cfs.h_nr_running = 0;
			mutex_lock(&sched_domains_mutex);
			cpu_attach_domain(nullptr, &def_root_domain, cpu);
			mutex_unlock(&sched_domains_mutex);
		}
		rcu_barrier();
	}

	// A CPU's queue as the statistics read it: its fair load, tasks and
	// utilisation.
	void set(int cpu, unsigned long load, unsigned int nr, unsigned long util)
	{
		struct rq *rq = cpu_rq(cpu);

		rq->cfs.avg.runnable_load_avg = load;
		rq->cfs.avg.util_avg = util;
		rq->cfs.avg.util_est.enqueued = 0;
		rq->cfs.h_nr_running = nr;
		rq->nr_running = nr;
	}

	struct sched_domain *top(int cpu) const
	{
		struct sched_domain *sd = cpu_rq(cpu)->sd;

		while (sd->parent)
			sd = sd->parent;
		return sd;
	}

	struct lb_env env_for(int dst_cpu, enum cpu_idle_type idle)
	{
		struct lb_env env = {};

		env.sd = top(dst_cpu);
		env.dst_cpu = dst_cpu;
		env.dst_rq = cpu_rq(dst_cpu);
		env.dst_grpmask = sched_group_span(env.sd->groups);
		env.idle = idle;
		env.cpus = &cpus_;
		env.fbq_type = all;
		INIT_LIST_HEAD(&env.tasks);
		cpumask_copy(&cpus_, sched_domain_span(env.sd));
		return env;
	}

	static std::string span(struct sched_group *sg)
	{
		char buf[64];

		if (!sg)
			return "none";
		k_snprintf(buf, sizeof(buf), "%*pbl", cpumask_pr_args(sched_group_span(sg)));
		return buf;
	}

	struct cpumask cpus_;
};

class BusiestGroup : public Balancing {};

TEST_F(BusiestGroup, Decisions)
{
	struct Cpu {
		unsigned long load;
		unsigned int nr;
		unsigned long util;
	};
	struct Case {
		const char *what;
		enum cpu_idle_type idle;
		std::vector<Cpu> local, remote;
		const char *busiest;
		long imbalance;
	} cases[] = {
		{ "an idle destination with room pulls from an overloaded group, though its own "
		  "average is higher",
		  CPU_IDLE,
		  { { 0, 0, 0 }, { 4096, 1, 400 }, { 0, 0, 0 }, { 0, 0, 0 } },
		  { { 300, 2, 1024 }, { 300, 2, 1024 }, { 300, 2, 1024 }, { 300, 2, 1024 } },
		  "4-7", 150 },
		{ "the same loads seen by a busy destination are balanced",
		  CPU_NOT_IDLE,
		  { { 0, 0, 0 }, { 4096, 1, 400 }, { 0, 0, 0 }, { 0, 0, 0 } },
		  { { 300, 2, 1024 }, { 300, 2, 1024 }, { 300, 2, 1024 }, { 300, 2, 1024 } },
		  "none", 0 },
		{ "newly idle: 120 against 100 is within 125%",
		  CPU_NEWLY_IDLE,
		  { { 400, 1, 200 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } },
		  { { 480, 1, 200 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } },
		  "none", 0 },
		{ "a clear difference: half the gap to the average",
		  CPU_NOT_IDLE,
		  { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } },
		  { { 2048, 2, 1024 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } },
		  "4-7", 1024 },
		{ "a small imbalance moves one task when that evens the averages",
		  CPU_NOT_IDLE,
		  { { 0, 0, 0 }, { 1024, 1, 500 }, { 0, 0, 0 }, { 0, 0, 0 } },
		  { { 2048, 2, 1024 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } },
		  "4-7", 1024 },
		{ "a small imbalance that one task would not improve keeps the computed amount",
		  CPU_NOT_IDLE,
		  { { 0, 0, 0 }, { 600, 1, 500 }, { 0, 0, 0 }, { 0, 0, 0 } },
		  { { 1000, 2, 1024 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } },
		  "4-7", 200 },
		{ "nothing to take",
		  CPU_IDLE,
		  { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } },
		  { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } },
		  "none", 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		for (int i = 0; i < 4; i++) {
			set(i, c.local[i].load, c.local[i].nr, c.local[i].util);
			set(4 + i, c.remote[i].load, c.remote[i].nr, c.remote[i].util);
		}
		struct lb_env env = env_for(0, c.idle);
		EXPECT_EQ(span(find_busiest_group(&env)), c.busiest);
		EXPECT_EQ(env.imbalance, c.imbalance);
	}
}

class ThreeGroups : public Balancing {
protected:
	ThreeGroups() : Balancing(3, 2) {}
};

TEST_F(ThreeGroups, EqualGroupsKeepTheFirstInRingOrder)
{
	set(2, 2048, 2, 1024);
	set(4, 2048, 2, 1024);
	struct lb_env env = env_for(0, CPU_NOT_IDLE);
	EXPECT_EQ(span(find_busiest_group(&env)), "2-3");

	// From CPU 4 the ring starts at its own group: then 0-1, 2-3.
	set(0, 2048, 2, 1024);
	set(4, 0, 0, 0);
	env = env_for(4, CPU_NOT_IDLE);
	EXPECT_EQ(span(find_busiest_group(&env)), "0-1");

	// Strictly more is needed to displace the first.
	set(2, 2050, 2, 1024);
	env = env_for(4, CPU_NOT_IDLE);
	EXPECT_EQ(span(find_busiest_group(&env)), "2-3");
}

class MigrationTest : public Balancing {
protected:
	struct task_struct *queued(int cpu, u64 exec_start)
	{
		struct task_struct *p = rqs.task(0, SCHED_NORMAL, cpu);

		rqs.at(10 * kMs, cpu);
		rqs.enqueue(p, 0);
		p->se.exec_start = exec_start;
		return p;
	}

	static void allow_only(struct task_struct *p, std::initializer_list<int> cpus)
	{
		cpumask_clear(&p->cpus_mask);
		for (int cpu : cpus)
			cpumask_set_cpu(cpu, &p->cpus_mask);
		p->nr_cpus_allowed = (int)cpus.size();
	}

	struct lb_env pass(enum cpu_idle_type idle = CPU_IDLE)
	{
		struct lb_env env = env_for(0, idle);

		env.src_cpu = 4;
		env.src_rq = cpu_rq(4);
		env.flags = LBF_ALL_PINNED;
		return env;
	}
};

TEST_F(MigrationTest, CacheHotness)
{
	unsigned int saved_cost = sysctl_sched_migration_cost;
	struct Case {
		const char *what;
		unsigned int cost;
		u64 ran_ago;
		unsigned int failed;
		int want;
	} cases[] = {
		{ "cost 0: never hot", 0, 0, 0, 1 },
		{ "cost -1: always hot", (unsigned int)-1, 5 * kMs, 0, 0 },
		{ "ran 0.1 ms ago: hot", 500000, 100000, 0, 0 },
		{ "ran 0.6 ms ago: cold", 500000, 600000, 0, 1 },
		{ "hot, but balancing failed more often than the domain tolerates", 500000, 100000,
		  2, 1 },
		{ "hot, failures within the tolerance", 500000, 100000, 1, 0 },
	};
	for (const Case &c : cases) {
		struct task_struct *p = queued(4, 10 * kMs - c.ran_ago);
		struct lb_env env = pass();

		sysctl_sched_migration_cost = c.cost;
		env.sd->nr_balance_failed = c.failed; // cache_nice_tries is 1 at DIE
		EXPECT_EQ(can_migrate_task(p, &env), c.want) << c.what;
		EXPECT_FALSE(env.flags & LBF_ALL_PINNED) << c.what;
		env.sd->nr_balance_failed = 0;
		rqs.dequeue(p, 0);
	}
	sysctl_sched_migration_cost = saved_cost;
}

TEST_F(MigrationTest, RunningTaskStays)
{
	struct task_struct *p = queued(4, 0);

	rqs.run(p);
	p->on_cpu = 1; // as the switch marks it
	struct lb_env env = pass();
	EXPECT_EQ(can_migrate_task(p, &env), 0);
	EXPECT_FALSE(env.flags & LBF_ALL_PINNED) << "it could have gone here";
}

TEST_F(MigrationTest, PinnedTaskNamesAnotherDestinationOncePerPass)
{
	struct task_struct *a = queued(4, 0), *b = queued(4, 0);

	allow_only(a, { 2, 4 });
	allow_only(b, { 3, 4 });
	struct lb_env env = pass();
	EXPECT_EQ(can_migrate_task(a, &env), 0);
	EXPECT_EQ(env.new_dst_cpu, 2);
	EXPECT_EQ(env.flags, (unsigned int)(LBF_ALL_PINNED | LBF_SOME_PINNED | LBF_DST_PINNED));
	EXPECT_EQ(can_migrate_task(b, &env), 0);
	EXPECT_EQ(env.new_dst_cpu, 2) << "only the first is recorded";

	// Outside the destination group, or newly idle: nothing recorded.
	allow_only(a, { 5 });
	env = pass();
	EXPECT_EQ(can_migrate_task(a, &env), 0);
	EXPECT_EQ(env.flags, (unsigned int)(LBF_ALL_PINNED | LBF_SOME_PINNED));
	allow_only(a, { 2, 4 });
	env = pass(CPU_NEWLY_IDLE);
	EXPECT_EQ(can_migrate_task(a, &env), 0);
	EXPECT_FALSE(env.flags & LBF_DST_PINNED);
}

// A whole pass from CPU 0 of the other package: queued tasks are pulled,
// one when newly idle, as many as the imbalance allows when busy; the
// running one stays.
TEST_F(MigrationTest, PullsQueuedTasks)
{
	unsigned int saved_cost = sysctl_sched_migration_cost;
	struct Case {
		enum cpu_idle_type idle;
		int moved;
	} cases[] = { { CPU_NEWLY_IDLE, 1 }, { CPU_NOT_IDLE, 2 } };

	sysctl_sched_migration_cost = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.idle);
		struct task_struct *running = queued(4, 0);
		std::vector<struct task_struct *> all_tasks = { running };

		rqs.run(running);
		running->on_cpu = 1; // as the switch marks it
		for (int i = 0; i < 3; i++)
			all_tasks.push_back(queued(4, 0));
		// The load each task has after running a while.
		for (struct task_struct *p : all_tasks)
			p->se.avg.load_avg = 1024;
		struct rq *src = cpu_rq(4);
		src->cfs.avg.load_avg = src->cfs.avg.runnable_load_avg = 4096;
		src->cfs.avg.util_avg = 1024;
		src->cfs.h_load = 4096;
		src->cfs.last_h_load_update = jiffies;

		int continue_balancing = 1;
		rqs.at(20 * kMs, 0);
		int moved = load_balance(0, cpu_rq(0), top(0), c.idle, &continue_balancing);
		EXPECT_EQ(moved, c.moved);
		EXPECT_EQ(cpu_rq(0)->cfs.h_nr_running, (unsigned int)c.moved);
		EXPECT_EQ(src->cfs.h_nr_running, 4u - (unsigned int)c.moved);
		EXPECT_EQ(task_cpu(running), 4u);
		EXPECT_EQ(continue_balancing, 1);
		EXPECT_EQ(top(0)->nr_balance_failed, 0u);

		// Empty both queues for the next case.
		for (struct task_struct *p : all_tasks) {
			if (p != running)
				rqs.dequeue(p, 0);
		}
		fair_sched_class.put_prev_task(src, running);
		src->curr = rqs.idle(4);
		running->on_cpu = 0;
		rqs.dequeue(running, 0);
	}
	sysctl_sched_migration_cost = saved_cost;
}

} // namespace
