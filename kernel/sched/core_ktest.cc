/* In-kernel suite of the scheduler core: processes 1 and 2, switching
 * between threads under load, the wake-up rules, the preemption points,
 * migration-disabled sleeps, stack traces of sleepers, task release and
 * RCU readers that are preempted.
 *
 * The cases check that the scheduler ran (its switch and schedule counts,
 * the need-resched flags) rather than whom it chose, so they hold with
 * any fair class.  Booted with possible_cpus=4, kernel threads may run on
 * four processors, which the affinity cases need. */
#include <tarel/kernel_stat.h>
#include <asm/hw_irq.h>
#include <asm/asm.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/kallsyms.h>
#include <tarel/kernel.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/mm_types.h>
#include <tarel/mmzone.h>
#include <tarel/rcupdate.h>
#include <tarel/sched/task.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/vmstat.h>
#include <asm/unwind.h>

#include <tarel/sched/isolation.h>

#include "sched.h"

/* A kernel thread running fn(data), woken, with a reference of ours. */
static struct task_struct *start_thread(int (*fn)(void *), void *data, const char *name)
{
	struct task_struct *t = kthread_create(fn, data, "%s", name);

	if (IS_ERR(t))
		return nullptr;
	get_task_struct(t);
	WARN_ON(ktest_share_cpu(t));
	wake_up_process(t);
	return t;
}

static int stop_thread(struct task_struct *t)
{
	int ret = kthread_stop(t);

	put_task_struct(t);
	return ret;
}

/* Gives the processor away until flag is set. */
static void yield_until(const bool *flag)
{
	while (!READ_ONCE(*flag))
		yield();
}

/* Until t is switched out. */
static void yield_until_off_cpu(struct task_struct *t)
{
	while (READ_ONCE(t->on_cpu))
		yield();
}

/* Until t, which we hold a reference on, has made its last switch and
 * the task after it dropped t's own reference (a preemption may come
 * between the two): only ours is left.  kthread_stop returns earlier,
 * once the thread has signalled its exit, and a waking stopper may run
 * first. */
static void yield_until_dead(struct task_struct *t)
{
	while (READ_ONCE(t->state) != TASK_DEAD || READ_ONCE(t->on_cpu) || atomic_read(&t->usage) > 1)
		yield();
}

/* Requests a reschedule of this processor's current task. */
static void request_resched(bool lazy)
{
	struct rq *rq;
	unsigned long flags;

	local_irq_save(flags);
	rq = this_rq();
	raw_spin_lock(&rq->lock);
	if (lazy)
		resched_curr_lazy(rq);
	else
		resched_curr(rq);
	/* The unlock must not reschedule: the caller decides where. */
	arch_spin_unlock(&rq->lock.raw_lock);
	preempt_enable_no_resched();
	local_irq_restore(flags);
}

static unsigned int sched_count(void)
{
	return READ_ONCE(this_rq()->sched_count);
}

static int sleep_until_stopped_fn(void *data)
{
	ktest_sleep_until_stopped();
	return 0;
}

static void pid_1_and_2(struct ktest_case *tc)
{
	struct task_struct *init;

	KTEST_ASSERT(tc, kthreadd_task);
	KTEST_EXPECT_EQ(tc, kthreadd_task->pid, 2);
	/* kthreadd names itself when it first runs: make it create one. */
	stop_thread(start_thread(sleep_until_stopped_fn, nullptr, "ktest_one"));
	KTEST_EXPECT(tc, !strcmp(kthreadd_task->comm, "kthreadd"));
	/* The suites run in process 1. */
	KTEST_EXPECT_EQ(tc, current->pid, 1);
	rcu_read_lock();
	init = find_task_by_vpid(1);
	KTEST_EXPECT(tc, init == current);
	rcu_read_unlock();
	/* SMP start-up moved it to the housekeeping CPUs (before the runner
	 * started its cases on the boot processor). */
	KTEST_EXPECT(tc, cpumask_equal(ktest_runner_cpus(), housekeeping_cpumask(HK_FLAG_DOMAIN)));
	KTEST_EXPECT_EQ(tc, current->nr_cpus_allowed, (int)cpumask_weight(&current->cpus_mask));
	KTEST_EXPECT_EQ(tc, current->mm, (struct mm_struct *)nullptr);
	KTEST_EXPECT(tc, current->flags & PF_KTHREAD);
}

/*
 * Two threads hand a turn back and forth; each sleeps until it has it.
 * Around every sleep, the callee-saved registers hold known values that
 * the switch must give back.
 */

