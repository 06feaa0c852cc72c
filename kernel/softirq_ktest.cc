/* In-kernel suite of soft interrupts, tasklets and irq_work with the real
 * per-CPU threads.  Hard interrupts are simulated: interrupts off,
 * irq_enter, the work, irq_exit, then the preemption check of an interrupt
 * return.  Every thread of a case is bound to processor 0, where the
 * raises happen, so pending sets and thread hand-overs are one
 * processor's. */

#include <asm/hw_irq.h>
#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/interrupt.h>
#include <tarel/irq_work.h>
#include <tarel/irqdesc.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/kernel_stat.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/sched/types.h>
#include <tarel/string.h>
#include <tarel/timekeeping.h>

#include "irq/ktest_context.h"

namespace {

using ktest_irq::in_hard_interrupt;
using ktest_irq::wait_until;

/* A kernel thread of a case, bound to processor 0 with the given policy;
 * it runs fn(data) once it is woken. */
struct case_thread {
	struct task_struct *task;
	void (*fn)(void *data);
	void *data;
	atomic_t done;
};

int case_thread_fn(void *arg)
{
	struct case_thread *ct = (struct case_thread *)arg;

	ct->fn(ct->data);
	atomic_set(&ct->done, 1);
	ktest_sleep_until_stopped();
	return 0;
}

bool start_thread(struct case_thread *ct, const char *name, int policy, int prio)
{
	struct sched_param sp = { .sched_priority = prio };
	struct task_struct *t = kthread_create(case_thread_fn, ct, "%s", name);

	if (IS_ERR(t))
		return false;
	get_task_struct(t);
	kthread_bind(t, 0);
	ct->task = t;
	atomic_set(&ct->done, 0);
	return sched_setscheduler_nocheck(t, policy, &sp) == 0;
}

void stop_thread(struct case_thread *ct)
{
	if (!ct->task)
		return;
	kthread_stop(ct->task);
	put_task_struct(ct->task);
	ct->task = nullptr;
}

/* Runs the case body pinned to processor 0 (the suite's runner may be
 * elsewhere). */
struct pinned {
	cpumask_t saved;
	pinned()
	{
		cpumask_copy(&saved, &current->cpus_mask);
		(void)set_cpus_allowed_ptr(current, cpumask_of(0));
	}
	~pinned() { (void)set_cpus_allowed_ptr(current, &saved); }
};

/* ---- Soft interrupt handlers of the cases ---- */

struct softirq_probe {
	atomic_t runs;
	struct task_struct *ran_in;
	struct completion *entered; /* completed when a run starts */
	struct completion *release; /* when set, a run waits for it */
	const bool *after;          /* a run starting before this is set */
	bool early;                 /* ... sets this */
};

softirq_probe net_rx_probe, net_tx_probe;

void net_rx_action(struct softirq_action *)
{
	softirq_probe *p = &net_rx_probe;

	p->ran_in = current;
	if (p->after && !READ_ONCE(*p->after))
		p->early = true;
	if (p->entered)
		complete(p->entered);
	if (p->release)
		wait_for_completion(p->release);
	atomic_inc(&p->runs);
}

void net_tx_action(struct softirq_action *)
{
	net_tx_probe.ran_in = current;
	atomic_inc(&net_tx_probe.runs);
}

void block_action(struct softirq_action *)
{
	preempt_disable(); /* and never enabled again: the loop repairs it */
}

void open_case_softirqs()
{
	net_rx_probe = {};
	net_tx_probe = {};
	open_softirq(NET_RX_SOFTIRQ, net_rx_action);
	open_softirq(NET_TX_SOFTIRQ, net_tx_action);
	open_softirq(BLOCK_SOFTIRQ, block_action);
}

struct task_struct *thread_of(struct task_struct *__percpu *store)
{
	return *per_cpu_ptr(store, 0);
}

/* ---- Cases ---- */

void threads_exist_with_their_policies(struct ktest_case *tc)
{
	struct task_struct *k = thread_of(&ksoftirqd), *t = thread_of(&ktimer_softirqd);

	KTEST_ASSERT(tc, k && t);
	/* Started at boot, they set themselves up when they first run. */
	KTEST_EXPECT(tc, wait_until([&] { return t->policy == SCHED_FIFO; }));
	KTEST_EXPECT(tc, !strcmp(k->comm, "ksoftirqd/0"));
	KTEST_EXPECT(tc, !strcmp(t->comm, "ktimersoftd/0"));
	KTEST_EXPECT_EQ(tc, k->policy, (unsigned int)SCHED_NORMAL);
	KTEST_EXPECT_EQ(tc, t->policy, (unsigned int)SCHED_FIFO);
	KTEST_EXPECT_EQ(tc, t->rt_priority, 1U);
	KTEST_EXPECT(tc, k->nr_cpus_allowed == 1 && cpumask_test_cpu(0, &k->cpus_mask));
}

/* The current thread as a FIFO task of priority 1 for a scope. */
struct fifo_for_a_while {
	int policy;
	struct sched_param saved;

