// Real-time bandwidth over fake run queues: the throttling rule, and the
// period timer's passes (run through its callback on a clock the test
// sets) forgiving used time, releasing throttled queues, borrowing, and
// stopping once every processor is idle.
#include <gtest/gtest.h>

#include "../../lib/klog_capture.h"

#include <tarel/sched.h>

#include "../../../../kernel/sched/sched.h"
#include "support/host_smp.h"
#include "support/rt_host.h"

#include <cstring>

namespace {

constexpr u64 kMs = 1000000ULL;
constexpr u64 kPeriod = 1000 * kMs;
constexpr u64 kRuntime = 950 * kMs;

// The period timer's clock, read by hrtimer_forward_now.
ktime_t timer_now;

ktime_t fake_timer_clock(void)
{
	return timer_now;
}

class RtBandwidth : public ::testing::Test {
protected:
	static constexpr int kCpus = 2;

	void SetUp() override
	{
		rt_host = {};
		klog::clear();
		saved_features_ = sysctl_sched_features;
		saved_runtime_ = sysctl_sched_rt_runtime;
		for (int cpu = 1; cpu < kCpus; cpu++)
			tarel_host_become_cpu(cpu, nullptr);
		tarel_host_become_cpu(0, nullptr);

		memset(&rd_, 0, sizeof(rd_));
		ASSERT_EQ(cpupri_init(&rd_.cpupri), 0);
		for (int cpu = 0; cpu < kCpus; cpu++) {
			cpumask_set_cpu(cpu, &__cpu_possible_mask);
			cpumask_set_cpu(cpu, &__cpu_online_mask);
			cpumask_set_cpu(cpu, &rd_.span);
		}
		reset();
	}

	// Fresh queues with the default budget, and the period timer armed
	// to expire at 10 s.
	void reset()
	{
		for (int cpu = 0; cpu < kCpus; cpu++)
			init_rq(cpu);
		init_rt_bandwidth(&def_rt_bandwidth, kPeriod, kRuntime);
		// The timer runs on the test's clock; its callback is called
		// the way the expiry pass calls it, off its queue.
		timer_base_.get_time = fake_timer_clock;
		def_rt_bandwidth.rt_period_timer.base = &timer_base_;
		hrtimer_set_expires(&def_rt_bandwidth.rt_period_timer, (ktime_t)(10 * kPeriod));
		def_rt_bandwidth.rt_period_active = 1;
	}

	void TearDown() override
	{
		EXPECT_EQ(rt_host.clock_warnings, 0u) << "the class read a clock it had not updated";
		for (int cpu = 1; cpu < kCpus; cpu++) {
			cpumask_clear_cpu(cpu, &__cpu_possible_mask);
			cpumask_clear_cpu(cpu, &__cpu_online_mask);
		}
		cpupri_cleanup(&rd_.cpupri);
		sysctl_sched_features = saved_features_;
		sysctl_sched_rt_runtime = saved_runtime_;
	}

	struct rq *rq(int cpu) { return cpu_rq(cpu); }
	struct rt_rq *rt(int cpu) { return &cpu_rq(cpu)->rt; }

	// A first-in-first-out task of priority 50 bound to cpu.
	struct task_struct *fifo_task(int cpu)
	{
		struct task_struct *p = &tasks_[cpu];

		tarel_host_init_task(p, 100 + cpu, "fifo");
		p->on_cpu = 0;
		p->policy = SCHED_FIFO;
		p->rt_priority = 49;
		p->prio = p->normal_prio = MAX_RT_PRIO - 1 - 49;
		p->sched_class = &rt_sched_class;
		p->cpu = (unsigned int)cpu;
		INIT_LIST_HEAD(&p->rt.run_list);
		plist_node_init(&p->pushable_tasks, MAX_PRIO);
		cpumask_clear(&p->cpus_mask);
		cpumask_set_cpu(cpu, &p->cpus_mask);
		p->cpus_ptr = &p->cpus_mask;
		p->nr_cpus_allowed = 1;
		return p;
	}

	// Queues p and makes it the running task, at time now.
	void run(struct task_struct *p, u64 now)
	{
		struct rq *q = rq((int)task_cpu(p));

		at(now, (int)task_cpu(p));
		rt_sched_class.enqueue_task(q, p, ENQUEUE_WAKEUP);
		p->on_rq = TASK_ON_RQ_QUEUED;
		q->curr = p;
		rt_sched_class.set_curr_task(q);
	}

	// A new lock section on cpu's run queue at time now.
	void at(u64 now, int cpu)
	{
		rt_host.clock = now;
		rq(cpu)->clock_update_flags = 0;
		update_rq_clock(rq(cpu));
	}