#define ROUND_TRIPS 10000

struct ping_pong {
	struct task_struct *task[2];
	int turn;
	bool start;
	unsigned long bad_registers[2];
	unsigned long rounds[2];
};

/* schedule() with rbx, rbp and r12-r15 set to patterns; non-zero if any
 * came back changed. */
static noinline unsigned long schedule_checking_registers(void)
{
	unsigned long bad;

	asm volatile("push %%rbp\n\t"
		     "movabs $0x1111111111111111, %%rbx\n\t"
		     "movabs $0x2222222222222222, %%rbp\n\t"
		     "movabs $0x3333333333333333, %%r12\n\t"
		     "movabs $0x4444444444444444, %%r13\n\t"
		     "movabs $0x5555555555555555, %%r14\n\t"
		     "movabs $0x6666666666666666, %%r15\n\t"
		     "call schedule\n\t"
		     "xorl %%eax, %%eax\n\t"
		     "movabs $0x1111111111111111, %%rcx\n\t"
		     "xorq %%rcx, %%rbx\n\t"
		     "orq %%rbx, %%rax\n\t"
		     "movabs $0x2222222222222222, %%rcx\n\t"
		     "xorq %%rcx, %%rbp\n\t"
		     "orq %%rbp, %%rax\n\t"
		     "movabs $0x3333333333333333, %%rcx\n\t"
		     "xorq %%rcx, %%r12\n\t"
		     "orq %%r12, %%rax\n\t"
		     "movabs $0x4444444444444444, %%rcx\n\t"
		     "xorq %%rcx, %%r13\n\t"
		     "orq %%r13, %%rax\n\t"
		     "movabs $0x5555555555555555, %%rcx\n\t"
		     "xorq %%rcx, %%r14\n\t"
		     "orq %%r14, %%rax\n\t"
		     "movabs $0x6666666666666666, %%rcx\n\t"
		     "xorq %%rcx, %%r15\n\t"
		     "orq %%r15, %%rax\n\t"
		     "pop %%rbp"
		     : "=a"(bad)
		     :
		     : "rbx", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "r13",
		       "r14", "r15", "memory", "cc");
	return bad;
}

static int ping_pong_thread(struct ping_pong *pp, int me)
{
	int other = 1 - me;

	yield_until(&pp->start);
	for (int i = 0; i < ROUND_TRIPS; i++) {
		for (;;) {
			set_current_state(TASK_UNINTERRUPTIBLE);
			if (READ_ONCE(pp->turn) == me)
				break;
			pp->bad_registers[me] |= schedule_checking_registers();
		}
		__set_current_state(TASK_RUNNING);
		pp->rounds[me]++;
		WRITE_ONCE(pp->turn, other);
		wake_up_process(pp->task[other]);
	}
	return 0;
}

static unsigned long switches(const struct task_struct *t)
{
	return READ_ONCE(t->nvcsw) + READ_ONCE(t->nivcsw);
}

static int ping(void *data)
{
	return ping_pong_thread((struct ping_pong *)data, 0);
}

static int pong(void *data)
{
	return ping_pong_thread((struct ping_pong *)data, 1);
}

/* The kernel address space's count between switches: a switch between
 * kernel threads takes a reference for the next one before it drops the
 * previous one's, so other processors' switches raise the count for a
 * moment; the least of many reads is the count at rest. */
static int resting_init_mm_count(void)
{
	int least = atomic_read(&init_mm.mm_count);

	for (int i = 0; i < 1000; i++) {
		least = min(least, atomic_read(&init_mm.mm_count));
		cpu_relax();
	}
	return least;
}