	fifo_for_a_while() : policy((int)current->policy), saved{ (int)current->rt_priority }
	{
		struct sched_param fifo = { .sched_priority = 1 };

		WARN_ON(sched_setscheduler_nocheck(current, SCHED_FIFO, &fifo));
	}
	~fifo_for_a_while() { WARN_ON(sched_setscheduler_nocheck(current, policy, &saved)); }
};

/* Interrupts taken by processor 0 so far. */
u64 cpu0_interrupts()
{
	u64 n = arch_irq_stat_cpu(0);

	for (unsigned int irq = 0; irq < (unsigned int)nr_irqs; irq++)
		n += kstat_irqs_cpu(irq, 0);
	return n;
}

void raise_in_section_runs_in_the_task(struct ktest_case *tc)
{
	pinned pin;
	struct task_struct *k = thread_of(&ksoftirqd);
	int runs_inside = 0, runs_after = 0;
	bool woken_inside = false, woken_after = false;
	unsigned int left = 0;

	/* A hard interrupt in the section (the tick) rightly wakes ksoftirqd,
	 * which may then take the number: only a section without one is
	 * judged. */
	for (int attempt = 0; attempt < 20; attempt++) {
		open_case_softirqs();
		KTEST_ASSERT(tc, wait_until([&] { return k->state != TASK_RUNNING; }));
		u64 irqs = cpu0_interrupts();
		local_bh_disable();
		raise_softirq(NET_RX_SOFTIRQ);
		runs_inside = atomic_read(&net_rx_probe.runs);
		woken_inside = k->state == TASK_RUNNING;
		local_bh_enable();
		runs_after = atomic_read(&net_rx_probe.runs);
		woken_after = k->state == TASK_RUNNING;
		left = current->softirqs_raised;
		if (cpu0_interrupts() == irqs)
			break;
		ktest_note(tc, "an interrupt came into the section; again");
	}
	KTEST_EXPECT_EQ(tc, runs_inside, 0);
	KTEST_EXPECT(tc, !woken_inside);
	KTEST_EXPECT_EQ(tc, runs_after, 1);
	KTEST_EXPECT(tc, net_rx_probe.ran_in == current);
	KTEST_EXPECT(tc, !woken_after);
	KTEST_EXPECT_EQ(tc, left, 0U);
}

/* The timer's expiry (called here from a simulated hard interrupt: no
 * timer interrupt is wired yet) hands the user's function to a
 * high-priority tasklet; a restart re-arms the timer at the expiry the
 * function stored, with its slack. */
struct hrtimer_case {
	struct tasklet_hrtimer tt;
	struct task_struct *ran_in;
	ktime_t soft;
};

enum hrtimer_restart rearming_function(struct hrtimer *timer)
{
	auto *hc = container_of(timer, hrtimer_case, tt.timer);

