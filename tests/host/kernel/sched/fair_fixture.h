// Fake run queues for the fair class's host tests: a few CPUs whose run
// queues hold a root fair queue of the root group and an idle task, a
// clock the test sets, and tasks made and moved the way the scheduler
// core does it (support/fair_rq.cc stands in for the core's services).
#ifndef TAREL_FAIR_FIXTURE_H
#define TAREL_FAIR_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "../../../../kernel/sched/fair.h"
#include "../../../../kernel/sched/pelt.h"
#include "support/fair_host.h"
#include "support/host_smp.h"

// Where the queues' virtual clock starts: 2^20 below the wrap.
constexpr u64 kMinVruntimeStart = (u64)0 - (1ULL << 20);
constexpr u64 kMs = 1000000ULL;

class FairRqs {
public:
	static constexpr int kMaxCpus = 8;

	explicit FairRqs(int ncpus = 1) : ncpus_(ncpus)
	{
		fair_host = {};
		saved_.save();
		for (int cpu = 1; cpu < ncpus; cpu++)
			tarel_host_become_cpu(cpu, nullptr);
		tarel_host_become_cpu(0, nullptr);

		memset(&root_task_group, 0, sizeof(root_task_group));
		root_task_group.se = root_se_;
		root_task_group.cfs_rq = root_cfs_rq_;
		root_task_group.shares = NICE_0_LOAD;
		INIT_LIST_HEAD(&root_task_group.children);
		INIT_LIST_HEAD(&root_task_group.siblings);

		memset(&def_root_domain, 0, sizeof(def_root_domain));
		for (int cpu = 0; cpu < ncpus; cpu++) {
			cpumask_set_cpu(cpu, &__cpu_possible_mask);
			cpumask_set_cpu(cpu, &__cpu_online_mask);
			cpumask_set_cpu(cpu, &__cpu_active_mask);
			init_rq(cpu);
		}
	}

	~FairRqs()
	{
		EXPECT_EQ(fair_host.clock_warnings, 0u) << "the class read a clock it had not updated";
		for (struct task_struct *p : tasks_)
			free(p);
		for (int cpu = 1; cpu < ncpus_; cpu++) {
			cpumask_clear_cpu(cpu, &__cpu_possible_mask);
			cpumask_clear_cpu(cpu, &__cpu_online_mask);
			cpumask_clear_cpu(cpu, &__cpu_active_mask);
		}
		saved_.restore();
	}

	struct rq *rq(int cpu = 0) { return cpu_rq(cpu); }
	struct cfs_rq *cfs(int cpu = 0) { return &cpu_rq(cpu)->cfs; }

	// A new lock section on the run queue at time now: the clock is
	// updated, as the core does before calling the class.
	void at(u64 now, int cpu = 0)
	{
		struct rq *q = rq(cpu);

		fair_host.clock = now;
		q->clock_update_flags = 0;
		update_rq_clock(q);
	}

	// A fair task that has not been queued yet: its entity points at the
	// root queue of its CPU and has its first averages.
	struct task_struct *task(int nice = 0, unsigned int policy = SCHED_NORMAL, int cpu = 0)
	{
		auto *p = (struct task_struct *)calloc(1, sizeof(struct task_struct));

		if (!p)
			abort();
		tarel_host_init_task(p, next_pid_++, "fair");
		p->on_cpu = 0;
		p->static_prio = p->prio = p->normal_prio = NICE_TO_PRIO(nice);
		p->policy = policy;
		p->sched_class = &fair_sched_class;
		p->sched_task_group = &root_task_group;
		p->numa_preferred_nid = -1;
		p->cpu = (unsigned int)cpu;
		p->wake_cpu = cpu;
		p->recent_used_cpu = cpu;
		INIT_LIST_HEAD(&p->se.group_node);
		RB_CLEAR_NODE(&p->se.run_node);
		cpumask_clear(&p->cpus_mask);
		for (int i = 0; i < ncpus_; i++)
			cpumask_set_cpu(i, &p->cpus_mask);
		p->cpus_ptr = &p->cpus_mask;
		p->nr_cpus_allowed = ncpus_;
		set_load_weight(p, false);
		p->se.cfs_rq = cfs(cpu);
		init_entity_runnable_average(&p->se);
		tasks_.push_back(p);
		return p;
	}

	// Queues p with the core's flags (enqueue_task and on_rq).
	void enqueue(struct task_struct *p, int flags)
	{
		fair_sched_class.enqueue_task(rq((int)task_cpu(p)), p, flags);
		p->on_rq = TASK_ON_RQ_QUEUED;
	}

	void dequeue(struct task_struct *p, int flags)
	{
		fair_sched_class.dequeue_task(rq((int)task_cpu(p)), p, flags);
		p->on_rq = 0;
	}

	// Queues p at exactly this (absolute) vruntime: it arrives with a
	// relative one, as a task on no queue does.
	void queue_at(struct task_struct *p, u64 vruntime)
	{
		struct cfs_rq *q = cfs((int)task_cpu(p));

		update_curr(q);
		p->se.vruntime = vruntime - q->min_vruntime;
		enqueue(p, 0);
	}