static void ping_pong_round_trips(struct ktest_case *tc)
{
	static struct ping_pong pp;
	int mm_count = resting_init_mm_count();
	unsigned long switches0[2];

	memset(&pp, 0, sizeof(pp));
	pp.task[0] = start_thread(ping, &pp, "ktest_ping");
	pp.task[1] = start_thread(pong, &pp, "ktest_pong");
	KTEST_ASSERT(tc, pp.task[0] && pp.task[1]);
	switches0[0] = switches(pp.task[0]);
	switches0[1] = switches(pp.task[1]);
	WRITE_ONCE(pp.start, true);

	KTEST_EXPECT_EQ(tc, stop_thread(pp.task[0]), 0);
	KTEST_EXPECT_EQ(tc, stop_thread(pp.task[1]), 0);
	KTEST_EXPECT_EQ(tc, pp.rounds[0], (unsigned long)ROUND_TRIPS);
	KTEST_EXPECT_EQ(tc, pp.rounds[1], (unsigned long)ROUND_TRIPS);
	KTEST_EXPECT_EQ(tc, pp.bad_registers[0], 0UL);
	KTEST_EXPECT_EQ(tc, pp.bad_registers[1], 0UL);
	/* Each round takes a switch away from each thread: a sleep, or a
	 * preemption by the woken partner. */
	KTEST_EXPECT(tc, switches(pp.task[0]) - switches0[0] >= ROUND_TRIPS);
	KTEST_EXPECT(tc, switches(pp.task[1]) - switches0[1] >= ROUND_TRIPS);
	/* Every borrowed reference of the kernel's address space is back. */
	KTEST_EXPECT_EQ(tc, resting_init_mm_count(), mm_count);
}

/*
 * The wake-up rules.
 */

/* A task that never ran: only its state words and pi_lock are read. */
static struct task_struct *fake_task(long state, long saved_state)
{
	struct task_struct *p = (struct task_struct *)kzalloc(sizeof(*p), GFP_KERNEL);

	if (!p)
		return nullptr;
	raw_spin_lock_init(&p->pi_lock);
	p->state = state;
	p->saved_state = saved_state;
	return p;
}

static void wake_rules_of_states(struct ktest_case *tc)
{
	static const struct {
		const char *what;
		long state, saved_state;
		int (*wake)(struct task_struct *p);
		int result;
		long state_after, saved_after;
	} cases[] = {
		{ "a new task is not woken", TASK_NEW, TASK_RUNNING, wake_up_process, 0, TASK_NEW,
		  TASK_RUNNING },
		{ "a lock wake-up needs the lock-wait state", TASK_INTERRUPTIBLE, TASK_INTERRUPTIBLE,
		  wake_up_lock_sleeper, 0, TASK_INTERRUPTIBLE, TASK_INTERRUPTIBLE },
		{ "a wake-up of the own sleep of a lock waiter", TASK_UNINTERRUPTIBLE,
		  TASK_INTERRUPTIBLE,
		  [](struct task_struct *p) { return wake_up_state(p, TASK_INTERRUPTIBLE); }, 1,
		  TASK_UNINTERRUPTIBLE, TASK_RUNNING },
		{ "a wake-up that matches neither state", TASK_UNINTERRUPTIBLE, TASK_RUNNING,
		  [](struct task_struct *p) { return wake_up_state(p, TASK_INTERRUPTIBLE); }, 0,
		  TASK_UNINTERRUPTIBLE, TASK_RUNNING },
	};

	for (const auto &c : cases) {
		struct task_struct *p = fake_task(c.state, c.saved_state);

		KTEST_ASSERT(tc, p);
		if (c.wake(p) != c.result || p->state != c.state_after ||
		    p->saved_state != c.saved_after)
			ktest_note(tc, "%s: result or states wrong (%ld, %ld)", c.what, p->state,
				   p->saved_state);
		KTEST_EXPECT(tc, p->on_rq == 0);
		kfree(p);
	}
}

struct running_wake {
	bool armed;
	bool woken;
	unsigned long nivcsw;
};

/* Sets a sleep state and is preempted before it calls schedule(): it
 * stays queued, running as far as the scheduler is concerned, until the
 * test's wake-up turns its state back. */
static int preempted_in_sleep_state(void *data)
{
	struct running_wake *rw = (struct running_wake *)data;

	preempt_disable();
	set_current_state(TASK_INTERRUPTIBLE);
	WRITE_ONCE(rw->armed, true);
	while (READ_ONCE(current->state) != TASK_RUNNING) {
		request_resched(false);
		preempt_enable();
		preempt_disable();
	}
	preempt_enable();
	rw->nivcsw = current->nivcsw;
	WRITE_ONCE(rw->woken, true);
	ktest_sleep_until_stopped();
	return 0;
}

/* What a run queue's fair tasks are, read under its lock: how often se
 * sits in a tree, how many tasks the trees and the running entities hold
 * (through the groups' own queues), and how many the counts say.  The
 * walk is bounded, so a tree corrupted by a second insertion cannot hang
 * it. */
struct fair_queue_view {
	unsigned int h_nr_running, tasks, times_queued, steps;
};

static void view_fair_entity(struct fair_queue_view *v, struct sched_entity *se,
			     struct sched_entity *target);