	hc->ran_in = current;
	hrtimer_set_expires_range_ns(timer, hc->soft, 5000);
	return HRTIMER_RESTART;
}

void tasklet_hrtimer_runs_in_a_tasklet_and_rearms(struct ktest_case *tc)
{
	pinned pin;
	static hrtimer_case hc;

	hc = hrtimer_case{};
	tasklet_hrtimer_init(&hc.tt, rearming_function, CLOCK_MONOTONIC, HRTIMER_MODE_ABS);
	hc.soft = ktime_get() + 10 * NSEC_PER_SEC; /* never due here */
	enum hrtimer_restart ret = HRTIMER_RESTART;
	in_hard_interrupt([&] { ret = hc.tt.timer.function(&hc.tt.timer); });
	KTEST_EXPECT_EQ(tc, ret, HRTIMER_NORESTART);
	KTEST_EXPECT(tc, wait_until([&] { return hc.ran_in; }));
	KTEST_EXPECT(tc, hc.ran_in == thread_of(&ksoftirqd));
	KTEST_EXPECT(tc, wait_until([&] { return hrtimer_is_queued(&hc.tt.timer); }));
	KTEST_EXPECT_EQ(tc, hrtimer_get_softexpires(&hc.tt.timer), hc.soft);
	KTEST_EXPECT_EQ(tc, hrtimer_get_expires(&hc.tt.timer), hc.soft + 5000);
	hrtimer_cancel(&hc.tt.timer);
	tasklet_kill(&hc.tt.tasklet);
}

/* ---- irq_work ---- */

struct irq_work_probe {
	struct irq_work w;
	atomic_t runs;
	bool requeue_once;
	struct task_struct *ran_in;
};

void irq_work_probe_fn(struct irq_work *w)
{
	auto *p = container_of(w, irq_work_probe, w);

	p->ran_in = current;
	if (atomic_inc_return(&p->runs) == 1 && p->requeue_once)
		irq_work_queue(w);
}

struct tasklet_probe {
	struct tasklet_struct t;
	struct task_struct *ran_in;
};

void tasklet_probe_fn(unsigned long data)
{
	((tasklet_probe *)data)->ran_in = current;
}

void hard_interrupt_raises_run_in_the_threads(struct ktest_case *tc)
{
	pinned pin;
	static tasklet_probe tp;
	static irq_work_probe lazy;

	tp = {};
	tasklet_init(&tp.t, tasklet_probe_fn, (unsigned long)&tp);
	/* The timer soft interrupt runs the lazy irq_work items. */
	lazy = {};
	lazy.w = IRQ_WORK_INIT_FLAGS(irq_work_probe_fn, IRQWORK_LAZY);
	KTEST_ASSERT(tc, irq_work_queue(&lazy.w));

	in_hard_interrupt([&] {
		raise_softirq_irqoff(TIMER_SOFTIRQ);
		tasklet_schedule(&tp.t);
	});
	KTEST_EXPECT(tc, wait_until([&] { return tp.ran_in && lazy.ran_in; }));
	KTEST_EXPECT(tc, tp.ran_in == thread_of(&ksoftirqd));
	KTEST_EXPECT(tc, lazy.ran_in == thread_of(&ktimer_softirqd));
	tasklet_kill(&tp.t);
	irq_work_sync(&lazy.w);
}

/* Two tasks on processor 0 raise network receive inside their sections.
 * The first runs the handler, which blocks; the second leaves its
 * section meanwhile.  With the same number the second waits for the
 * number's lock and then finds nothing pending: one run.  With another
 * number it runs its own at once, beside the blocked one. */
struct two_raisers {
	unsigned int second_nr;
	struct completion first_raised, second_raised, entered, release;
	struct case_thread first, second;
	bool second_did_raise;
};

void first_raiser(void *data)
{
	auto *tr = (two_raisers *)data;

	local_bh_disable();
	raise_softirq(NET_RX_SOFTIRQ);
	complete(&tr->first_raised);
	wait_for_completion(&tr->second_raised);
	local_bh_enable();
}

void second_raiser(void *data)
{
	auto *tr = (two_raisers *)data;

	local_bh_disable();
	raise_softirq(tr->second_nr);
	WRITE_ONCE(tr->second_did_raise, true);
	complete(&tr->second_raised);
	wait_for_completion(&tr->entered);
	local_bh_enable();
}

void two_tasks_share_one_pending_raise(struct ktest_case *tc)
{
	pinned pin;
	fifo_for_a_while fifo;
	static two_raisers tr;

	static const unsigned int second_nrs[] = { NET_RX_SOFTIRQ, NET_TX_SOFTIRQ };

	for (unsigned int nr : second_nrs) {
		bool same = nr == NET_RX_SOFTIRQ;

		/* The raise marks ksoftirqd too, and a hard interrupt (the
		 * tick) wakes it: the raisers and this thread run as FIFO
		 * tasks so that it cannot take the number before the second
		 * raise; should it still, the case did not happen: again. */
		for (int attempt = 0;; attempt++) {
			open_case_softirqs();
			tr = two_raisers{};
			tr.second_nr = nr;
			init_completion(&tr.first_raised);
			init_completion(&tr.second_raised);
			init_completion(&tr.entered);
			init_completion(&tr.release);
			net_rx_probe.entered = &tr.entered;
			net_rx_probe.release = &tr.release;
			net_rx_probe.after = &tr.second_did_raise;
			tr.first = { nullptr, first_raiser, &tr, {} };
			tr.second = { nullptr, second_raiser, &tr, {} };
			KTEST_ASSERT(tc, start_thread(&tr.first, "kt-raise1", SCHED_FIFO, 1));
			KTEST_ASSERT(tc, start_thread(&tr.second, "kt-raise2", SCHED_FIFO, 1));
			wake_up_process(tr.first.task);
			wait_for_completion(&tr.first_raised);
			wake_up_process(tr.second.task);

			if (same) {
				/* The second blocks on the number's lock. */
				KTEST_EXPECT(tc, wait_until([&] {
					return tr.second.task->pi_blocked_on || net_rx_probe.early;
				}));
			} else {
				KTEST_EXPECT(tc, wait_until([&] { return atomic_read(&tr.second.done); }));
				KTEST_EXPECT_EQ(tc, atomic_read(&net_tx_probe.runs), 1);
				KTEST_EXPECT(tc, net_tx_probe.ran_in == tr.second.task);
			}
			KTEST_EXPECT(tc, net_rx_probe.ran_in == tr.first.task ||
					 net_rx_probe.ran_in == thread_of(&ksoftirqd));
			complete_all(&tr.release);
			KTEST_EXPECT(tc, wait_until([&] {
				return atomic_read(&tr.first.done) && atomic_read(&tr.second.done);
			}));
			stop_thread(&tr.first);
			stop_thread(&tr.second);
			if (!net_rx_probe.early || attempt == 20)
				break;
			ktest_note(tc, "number %u: %s ran it before the second raise; again", nr,
				   net_rx_probe.ran_in ? net_rx_probe.ran_in->comm : "?");
		}
		KTEST_EXPECT(tc, !net_rx_probe.early);
		KTEST_EXPECT_EQ(tc, atomic_read(&net_rx_probe.runs), 1);
	}
	net_rx_probe = {};
}

void handler_leaving_preemption_off_is_repaired(struct ktest_case *tc)
{
	pinned pin;
	int before = preempt_count();

	open_case_softirqs();
	ktest_log_start();
	local_bh_disable();
	raise_softirq(BLOCK_SOFTIRQ);
	local_bh_enable();
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("softirq: huh, entered softirq 4 BLOCK "));
	KTEST_EXPECT_EQ(tc, preempt_count(), before);
}