	// A queue that used used of its budget and has n tasks, throttled
	// or counted.
	void queue_state(int cpu, u64 used, unsigned int n, bool throttled)
	{
		struct rt_rq *q = rt(cpu);

		q->rt_time = used;
		q->rt_nr_running = n;
		q->rt_throttled = throttled;
		q->rt_queued = n && !throttled;
		rq(cpu)->nr_running = q->rt_queued ? n : 0;
	}

	// The timer fires late by late after its expiry.
	enum hrtimer_restart fire(u64 late)
	{
		struct hrtimer *t = &def_rt_bandwidth.rt_period_timer;

		timer_now = (ktime_t)((u64)hrtimer_get_expires(t) + late);
		// Each queue's lock section starts with the timer's time.
		rt_host.clock = (u64)timer_now;
		for (int cpu = 0; cpu < kCpus; cpu++)
			rq(cpu)->clock_update_flags = 0;
		return sched_rt_period_timer(t);
	}

	static bool resched(struct rq *q) { return test_tsk_need_resched(q->curr); }

private:
	void init_rq(int cpu)
	{
		struct rq *q = rq(cpu);
		struct task_struct *idle = &idle_[cpu];

		memset(q, 0, sizeof(*q));
		raw_spin_lock_init(&q->lock);
		q->cpu = cpu;
		init_rt_rq(&q->rt);
		q->rt.rt_runtime = kRuntime;
		q->rd = &rd_;
		q->online = 1;
		tarel_host_init_task(idle, 0, "idle");
		idle->sched_class = &fair_sched_class;
		idle->cpu = (unsigned int)cpu;
		q->idle = q->curr = idle;
	}