static void view_cfs_rq(struct fair_queue_view *v, struct cfs_rq *cfs, struct sched_entity *target)
{
	for (struct rb_node *n = rb_first_cached(&cfs->tasks_timeline); n && v->steps < 10000;
	     n = rb_next(n)) {
		v->steps++;
		view_fair_entity(v, rb_entry(n, struct sched_entity, run_node), target);
	}
	if (cfs->curr && cfs->curr->on_rq)
		view_fair_entity(v, cfs->curr, target);
}

static void view_fair_entity(struct fair_queue_view *v, struct sched_entity *se,
			     struct sched_entity *target)
{
	if (se->my_q) {
		view_cfs_rq(v, se->my_q, target);
		return;
	}
	v->tasks++;
	if (se == target)
		v->times_queued++;
}

static struct fair_queue_view view_fair_queue(struct rq *rq, struct sched_entity *se)
{
	struct fair_queue_view v = {};
	unsigned long flags;

	raw_spin_lock_irqsave(&rq->lock, flags);
	v.h_nr_running = rq->cfs.h_nr_running;
	view_cfs_rq(&v, &rq->cfs, se);
	raw_spin_unlock_irqrestore(&rq->lock, flags);
	return v;
}

static void wake_of_a_running_task(struct ktest_case *tc)
{
	static struct running_wake rw;
	struct task_struct *t;

	memset(&rw, 0, sizeof(rw));
	t = start_thread(preempted_in_sleep_state, &rw, "ktest_running");
	KTEST_ASSERT(tc, t);
	yield_until(&rw.armed);
	yield_until_off_cpu(t);

	KTEST_EXPECT_EQ(tc, t->state, (long)TASK_INTERRUPTIBLE);
	KTEST_EXPECT(tc, task_on_rq_queued(t));
	/* Looked at before the woken task may preempt us and go to sleep
	 * for real.  Other processors may queue threads here or take them
	 * away meanwhile, so the queue's count alone proves nothing: what
	 * is judged, under the run queue's lock, is that the woken thread
	 * still sits in the queue once and the count of queued tasks matches
	 * what the queue holds. */
	struct fair_queue_view view;
	bool was_running, queued;
	int woke;

	preempt_disable();
	woke = wake_up_process(t);
	was_running = t->state == TASK_RUNNING;
	queued = task_on_rq_queued(t);
	view = view_fair_queue(task_rq(t), &t->se);
	KTEST_EXPECT_EQ(tc, woke, 1);
	/* Set running again where it is: nothing was enqueued. */
	KTEST_EXPECT(tc, was_running);
	KTEST_EXPECT(tc, queued);
	KTEST_EXPECT_EQ(tc, view.times_queued, 1U);
	KTEST_EXPECT_EQ(tc, view.tasks, view.h_nr_running);
	preempt_enable();

	yield_until(&rw.woken);
	/* It was preempted, never put to sleep. */
	KTEST_EXPECT(tc, rw.nivcsw > 0);
	KTEST_EXPECT_EQ(tc, stop_thread(t), 0);
}

static int yield_until_stopped(void *data)
{
	bool *running = (bool *)data;

	WRITE_ONCE(*running, true);
	while (!kthread_should_stop())
		yield();
	return 0;
}

static void pending_signal_cancels_sleep(struct ktest_case *tc)
{
	static bool other_running;
	struct task_struct *other;
	unsigned long nvcsw, nivcsw;
	unsigned int count;

	other_running = false;
	other = start_thread(yield_until_stopped, &other_running, "ktest_runnable");
	KTEST_ASSERT(tc, other);
	yield_until(&other_running);

	{
		/* No preemption by what the tick wakes meanwhile. */
		ktest_alone quiet;

		set_tsk_thread_flag(current, TIF_SIGPENDING);
		nvcsw = current->nvcsw;
		nivcsw = current->nivcsw;
		count = sched_count();
		set_current_state(TASK_INTERRUPTIBLE);
		schedule();
		KTEST_EXPECT_EQ(tc, current->state, (long)TASK_RUNNING);
		KTEST_EXPECT(tc, task_on_rq_queued(current));
		/* The scheduler ran; whether the class chose the other task
		 * or this one again, a switch counts as voluntary. */
		KTEST_EXPECT(tc, sched_count() != count);
		KTEST_EXPECT(tc, current->nvcsw - nvcsw <= 1);
		KTEST_EXPECT_EQ(tc, current->nivcsw, nivcsw);
		clear_tsk_thread_flag(current, TIF_SIGPENDING);
	}

	KTEST_EXPECT_EQ(tc, stop_thread(other), 0);
}