/* A normal task inside network receive's handler is preempted by a
 * FIFO-50 spinner; halfway through, the spinner wakes a FIFO-90 task that
 * raises network receive in its section and needs the number's lock when
 * it leaves.  The lock boosts the handler's task past the spinner, so the
 * FIFO-90 task is through long before the spin ends. */
enum { SPIN_STEPS = 1 << 16 };

struct boost_case {
	struct case_thread owner, spinner, urgent;
	struct completion entered, spinner_started;
	int spin_progress;
	int progress_when_urgent_done;
	bool give_up;
};

boost_case *bc_now;

void boost_net_rx(struct softirq_action *)
{
	boost_case *bc = bc_now;

	if (current != bc->owner.task) {
		atomic_inc(&net_rx_probe.runs);
		return;
	}
	complete(&bc->entered);
	/* Inside the handler until the urgent task waits for the lock (or
	 * the case gave up on it). */
	while (!READ_ONCE(bc->urgent.task->pi_blocked_on) && !READ_ONCE(bc->give_up))
		yield();
	atomic_inc(&net_rx_probe.runs);
}

void boost_owner(void *data)
{
	local_bh_disable();
	raise_softirq(NET_RX_SOFTIRQ);
	local_bh_enable();
}

void boost_spinner(void *data)
{
	auto *bc = (boost_case *)data;

	for (int i = 1; i <= SPIN_STEPS; i++) {
		if (i == SPIN_STEPS / 2)
			wake_up_process(bc->urgent.task);
		WRITE_ONCE(bc->spin_progress, i);
		cpu_relax();
	}
}

