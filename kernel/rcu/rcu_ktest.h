/* Helpers shared by RCU's in-kernel suites: events in order, a
 * callback that records when it ran, one-shot FIFO helper threads, and a
 * bounded yield loop.  Each suite includes this once. */
#ifndef _KERNEL_RCU_RCU_KTEST_H
#define _KERNEL_RCU_RCU_KTEST_H

#include <tarel/completion.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/kthread.h>
#include <tarel/preempt.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/sched/types.h>

/* Events in the order they happened. */
static int event_clock;

static inline int tick_event(void)
{
	return __atomic_add_fetch(&event_clock, 1, __ATOMIC_SEQ_CST);
}

struct marked_cb {
	struct rcu_head head;
	int ran_at;
	struct completion done;
};

static inline void marked_cb_fn(struct rcu_head *head)
{
	struct marked_cb *m = container_of(head, struct marked_cb, head);

	m->ran_at = tick_event();
	complete(&m->done);
}

static inline void marked_cb_init(struct marked_cb *m)
{
	m->ran_at = 0;
	init_completion(&m->done);
}

/* A thread that runs fn(arg) once, at a FIFO priority (0: in the fair
 * class). */
struct helper {
	struct task_struct *task;
	int (*fn)(void *arg);
	void *arg;
	struct completion exited;
};

static inline int helper_main(void *data)
{
	struct helper *h = (struct helper *)data;

	h->fn(h->arg);
	complete(&h->exited);
	return 0;
}

/* Creates the helper asleep, bound to cpu; it starts at its first
 * wake-up. */
static inline bool create_helper_on(struct helper *h, const char *name, int prio,
				    int (*fn)(void *), void *arg, unsigned int cpu)
{
	struct sched_param sp = { .sched_priority = prio };

	h->fn = fn;
	h->arg = arg;
	init_completion(&h->exited);
	h->task = kthread_create_on_cpu(helper_main, h, cpu, name);
	if (IS_ERR(h->task))
		return false;
	if (!prio)
		return true;
	return sched_setscheduler_nocheck(h->task, SCHED_FIFO, &sp) == 0;
}

static inline bool create_helper(struct helper *h, const char *name, int prio,
				 int (*fn)(void *), void *arg)
{
	return create_helper_on(h, name, prio, fn, arg, 0);
}

/* Yields (at FIFO 1, among the RCU threads) until cond holds; false
 * after a bound that only a hang reaches. */
template <typename F>
static inline bool yield_until(F cond)
{
	for (long i = 0; i < 2000000; i++) {
		if (cond())
			return true;
		yield();
	}
	return cond();
}


/* An involuntary switch, as the tick would make: the task stays
 * runnable, and a preemptible reader stays in its section (a yield would
 * be a voluntary switch, forbidden there). */
static inline void preempt_self(void)
{
	preempt_disable();
	set_tsk_need_resched(current);
	set_preempt_need_resched();
	preempt_enable();
}

/* Lets others run n times over without leaving a read section. */
static inline void preempt_self_times(int n)
{
	for (int i = 0; i < n; i++)
		preempt_self();
}

/* yield_until for a reader inside its section. */
template <typename F>
static inline bool preempt_until(F cond)
{
	for (long i = 0; i < 200000; i++) {
		if (cond())
			return true;
		preempt_self();
	}
	return cond();
}

/* Keeps the case's own thread on CPU 0 for its duration, beside the
 * helpers created there (the suite's runner may be elsewhere). */
struct on_cpu0 {
	cpumask_t saved;
	on_cpu0()
	{
		cpumask_copy(&saved, &current->cpus_mask);
		(void)set_cpus_allowed_ptr(current, cpumask_of(0));
	}
	~on_cpu0() { (void)set_cpus_allowed_ptr(current, &saved); }
};

#endif