/*
 * Preemption points: where a pending request makes the scheduler run.
 */

static void preempt_enable_runs_scheduler(struct ktest_case *tc)
{
	unsigned int count;

	preempt_disable();
	request_resched(false);
	count = sched_count();
	preempt_disable();
	preempt_enable();
	/* Still inside the outer section: nothing happens yet. */
	KTEST_EXPECT(tc, test_tsk_need_resched(current));
	KTEST_EXPECT_EQ(tc, sched_count(), count);
	preempt_enable();
	KTEST_EXPECT(tc, !test_tsk_need_resched(current));
	KTEST_EXPECT(tc, sched_count() != count);
}

/* Interrupts taken on this processor so far: a tick in a case's window
 * may make a request of its own. */
static u64 interrupts_here(void)
{
	int cpu = (int)smp_processor_id();

	return arch_irq_stat_cpu((unsigned int)cpu) + kstat_irqs_cpu(0, cpu);
}

static void lazy_request_waits_for_last_migrate_enable(struct ktest_case *tc)
{
	for (int attempt = 0; attempt < 20; attempt++) {
		unsigned int count;
		bool kept, stayed, cleared, switched;
		u64 irqs = interrupts_here();

		migrate_disable();
		migrate_disable();
		migrate_disable();
		request_resched(true);
		count = sched_count();
		/* Preemption points inside the section defer the lazy
		 * request. */
		preempt_disable();
		preempt_enable();
		migrate_enable();
		migrate_enable();
		kept = test_tsk_need_resched_lazy(current);
		stayed = sched_count() == count;
		/* Before the last enable: it runs the scheduler. */
		bool quiet = interrupts_here() == irqs;
		migrate_enable();
		cleared = !test_tsk_need_resched_lazy(current);
		switched = sched_count() != count;
		if (!quiet)
			continue;
		KTEST_EXPECT(tc, kept);
		KTEST_EXPECT(tc, stayed);
		KTEST_EXPECT(tc, cleared);
		KTEST_EXPECT(tc, switched);
		return;
	}
	KTEST_EXPECT(tc, !"an attempt without an interrupt");
}

static void normal_request_preempts_at_once(struct ktest_case *tc)
{
	unsigned int count;

	migrate_disable();
	count = sched_count();
	preempt_disable();
	request_resched(false);
	preempt_enable();
	/* The section defers only lazy requests. */
	KTEST_EXPECT(tc, !test_tsk_need_resched(current));
	KTEST_EXPECT(tc, sched_count() != count);
	migrate_enable();
}

/* A read through a non-canonical address: a general-protection fault
 * whose fix-up skips the read.  1 if it faulted. */
static int faulting_read(void)
{
	unsigned long val;
	int faulted = 1;

	asm volatile("1:	movq (%[addr]), %[val]\n"
		     "	xorl %[faulted], %[faulted]\n"
		     "2:\n" _ASM_EXTABLE(1b, 2b)
		     : [val] "=r"(val), [faulted] "+r"(faulted)
		     : [addr] "r"(0x8000000000000000UL)
		     : "memory");
	return faulted;
}

static void exception_return_preempts(struct ktest_case *tc)
{
	unsigned int count;
	int faulted;

	preempt_disable();
	request_resched(false);
	count = sched_count();
	preempt_enable_no_resched();
	barrier();
	/* Preemptible, with a request pending: the fault's return to
	 * kernel code reschedules. */
	faulted = faulting_read();
	barrier();
	KTEST_EXPECT(tc, faulted);
	KTEST_EXPECT(tc, !test_tsk_need_resched(current));
	KTEST_EXPECT(tc, sched_count() != count);
}

/* As the top FIFO task, so that neither the tick nor a wake-up from
 * another processor reschedules in between: the lock is a sleeping one,
 * holding it leaves this thread preemptible. */
static void cond_resched_lock_drops_only_when_due(struct ktest_case *tc)
{
	static DEFINE_SPINLOCK(lock);
	ktest_alone alone;
	unsigned int count;

	spin_lock(&lock);
	count = sched_count();
	/* Nothing due: the lock stays held. */
	KTEST_EXPECT_EQ(tc, __cond_resched_lock(&lock), 0);
	KTEST_EXPECT_EQ(tc, sched_count(), count);
	request_resched(false);
	KTEST_EXPECT_EQ(tc, __cond_resched_lock(&lock), 1);
	KTEST_EXPECT(tc, sched_count() != count);
	KTEST_EXPECT(tc, !test_tsk_need_resched(current));
	KTEST_EXPECT(tc, spin_is_locked(&lock));
	spin_unlock(&lock);
}