void boost_urgent(void *data)
{
	auto *bc = (boost_case *)data;

	local_bh_disable();
	raise_softirq(NET_RX_SOFTIRQ);
	local_bh_enable();
	bc->progress_when_urgent_done = READ_ONCE(bc->spin_progress);
}

/* One scene; false if it never began because the soft-interrupt thread
 * ran the owner's raise first (it is marked for every raise, and an
 * interrupt inside the owner's section may wake it to run its marks). */
bool boost_scene(struct ktest_case *tc)
{
	static boost_case bc;

	bc = boost_case{};
	bc_now = &bc;
	net_rx_probe = {};
	init_completion(&bc.entered);
	bc.owner = { nullptr, boost_owner, &bc, {} };
	bc.spinner = { nullptr, boost_spinner, &bc, {} };
	bc.urgent = { nullptr, boost_urgent, &bc, {} };
	if (!start_thread(&bc.owner, "kt-owner", SCHED_NORMAL, 0) ||
	    !start_thread(&bc.spinner, "kt-spin50", SCHED_FIFO, 50) ||
	    !start_thread(&bc.urgent, "kt-urgent90", SCHED_FIFO, 90)) {
		KTEST_EXPECT(tc, !"thread creation failed");
		stop_thread(&bc.owner);
		stop_thread(&bc.spinner);
		return true;
	}

	wake_up_process(bc.owner.task);
	if (!wait_for_completion_timeout(&bc.entered, msecs_to_jiffies(5000))) {
		bool taken = atomic_read(&bc.owner.done) && atomic_read(&net_rx_probe.runs);

		ktest_note(tc, "the owner %s without entering the handler (%d other runs)",
			   atomic_read(&bc.owner.done) ? "went through" : "hung",
			   atomic_read(&net_rx_probe.runs));
		KTEST_EXPECT(tc, taken);
		stop_thread(&bc.owner);
		stop_thread(&bc.spinner);
		stop_thread(&bc.urgent);
		return !taken;
	}
	/* Back here only once the spinner is done. */
	wake_up_process(bc.spinner.task);
	bool all_done = wait_until([&] {
		return atomic_read(&bc.owner.done) && atomic_read(&bc.urgent.done) &&
		       atomic_read(&bc.spinner.done);
	});
	if (!all_done) {
		ktest_note(tc, "done: owner %d, urgent %d (waiting for a lock: %d), spinner %d",
			   atomic_read(&bc.owner.done), atomic_read(&bc.urgent.done),
			   READ_ONCE(bc.urgent.task->pi_blocked_on) != nullptr,
			   atomic_read(&bc.spinner.done));
		WRITE_ONCE(bc.give_up, true);
	}
	KTEST_EXPECT(tc, all_done);
	KTEST_EXPECT_EQ(tc, atomic_read(&net_rx_probe.runs), 2);
	ktest_note(tc, "urgent task done at spin step %d of %d", bc.progress_when_urgent_done,
		   SPIN_STEPS);
	KTEST_EXPECT(tc, bc.progress_when_urgent_done < SPIN_STEPS);
	stop_thread(&bc.owner);
	stop_thread(&bc.spinner);
	stop_thread(&bc.urgent);
	return true;
}