	struct root_domain rd_;
	struct hrtimer_clock_base timer_base_ = {};
	struct task_struct idle_[kCpus] = {};
	struct task_struct tasks_[kCpus] = {};
	unsigned int saved_features_;
	int saved_runtime_;
};

// The throttling rule (without borrowing): a queue whose tasks ran past
// the budget leaves the processor's count (said once per boot) and stays
// out while its task is still queued; the next period lets it back with
// the excess still charged.
TEST_F(RtBandwidth, HogThrottledThenReleasedByThePeriod)
{
	struct task_struct *p = fifo_task(0);

	sysctl_sched_features &= ~(1U << __SCHED_FEAT_RT_RUNTIME_SHARE);
	run(p, 0);
	EXPECT_EQ(rq(0)->nr_running, 1u);

	at(900 * kMs, 0);
	rt_sched_class.update_curr(rq(0));
	EXPECT_EQ(rt(0)->rt_time, 900 * kMs);
	EXPECT_FALSE(rt(0)->rt_throttled);
	EXPECT_FALSE(resched(rq(0)));

	at(960 * kMs, 0);
	rt_sched_class.update_curr(rq(0));
	EXPECT_TRUE(rt(0)->rt_throttled);
	EXPECT_EQ(rt(0)->rt_queued, 0);
	EXPECT_EQ(rq(0)->nr_running, 0u);
	EXPECT_TRUE(resched(rq(0)));
	EXPECT_NE(klog::text.find("sched: RT throttling activated\n"), std::string::npos);
	// Nothing to pick while throttled, though the task is queued.
	struct rq_flags rf = {};
	EXPECT_EQ(rt_sched_class.pick_next_task(rq(0), p, &rf), nullptr);
	clear_tsk_need_resched(p);

	EXPECT_EQ(fire(kMs), HRTIMER_RESTART);
	EXPECT_FALSE(rt(0)->rt_throttled);
	EXPECT_EQ(rt(0)->rt_time, 10 * kMs);
	EXPECT_EQ(rt(0)->rt_queued, 1);
	EXPECT_EQ(rq(0)->nr_running, 1u);
	EXPECT_TRUE(resched(rq(0)));
	EXPECT_EQ(hrtimer_get_expires(&def_rt_bandwidth.rt_period_timer), (ktime_t)(11 * kPeriod));
	EXPECT_EQ(def_rt_bandwidth.rt_period_active, 1u);
}

// With sharing, a hog past its budget borrows what processor 1 left
// unused; once it holds the whole period it is never throttled.
TEST_F(RtBandwidth, HogHoldingTheWholePeriodIsNotThrottled)
{
	struct task_struct *p = fifo_task(0);

	run(p, 0);
	at(960 * kMs, 0);
	rt_sched_class.update_curr(rq(0));
	EXPECT_FALSE(rt(0)->rt_throttled);
	EXPECT_EQ(rt(0)->rt_runtime, kPeriod);
	EXPECT_EQ(rt(1)->rt_runtime, 2 * kRuntime - kPeriod);

	at(5 * kPeriod, 0);
	rt_sched_class.update_curr(rq(0));
	EXPECT_FALSE(rt(0)->rt_throttled);
	EXPECT_EQ(rq(0)->nr_running, 1u);
	EXPECT_TRUE(klog::text.empty());
}

// Each period that passed forgives one budget (nothing borrowed here);
// a queue still over it stays throttled, and the timer moves past now.
TEST_F(RtBandwidth, OverrunsForgiveOneBudgetEach)
{
	struct Case {
		const char *what;
		u64 used, late;
		u64 left;
		bool throttled;
		ktime_t next;
	} cases[] = {
		{ "one period, still over", 2000 * kMs, kMs, 1050 * kMs, true, 11 * kPeriod },
		{ "three periods", 3000 * kMs, 2500 * kMs, 150 * kMs, false, 13 * kPeriod },
		{ "more forgiven than used", 500 * kMs, 4 * kPeriod, 0, false, 15 * kPeriod },
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		reset();
		sysctl_sched_features &= ~(1U << __SCHED_FEAT_RT_RUNTIME_SHARE);
		queue_state(0, c.used, 1, true);
		EXPECT_EQ(fire(c.late), HRTIMER_RESTART);
		EXPECT_EQ(rt(0)->rt_time, c.left);
		EXPECT_EQ((bool)rt(0)->rt_throttled, c.throttled);
		EXPECT_EQ(rq(0)->nr_running, c.throttled ? 0u : 1u);
		EXPECT_EQ(hrtimer_get_expires(&def_rt_bandwidth.rt_period_timer), (ktime_t)c.next);
	}
}

// The timer stops after a pass that finds every processor without
// real-time time or tasks, and goes on while either is left.
TEST_F(RtBandwidth, StopsOnceEveryProcessorIsIdle)
{
	queue_state(0, 100 * kMs, 0, false);
	EXPECT_EQ(fire(kMs), HRTIMER_NORESTART);
	EXPECT_EQ(rt(0)->rt_time, 0u);
	EXPECT_EQ(def_rt_bandwidth.rt_period_active, 0u);

	def_rt_bandwidth.rt_period_active = 1;
	queue_state(1, 0, 1, false);
	EXPECT_EQ(fire(kMs), HRTIMER_RESTART);
	EXPECT_EQ(def_rt_bandwidth.rt_period_active, 1u);
	EXPECT_EQ(rq(1)->nr_running, 1u) << "a counted queue is counted once";

	queue_state(1, 0, 0, false);
	EXPECT_EQ(fire(kMs), HRTIMER_NORESTART);
	EXPECT_EQ(def_rt_bandwidth.rt_period_active, 0u);
}

// With the limit switched off the timer stops at once, busy processors
// or not, unless a queue is still throttled: it goes on until the last
// one is released.
TEST_F(RtBandwidth, LimitOffStopsTheTimerOnceNoneIsThrottled)
{
	sysctl_sched_rt_runtime = -1;
	queue_state(0, 0, 1, false);
	EXPECT_EQ(fire(kMs), HRTIMER_NORESTART);

	def_rt_bandwidth.rt_period_active = 1;
	queue_state(1, 2500 * kMs, 1, true);
	EXPECT_EQ(fire(kMs), HRTIMER_RESTART);
	EXPECT_TRUE(rt(1)->rt_throttled);
	EXPECT_EQ(rt(1)->rt_time, 1500 * kMs) << "a whole period borrowed from processor 0";
	EXPECT_EQ(fire(kMs), HRTIMER_NORESTART);
	EXPECT_FALSE(rt(1)->rt_throttled);
	EXPECT_EQ(rq(1)->nr_running, 1u);
	EXPECT_EQ(def_rt_bandwidth.rt_period_active, 0u);
}

// A throttled queue borrows what the others left unused, up to a whole
// period; run time moves between processors, it is never made.
TEST_F(RtBandwidth, ThrottledQueueBorrowsUnusedBudget)
{
	queue_state(0, 1200 * kMs, 1, true);
	queue_state(1, 100 * kMs, 0, false);
	EXPECT_EQ(fire(kMs), HRTIMER_RESTART);
	EXPECT_EQ(rt(0)->rt_runtime, kPeriod);
	EXPECT_EQ(rt(1)->rt_runtime, 2 * kRuntime - kPeriod);
	EXPECT_EQ(rt(0)->rt_time, 200 * kMs);
	EXPECT_FALSE(rt(0)->rt_throttled);

	// Without sharing, each pass gives every limited queue the global
	// budget back.
	reset();
	sysctl_sched_features &= ~(1U << __SCHED_FEAT_RT_RUNTIME_SHARE);
	rt(0)->rt_runtime = kPeriod;
	rt(1)->rt_runtime = 2 * kRuntime - kPeriod;
	queue_state(0, 1200 * kMs, 1, true);
	EXPECT_EQ(fire(kMs), HRTIMER_RESTART);
	EXPECT_EQ(rt(0)->rt_runtime, kRuntime);
	EXPECT_EQ(rt(1)->rt_runtime, kRuntime);
	EXPECT_EQ(rt(0)->rt_time, 250 * kMs);
	EXPECT_FALSE(rt(0)->rt_throttled);
}

} // namespace