/*
 * A thread that sleeps inside a migration-disabled section is pinned to
 * its processor until the section ends.
 */

struct pinned_sleep {
	bool asleep;
	bool go_on;
	int nr_after_first_enable;
	int nr_after_last_enable;
	bool ptr_after_last_enable;
};

static int sleep_while_pinned(void *data)
{
	struct pinned_sleep *ps = (struct pinned_sleep *)data;

	migrate_disable();
	migrate_disable();
	set_current_state(TASK_UNINTERRUPTIBLE);
	WRITE_ONCE(ps->asleep, true);
	while (!READ_ONCE(ps->go_on)) {
		schedule();
		set_current_state(TASK_UNINTERRUPTIBLE);
	}
	__set_current_state(TASK_RUNNING);
	migrate_enable();
	ps->nr_after_first_enable = current->nr_cpus_allowed;
	migrate_enable();
	ps->nr_after_last_enable = current->nr_cpus_allowed;
	ps->ptr_after_last_enable = current->cpus_ptr == &current->cpus_mask;
	ktest_sleep_until_stopped();
	return 0;
}

static void sleeping_in_migrate_disable_pins(struct ktest_case *tc)
{
	static struct pinned_sleep ps;
	struct task_struct *t;
	int allowed;

	memset(&ps, 0, sizeof(ps));
	t = kthread_create(sleep_while_pinned, &ps, "ktest_pinned");
	KTEST_ASSERT(tc, !IS_ERR(t));
	get_task_struct(t);
	allowed = t->nr_cpus_allowed;
	KTEST_EXPECT_EQ(tc, allowed, (int)num_possible_cpus());
	wake_up_process(t);
	yield_until(&ps.asleep);
	yield_until_off_cpu(t);

	KTEST_EXPECT_EQ(tc, t->nr_cpus_allowed, 1);
	KTEST_EXPECT(tc, t->cpus_ptr != &t->cpus_mask);
	KTEST_EXPECT(tc, t->migrate_disable_scheduled);

	WRITE_ONCE(ps.go_on, true);
	wake_up_process(t);
	KTEST_EXPECT_EQ(tc, stop_thread(t), 0);
	KTEST_EXPECT_EQ(tc, ps.nr_after_first_enable, 1);
	KTEST_EXPECT_EQ(tc, ps.nr_after_last_enable, allowed);
	KTEST_EXPECT(tc, ps.ptr_after_last_enable);
}

/* A sleeping thread's back-trace goes through the switch to its own
 * function. */
static int sleep_in_named_function(void *data)
{
	ktest_sleep_until_stopped();
	return 0;
}

/* Whether the walk over t's stack meets the function called name. */
static bool unwind_meets(struct ktest_case *tc, struct task_struct *t, const char *name)
{
	char sym[KSYM_SYMBOL_LEN];
	struct unwind_state state;

	for (unwind_start(&state, t, nullptr, nullptr); !unwind_done(&state);
	     unwind_next_frame(&state)) {
		unsigned long addr = unwind_get_return_address(&state);

		if (!addr)
			break;
		sprint_symbol_no_offset(sym, addr);
		if (!strcmp(sym, name))
			return true;
	}
	ktest_note(tc, "%s not on the stack (%s)", name, unwind_error(&state) ? "error" : "end");
	return false;
}

static void sleeper_trace_names_schedule(struct ktest_case *tc)
{
	struct task_struct *t;

	t = start_thread(sleep_in_named_function, nullptr, "ktest_sleeper");
	KTEST_ASSERT(tc, t);
	while (READ_ONCE(t->state) != TASK_INTERRUPTIBLE || READ_ONCE(t->on_cpu))
		yield();
	KTEST_EXPECT(tc, unwind_meets(tc, t, "__schedule"));
	KTEST_EXPECT(tc, unwind_meets(tc, t, "sleep_in_named_function"));
	KTEST_EXPECT_EQ(tc, stop_thread(t), 0);
}

/*
 * Task release.
 */

static unsigned long kernel_stack_kb(void)
{
	unsigned long kb = 0;
	struct zone *zone;

	for (zone = first_online_zone(); zone; zone = next_zone(zone))
		if (populated_zone(zone))
			kb += zone_page_state_snapshot(zone, NR_KERNEL_STACK_KB);
	return kb;
}