void section_owner_is_boosted_past_a_spinner(struct ktest_case *tc)
{
	pinned pin;
	bool judged = false;

	open_softirq(NET_RX_SOFTIRQ, boost_net_rx);
	for (int attempt = 0; attempt < 3 && !judged; attempt++)
		judged = boost_scene(tc);
	KTEST_EXPECT(tc, judged);
	open_case_softirqs();
}

/* ---- Tasklets ---- */

struct counted_tasklet {
	struct tasklet_struct t;
	atomic_t runs;
	int reschedule_runs; /* the first runs schedule it again */
};

void counted_tasklet_fn(unsigned long data)
{
	auto *ct = (counted_tasklet *)data;

	if (atomic_inc_return(&ct->runs) <= ct->reschedule_runs)
		tasklet_schedule(&ct->t);
}

/* Tasklets scheduled from this task run in ksoftirqd/0. */
void tasklets_run_once_per_schedule(struct ktest_case *tc)
{
	pinned pin;
	static counted_tasklet ct;
	struct {
		const char *what;
		int schedules, reschedule_runs;
		bool disabled;
		int runs, passes;
	} cases[] = {
		{ "scheduled twice", 2, 0, false, 1, 1 },
		{ "scheduled while running: once more in the same pass", 1, 1, false, 2, 1 },
		{ "disabled, then enabled", 1, 0, true, 1, 2 },
	};
	for (const auto &c : cases) {
		ct = counted_tasklet{};
		ct.reschedule_runs = c.reschedule_runs;
		tasklet_init(&ct.t, counted_tasklet_fn, (unsigned long)&ct);
		unsigned int passes = kstat_softirqs_cpu(TASKLET_SOFTIRQ, 0);

		if (c.disabled)
			tasklet_disable(&ct.t);
		/* Both before ksoftirqd can run. */
		preempt_disable();
		for (int i = 0; i < c.schedules; i++)
			tasklet_schedule(&ct.t);
		preempt_enable();
		if (c.disabled) {
			KTEST_EXPECT(tc, wait_until([&] {
				return ct.t.state == 1UL << TASKLET_STATE_PENDING;
			}));
			for (int i = 0; i < 100; i++)
				yield();
			KTEST_EXPECT_EQ(tc, atomic_read(&ct.runs), 0);
			tasklet_enable(&ct.t);
		}
		KTEST_EXPECT(tc, wait_until([&] { return ct.t.state == 0; }));
		ktest_note(tc, "%s: %d runs in %u passes", c.what, atomic_read(&ct.runs),
			   kstat_softirqs_cpu(TASKLET_SOFTIRQ, 0) - passes);
		KTEST_EXPECT_EQ(tc, atomic_read(&ct.runs), c.runs);
		KTEST_EXPECT_EQ(tc, kstat_softirqs_cpu(TASKLET_SOFTIRQ, 0) - passes, (unsigned int)c.passes);
	}
}

struct blocking_tasklet {
	struct tasklet_struct t;
	atomic_t runs;
	struct completion entered, release;
};

void blocking_tasklet_fn(unsigned long data)
{
	auto *bt = (blocking_tasklet *)data;

	complete(&bt->entered);
	wait_for_completion(&bt->release);
	atomic_inc(&bt->runs);
}

void kill_tasklet(void *data)
{
	tasklet_kill((struct tasklet_struct *)data);
}