	// p, queued, becomes the running task (as after a pick).
	void run(struct task_struct *p)
	{
		struct rq *q = rq((int)task_cpu(p));
		struct task_struct *prev = q->curr;

		prev->sched_class->put_prev_task(q, prev);
		q->curr = p;
		fair_sched_class.set_curr_task(q);
	}

	// One pass of the core's switch: a sleeping current task is
	// dequeued, the fair class picks (the idle task when it has none),
	// and the pick becomes current.
	struct task_struct *schedule(int cpu = 0)
	{
		struct rq *q = rq(cpu);
		struct task_struct *prev = q->curr, *next;
		struct rq_flags rf = {};

		if (prev->state != TASK_RUNNING && prev->on_rq)
			dequeue(prev, DEQUEUE_SLEEP);
		next = fair_sched_class.pick_next_task(q, prev, &rf);
		if (!next) {
			prev->sched_class->put_prev_task(q, prev);
			next = q->idle;
		}
		clear_tsk_need_resched(prev);
		clear_tsk_thread_flag(prev, TIF_NEED_RESCHED_LAZY);
		q->curr = next;
		return next;
	}

	// The entities of the queue's tree in pick order.
	std::vector<struct sched_entity *> timeline(int cpu = 0)
	{
		std::vector<struct sched_entity *> out;

		for (struct rb_node *n = rb_first_cached(&cfs(cpu)->tasks_timeline); n; n = rb_next(n))
			out.push_back(rb_entry(n, struct sched_entity, run_node));
		return out;
	}

	struct task_struct *idle(int cpu = 0) { return &idle_[cpu]; }

	static bool lazy_resched(struct task_struct *p)
	{
		return test_tsk_thread_flag(p, TIF_NEED_RESCHED_LAZY);
	}

	static bool resched(struct task_struct *p) { return test_tsk_need_resched(p); }

private:
	// Everything a test may change that outlives it.
	struct Saved {
		unsigned int latency, min_gran, wakeup_gran, nlatency, nmin_gran, nwakeup_gran;
		unsigned int nr_latency, scaling, child_first, features;

		void save()
		{
			latency = sysctl_sched_latency;
			min_gran = sysctl_sched_min_granularity;
			wakeup_gran = sysctl_sched_wakeup_granularity;
			nlatency = normalized_sysctl_sched_latency;
			nmin_gran = normalized_sysctl_sched_min_granularity;
			nwakeup_gran = normalized_sysctl_sched_wakeup_granularity;
			nr_latency = sched_nr_latency;
			scaling = sysctl_sched_tunable_scaling;
			child_first = sysctl_sched_child_runs_first;
			features = sysctl_sched_features;
		}

		void restore()
		{
			sysctl_sched_latency = latency;
			sysctl_sched_min_granularity = min_gran;
			sysctl_sched_wakeup_granularity = wakeup_gran;
			normalized_sysctl_sched_latency = nlatency;
			normalized_sysctl_sched_min_granularity = nmin_gran;
			normalized_sysctl_sched_wakeup_granularity = nwakeup_gran;
			sched_nr_latency = nr_latency;
			sysctl_sched_tunable_scaling = scaling;
			sysctl_sched_child_runs_first = child_first;
			sysctl_sched_features = features;
		}
	};

	void init_rq(int cpu)
	{
		struct rq *q = rq(cpu);
		struct task_struct *idle = &idle_[cpu];

		memset(q, 0, sizeof(*q));
		raw_spin_lock_init(&q->lock);
		q->cpu = cpu;
		init_cfs_rq(&q->cfs);
		INIT_LIST_HEAD(&q->leaf_cfs_rq_list);
		q->tmp_alone_branch = &q->leaf_cfs_rq_list;
		INIT_LIST_HEAD(&q->cfs_tasks);
		init_tg_cfs_entry(&root_task_group, &q->cfs, nullptr, cpu, nullptr);
		q->cpu_capacity = q->cpu_capacity_orig = 1024;
		q->rd = &def_root_domain;
		q->online = 1;
		hrtimer_init(&q->hrtick_timer, CLOCK_MONOTONIC, HRTIMER_MODE_REL_HARD);

		tarel_host_init_task(idle, 0, "idle");
		idle->sched_class = &idle_sched_class;
		idle->cpu = (unsigned int)cpu;
		q->idle = q->curr = idle;

		per_cpu(sd_llc_id, cpu) = cpu;
		per_cpu(sd_llc_size, cpu) = 1;
		per_cpu(sd_llc, cpu) = nullptr;
		per_cpu(sd_llc_shared, cpu) = nullptr;
		q->sd = nullptr;
	}

	int ncpus_;
	int next_pid_ = 100;
	Saved saved_;
	std::vector<struct task_struct *> tasks_;
	struct task_struct idle_[kMaxCpus] = {};
	struct sched_entity *root_se_[NR_CPUS] = {};
	struct cfs_rq *root_cfs_rq_[NR_CPUS] = {};
};

#endif