/* The stack count once the releases already under way are done: tasks
 * that ended earlier may still be handed back a grace period later (the
 * tick runs the callbacks whenever it comes), and each barrier lets those
 * queued meanwhile through. */
static unsigned long settled_stack_kb(void)
{
	unsigned long kb, prev;

	rcu_barrier();
	kb = kernel_stack_kb();
	do {
		prev = kb;
		rcu_barrier();
		kb = kernel_stack_kb();
	} while (kb != prev);
	return kb;
}

static int return_at_once(void *data)
{
	return 0;
}

/* One release with a stray reference; false if the stack count moved
 * other than by this task's stack, which other processors' threads coming
 * and going can do at any time. */
static bool release_with_stray_reference(struct ktest_case *tc)
{
	unsigned long start_kb, kept_kb, freed_kb;
	struct task_struct *t;

	start_kb = settled_stack_kb();
	t = kthread_create(return_at_once, nullptr, "ktest_release");
	if (IS_ERR(t)) {
		KTEST_EXPECT(tc, !IS_ERR(t));
		return false;
	}
	get_task_struct(t);
	KTEST_EXPECT_EQ(tc, kthread_stop(t), -EINTR);
	yield_until_dead(t);
	rcu_barrier();
	/* Only our reference is left. */
	KTEST_EXPECT_EQ(tc, atomic_read(&t->usage), 1);
	bool steady = settled_stack_kb() == start_kb + THREAD_SIZE / 1024;

	rcu_read_lock();
	put_task_struct(t);	/* the release waits for this reader */
	get_task_struct(t);	/* the stray reference */
	rcu_read_unlock();	/* the release runs, finds it, keeps the task */
	rcu_barrier();
	KTEST_EXPECT(tc, !strcmp(t->comm, "ktest_release"));
	KTEST_EXPECT_EQ(tc, atomic_read(&t->stack_refcount), 1);
	kept_kb = settled_stack_kb();

	put_task_struct(t);
	rcu_barrier();
	freed_kb = settled_stack_kb();
	steady = steady && kept_kb == start_kb + THREAD_SIZE / 1024 && freed_kb == start_kb;
	if (!steady)
		ktest_note(tc, "stacks %lu KiB, kept %lu, freed %lu", start_kb, kept_kb, freed_kb);
	return steady;
}

/* A task brought back to life by a stray reference after its last put
 * is kept, with a warning, and freed by the later last put.  The stack
 * count is global: a round in which something else started or ended a
 * thread is run again. */
static void referenced_task_survives_release(struct ktest_case *tc)
{
	bool steady = false;

	for (int round = 0; round < 5 && !steady && !tc->failed; round++)
		steady = release_with_stray_reference(tc);
	KTEST_EXPECT(tc, steady);
}

/* The stack of a new task, taken from the processor's cache of freed
 * stacks, holds nothing of its last owner: zero from the end-of-stack
 * magic up to the switch frame, before the task first runs. */
static int dirty_stack_then_return(void *data)
{
	volatile char junk[2048];

	for (unsigned int i = 0; i < sizeof(junk); i++)
		junk[i] = (char)(0xa5 ^ i);
	return junk[7];
}

static void cached_stack_is_clean(struct ktest_case *tc)
{
	struct task_struct *t;
	unsigned long *stack, *frame;
	bool clean = true;
	pid_t pid;

	/* Two used stacks freed: the processor's two cache slots are full,
	 * of stacks that held something. */
	for (int i = 0; i < 2; i++) {
		t = start_thread(dirty_stack_then_return, nullptr, "ktest_dirty");
		KTEST_ASSERT(tc, t);
		stop_thread(t);
	}
	rcu_barrier();

	/* The new task cannot run before the checks: a section that defers
	 * lazy preemption holds off the new fair task. */
	migrate_disable();
	pid = kernel_thread(return_at_once, nullptr, CLONE_FS);
	KTEST_ASSERT(tc, pid > 0);
	rcu_read_lock();
	t = find_task_by_vpid(pid);
	rcu_read_unlock();
	KTEST_EXPECT(tc, t);
	if (t) {
		KTEST_EXPECT_EQ(tc, t->sched_info.pcount, 0UL);
		stack = (unsigned long *)t->stack;
		frame = (unsigned long *)t->thread.sp;
		KTEST_EXPECT_EQ(tc, stack[0], (unsigned long)STACK_END_MAGIC);
		for (unsigned long *p = stack + 1; p < frame; p++)
			clean &= *p == 0;
		KTEST_EXPECT(tc, clean);
	}
	migrate_enable();
}