void kill_waits_for_a_running_tasklet(struct ktest_case *tc)
{
	pinned pin;
	static blocking_tasklet bt;
	static struct case_thread killer;

	bt = blocking_tasklet{};
	init_completion(&bt.entered);
	init_completion(&bt.release);
	tasklet_init(&bt.t, blocking_tasklet_fn, (unsigned long)&bt);
	tasklet_schedule(&bt.t);
	wait_for_completion(&bt.entered);

	killer = { nullptr, kill_tasklet, &bt.t, {} };
	KTEST_ASSERT(tc, start_thread(&killer, "kt-kill", SCHED_NORMAL, 0));
	wake_up_process(killer.task);
	/* The killer marks the running tasklet scheduled, then waits. */
	KTEST_EXPECT(tc, wait_until([&] { return test_bit(TASKLET_STATE_SCHED, &bt.t.state); }));
	for (int i = 0; i < 200; i++)
		yield();
	KTEST_EXPECT(tc, !atomic_read(&killer.done));

	/* The kill marked it scheduled while it ran: it runs once more in
	 * the same pass before the kill returns. */
	complete_all(&bt.release);
	KTEST_EXPECT(tc, wait_until([&] { return atomic_read(&killer.done); }));
	KTEST_EXPECT_EQ(tc, atomic_read(&bt.runs), 2);
	KTEST_EXPECT_EQ(tc, bt.t.state, 0UL);
	stop_thread(&killer);

	/* From a hard interrupt: the notice, and no wait. */
	bt.t.state = 1UL << TASKLET_STATE_SCHED; /* as if scheduled elsewhere */
	ktest_log_start();
	in_hard_interrupt([&] { tasklet_kill(&bt.t); });
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("softirq: Attempt to kill tasklet from interrupt"));
	bt.t.state = 0;
}

void irq_work_runs_where_its_flags_say(struct ktest_case *tc)
{
	pinned pin;
	static irq_work_probe hard, requeued, plain;

	/* Queued with interrupts off, so that the self-interrupt the queue
	 * raises is taken only after the simulated one ran the list. */
	hard = {};
	hard.w = IRQ_WORK_INIT_FLAGS(irq_work_probe_fn, IRQWORK_HARDIRQ);
	local_irq_disable();
	KTEST_EXPECT(tc, irq_work_queue(&hard.w));
	KTEST_EXPECT(tc, !irq_work_queue(&hard.w));
	irq_enter();
	irq_work_run();
	irq_exit();
	local_irq_enable();
	KTEST_EXPECT_EQ(tc, atomic_read(&hard.runs), 1);
	KTEST_EXPECT_EQ(tc, hard.w.flags, IRQWORK_HARDIRQ);

	requeued = {};
	requeued.w = IRQ_WORK_INIT_FLAGS(irq_work_probe_fn, IRQWORK_HARDIRQ);
	requeued.requeue_once = true;
	local_irq_disable();
	KTEST_EXPECT(tc, irq_work_queue(&requeued.w));
	irq_enter();
	irq_work_run();
	irq_exit();
	KTEST_EXPECT_EQ(tc, atomic_read(&requeued.runs), 1);
	KTEST_EXPECT(tc, requeued.w.flags & IRQWORK_BUSY);
	local_irq_enable();
	in_hard_interrupt([] { irq_work_run(); });
	KTEST_EXPECT_EQ(tc, atomic_read(&requeued.runs), 2);
	irq_work_sync(&requeued.w);

	plain = {};
	plain.w = IRQ_WORK_INIT_FLAGS(irq_work_probe_fn, 0);
	KTEST_EXPECT(tc, irq_work_queue(&plain.w));
	in_hard_interrupt([] { irq_work_run(); });
	KTEST_EXPECT(tc, wait_until([&] { return atomic_read(&plain.runs) == 1; }));
	KTEST_EXPECT(tc, plain.ran_in == thread_of(&ktimer_softirqd));
	irq_work_sync(&plain.w);
}

struct ktest_case softirq_cases[] = {
	KTEST_CASE(threads_exist_with_their_policies),
	KTEST_CASE(raise_in_section_runs_in_the_task),
	KTEST_CASE(hard_interrupt_raises_run_in_the_threads),
	KTEST_CASE(two_tasks_share_one_pending_raise),
	KTEST_CASE(handler_leaving_preemption_off_is_repaired),
	KTEST_CASE(section_owner_is_boosted_past_a_spinner),
	KTEST_CASE(tasklets_run_once_per_schedule),
	KTEST_CASE(kill_waits_for_a_running_tasklet),
	KTEST_CASE(tasklet_hrtimer_runs_in_a_tasklet_and_rearms),
	KTEST_CASE(irq_work_runs_where_its_flags_say),
};

} // namespace

KTEST_SUITE(softirq, softirq_cases);