/*
 * RCU readers that are preempted.
 */

struct rcu_object {
	struct rcu_head rcu;
	int value;
};

struct preempted_reader {
	struct rcu_object *gp;
	bool inside;
	bool go_on;
	int seen;
};

static bool rcu_object_freed;

static void free_rcu_object(struct rcu_head *head)
{
	WRITE_ONCE(rcu_object_freed, true);
	kfree(container_of(head, struct rcu_object, rcu));
}

static int reader_preempted_inside(void *data)
{
	struct preempted_reader *pr = (struct preempted_reader *)data;
	struct rcu_object *obj;

	rcu_read_lock();
	obj = rcu_dereference(pr->gp);
	WRITE_ONCE(pr->inside, true);
	/* Preempted inside the section until the writer is done. */
	while (!READ_ONCE(pr->go_on)) {
		preempt_disable();
		request_resched(false);
		preempt_enable();
	}
	pr->seen = READ_ONCE(obj->value);
	rcu_read_unlock();
	ktest_sleep_until_stopped();
	return 0;
}

static void preempted_reader_keeps_object(struct ktest_case *tc)
{
	static struct preempted_reader pr;
	struct rcu_object *obj;
	struct task_struct *t;

	memset(&pr, 0, sizeof(pr));
	rcu_object_freed = false;
	obj = (struct rcu_object *)kmalloc(sizeof(*obj), GFP_KERNEL);
	KTEST_ASSERT(tc, obj);
	obj->value = 42;
	rcu_assign_pointer(pr.gp, obj);

	t = start_thread(reader_preempted_inside, &pr, "ktest_reader");
	KTEST_ASSERT(tc, t);
	yield_until(&pr.inside);

	RCU_INIT_POINTER(pr.gp, nullptr);
	call_rcu(&obj->rcu, free_rcu_object);
	yield();
	KTEST_EXPECT(tc, !READ_ONCE(rcu_object_freed));

	WRITE_ONCE(pr.go_on, true);
	KTEST_EXPECT_EQ(tc, stop_thread(t), 0);
	KTEST_EXPECT_EQ(tc, pr.seen, 42);
	rcu_barrier();
	KTEST_EXPECT(tc, READ_ONCE(rcu_object_freed));
}

static struct ktest_case sched_core_cases[] = {
	KTEST_CASE(pid_1_and_2),
	KTEST_CASE(ping_pong_round_trips),
	KTEST_CASE(wake_rules_of_states),
	KTEST_CASE(wake_of_a_running_task),
	KTEST_CASE(pending_signal_cancels_sleep),
	KTEST_CASE(preempt_enable_runs_scheduler),
	KTEST_CASE(lazy_request_waits_for_last_migrate_enable),
	KTEST_CASE(normal_request_preempts_at_once),
	KTEST_CASE(exception_return_preempts),
	KTEST_CASE(cond_resched_lock_drops_only_when_due),
	KTEST_CASE(sleeping_in_migrate_disable_pins),
	KTEST_CASE(sleeper_trace_names_schedule),
	KTEST_CASE(referenced_task_survives_release),
	KTEST_CASE(cached_stack_is_clean),
	KTEST_CASE(preempted_reader_keeps_object),
};
KTEST_SUITE(sched_core, sched_core_cases);

/*
 * Faults the scheduler reports; each ends a boot or leaves a bug report,
 * so they run only when named.
 */

static void schedule_with_preemption_disabled(struct ktest_case *tc)
{
	preempt_disable();
	schedule();
	/* The report set the count back to what schedule() expects: the
	 * level taken above is gone. */
	KTEST_EXPECT_EQ(tc, preempt_count(), 0);
}

static void next_case_runs(struct ktest_case *tc)
{
	KTEST_EXPECT_EQ(tc, preempt_count(), 0);
}

static struct ktest_case fault_sched_atomic_cases[] = {
	KTEST_CASE(schedule_with_preemption_disabled),
	KTEST_CASE(next_case_runs),
};
KTEST_SUITE(fault_sched_atomic, fault_sched_atomic_cases);

static void overwritten_stack_end(struct ktest_case *tc)
{
	*end_of_stack(current) = 0;
	schedule();
	KTEST_EXPECT(tc, false);
}

static struct ktest_case fault_stack_end_cases[] = {
	KTEST_CASE(overwritten_stack_end),
};
KTEST_SUITE(fault_stack_end, fault_stack_end_cases);
