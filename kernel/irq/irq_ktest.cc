/* In-kernel suite of the interrupt core with handler threads, on a fake
 * controller that counts its calls.  Events come from a simulated hard
 * interrupt: interrupts off, irq_enter, generic_handle_irq, irq_exit, then
 * the preemption check of an interrupt return. */

#include <tarel/atomic.h>
#include <tarel/completion.h>
#include <tarel/errno.h>
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/irqflags.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/sched/types.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/timekeeping.h>
#include <tarel/rcupdate.h>

#include "internals.h"
#include "ktest_context.h"

namespace {

using ktest_irq::in_hard_interrupt;
using ktest_irq::wait_until;

/* ---- The fake controller ---- */

atomic_t masks, unmasks, acks;

void fake_mask(struct irq_data *d)
{
	atomic_inc(&masks);
}
void fake_unmask(struct irq_data *d)
{
	atomic_inc(&unmasks);
}
void fake_ack(struct irq_data *d)
{
	atomic_inc(&acks);
}

struct irq_chip fake_chip = {
	.name = "ktest-fake",
	.irq_ack = fake_ack,
	.irq_mask = fake_mask,
	.irq_unmask = fake_unmask,
};

/* One event as an interrupt delivers it. */
void hard_event(unsigned int irq)
{
	in_hard_interrupt([irq] { generic_handle_irq(irq); });
}

unsigned int new_line(void)
{
	int irq = irq_alloc_desc_from(1000, -1);

	if (irq < 0)
		return 0;
	irq_set_chip_and_handler((unsigned int)irq, &fake_chip, handle_level_irq);
	atomic_set(&masks, 0);
	atomic_set(&unmasks, 0);
	atomic_set(&acks, 0);
	return (unsigned int)irq;
}

/* The kernel thread named name, or NULL. */
struct task_struct *task_named(const char *name)
{
	struct task_struct *found = nullptr;

	rcu_read_lock();
	for (struct task_struct *p = list_entry(init_task.tasks.next, struct task_struct, tasks);
	     p != &init_task; p = list_entry(p->tasks.next, struct task_struct, tasks)) {
		if (!strcmp(p->comm, name)) {
			found = p;
			break;
		}
	}
	rcu_read_unlock();
	return found;
}

/* ---- Handlers ---- */

struct probe {
	unsigned int irq;
	atomic_t runs;
	struct task_struct *ran_in;
	bool masked_while_running;
	int unmasks_while_running;
	struct completion *block; /* when set, the handler waits for it */
	atomic_t secondary_runs;
};

irqreturn_t probe_handler(int irq, void *dev)
{
	struct probe *p = (struct probe *)dev;
	struct irq_desc *desc = irq_to_desc((unsigned int)irq);

	p->ran_in = current;
	p->masked_while_running = irqd_irq_masked(&desc->irq_data);
	p->unmasks_while_running = atomic_read(&unmasks);
	if (p->block)
		wait_for_completion(p->block);
	atomic_inc(&p->runs);
	return IRQ_HANDLED;
}

irqreturn_t probe_primary_wakes(int irq, void *dev)
{
	struct probe *p = (struct probe *)dev;

	atomic_inc(&p->runs);
	return IRQ_WAKE_THREAD;
}

irqreturn_t probe_secondary(int irq, void *dev)
{
	struct probe *p = (struct probe *)dev;

	p->ran_in = current;
	atomic_inc(&p->secondary_runs);
	return IRQ_HANDLED;
}

void forced_thread_runs_handler_with_line_masked(struct ktest_case *tc)
{
	struct probe p = {};
	char name[TASK_COMM_LEN];

	p.irq = new_line();
	KTEST_ASSERT(tc, p.irq);
	KTEST_ASSERT(tc, request_irq(p.irq, probe_handler, 0, "kt", &p) == 0);

	/* The request returns once the thread has started. */
	struct irqaction *action = irq_to_desc(p.irq)->action;
	KTEST_EXPECT(tc, action->thread && test_bit(IRQTF_READY, &action->thread_flags));
	KTEST_EXPECT(tc, test_bit(IRQTF_FORCED_THREAD, &action->thread_flags));
	KTEST_EXPECT(tc, action->flags & IRQR_ONESHOT);
	snprintf(name, sizeof(name), "irq/%u-kt", p.irq);
	KTEST_EXPECT(tc, task_named(name) == action->thread);
	KTEST_EXPECT_EQ(tc, action->thread->policy, (unsigned int)SCHED_FIFO);
	KTEST_EXPECT_EQ(tc, action->thread->rt_priority, 50U);

	int unmasks_before = atomic_read(&unmasks);
	hard_event(p.irq);
	KTEST_EXPECT(tc, wait_until([&] { return atomic_read(&p.runs) == 1; }));
	KTEST_EXPECT(tc, p.ran_in == action->thread);
	KTEST_EXPECT(tc, p.masked_while_running);
	KTEST_EXPECT_EQ(tc, p.unmasks_while_running, unmasks_before);
	/* Unmasked once, when the thread was done. */
	KTEST_EXPECT(tc, wait_until([&] { return atomic_read(&irq_to_desc(p.irq)->threads_active) == 0; }));
	KTEST_EXPECT_EQ(tc, atomic_read(&unmasks), unmasks_before + 1);
	KTEST_EXPECT(tc, !irqd_irq_masked(&irq_to_desc(p.irq)->irq_data));
	KTEST_EXPECT_EQ(tc, irq_to_desc(p.irq)->threads_oneshot, 0UL);

	free_irq(p.irq, &p);
	/* The thread leaves the task list just after kthread_stop sees it end. */
	KTEST_EXPECT(tc, wait_until([&] { return !task_named(name); }));
	irq_free_desc(p.irq);
}

void both_halves_run_primary_then_secondary_thread(struct ktest_case *tc)
{
	struct probe p = {};
	char name[TASK_COMM_LEN];

	p.irq = new_line();
	KTEST_ASSERT(tc, p.irq);
	KTEST_ASSERT(tc, request_threaded_irq(p.irq, probe_primary_wakes, probe_secondary, 0, "kt2",
					      &p) == 0);
	struct irqaction *action = irq_to_desc(p.irq)->action;
	KTEST_ASSERT(tc, action->secondary && action->secondary->thread);
	snprintf(name, sizeof(name), "irq/%u-s-kt2", p.irq);
	KTEST_EXPECT(tc, task_named(name) == action->secondary->thread);
	KTEST_EXPECT_EQ(tc, action->secondary->thread->policy, (unsigned int)SCHED_FIFO);
	KTEST_EXPECT_EQ(tc, action->secondary->thread->rt_priority, 49U);

	hard_event(p.irq);
	KTEST_EXPECT(tc, wait_until([&] { return atomic_read(&p.secondary_runs) == 1; }));
	/* The driver's primary ran in the forced thread, not in the hard
	 * interrupt. */
	KTEST_EXPECT_EQ(tc, atomic_read(&p.runs), 1);
	KTEST_EXPECT(tc, p.ran_in == action->secondary->thread);

	free_irq(p.irq, &p);
	/* The thread leaves the task list just after kthread_stop sees it end. */
	KTEST_EXPECT(tc, wait_until([&] { return !task_named(name); }));
	irq_free_desc(p.irq);
}

irqreturn_t hard_handler(int irq, void *dev)
{
	struct probe *p = (struct probe *)dev;

	p->ran_in = current;
	atomic_inc(&p->runs);
	p->masked_while_running = in_irq();
	return IRQ_HANDLED;
}

void no_thread_request_stays_in_hard_interrupt(struct ktest_case *tc)
{
	struct probe p = {};

	p.irq = new_line();
	KTEST_ASSERT(tc, p.irq);
	KTEST_ASSERT(tc, request_irq(p.irq, hard_handler, IRQR_NO_THREAD, "kt3", &p) == 0);
	KTEST_EXPECT(tc, !irq_to_desc(p.irq)->action->thread);
	hard_event(p.irq);
	KTEST_EXPECT_EQ(tc, atomic_read(&p.runs), 1);
	KTEST_EXPECT(tc, p.masked_while_running); /* ran in hard-interrupt context */
	free_irq(p.irq, &p);
	irq_free_desc(p.irq);
}

struct sync_waiter {
	unsigned int irq;
	bool disable; /* disable_irq, else synchronize_irq */
	atomic_t done;
};

int sync_waiter_fn(void *data)
{
	struct sync_waiter *w = (struct sync_waiter *)data;

	if (w->disable)
		disable_irq(w->irq);
	else
		synchronize_irq(w->irq);
	atomic_set(&w->done, 1);
	return 0;
}

void disable_and_synchronize_wait_for_the_thread(struct ktest_case *tc)
{
	for (int pass = 0; pass < 2; pass++) {
		bool disable = pass == 1;
		DECLARE_COMPLETION_ONSTACK(block);
		struct probe p = {};
		struct sync_waiter w = {};

		p.irq = new_line();
		KTEST_ASSERT(tc, p.irq);
		p.block = &block;
		KTEST_ASSERT(tc, request_irq(p.irq, probe_handler, 0, "kt4", &p) == 0);
		hard_event(p.irq);
		/* The thread is inside the handler, blocked. */
		KTEST_EXPECT(tc, wait_until([&] { return p.ran_in != nullptr; }));

		w.irq = p.irq;
		w.disable = disable;
		struct task_struct *t = kthread_run(sync_waiter_fn, &w, "kt-sync");
		KTEST_ASSERT(tc, !IS_ERR(t));
		get_task_struct(t);
		for (int i = 0; i < 200; i++)
			yield();
		KTEST_EXPECT(tc, !atomic_read(&w.done));

		complete(&block);
		KTEST_EXPECT(tc, wait_until([&] { return atomic_read(&w.done) == 1; }));
		KTEST_EXPECT_EQ(tc, atomic_read(&p.runs), 1);
		put_task_struct(t);
		if (disable)
			enable_irq(p.irq);

		struct task_struct *thread = irq_to_desc(p.irq)->action->thread;
		get_task_struct(thread);
		free_irq(p.irq, &p);
		/* Its last steps follow kthread_stop's return, on whichever
		 * processor it ran. */
		KTEST_EXPECT(tc, wait_until([&] {
			return READ_ONCE(thread->state) == TASK_DEAD || READ_ONCE(thread->exit_state);
		}));
		put_task_struct(thread);
		KTEST_EXPECT(tc, !irqd_is_activated(&irq_to_desc(p.irq)->irq_data));
		KTEST_EXPECT(tc, !irqd_is_started(&irq_to_desc(p.irq)->irq_data));
		irq_free_desc(p.irq);
	}
}

void thread_only_request_needs_oneshot(struct ktest_case *tc)
{
	unsigned int irq = new_line();
	int dev;

	KTEST_ASSERT(tc, irq);
	ktest_log_start();
	KTEST_EXPECT_EQ(tc, request_threaded_irq(irq, nullptr, probe_secondary, 0, "kt5", &dev),
			-EINVAL);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("genirq: Threaded irq requested with handler=NULL and !ONESHOT for irq"));
	KTEST_EXPECT(tc, !irq_to_desc(irq)->action);

	/* A oneshot-safe controller needs no masking: accepted. */
	static struct irq_chip safe_chip = fake_chip;
	safe_chip.flags = IRQCHIP_ONESHOT_SAFE;
	irq_set_chip(irq, &safe_chip);
	KTEST_EXPECT_EQ(tc, request_threaded_irq(irq, nullptr, probe_secondary, 0, "kt5", &dev), 0);
	KTEST_EXPECT(tc, !(irq_to_desc(irq)->action->flags & IRQR_ONESHOT));
	free_irq(irq, &dev);
	irq_free_desc(irq);
}

/* A FIFO-10 thread spinning on processor 0 takes an event halfway through
 * its spin: the handler thread (FIFO 50) preempts it on the interrupt's
 * return and is done long before the spin ends. */
enum { SPIN_STEPS = 1 << 16 };

struct spin_case {
	struct probe p;
	struct task_struct *spinner;
	int progress;
	int progress_at_handler;
	atomic_t done;
};

spin_case *spin_now;

irqreturn_t spin_case_handler(int irq, void *dev)
{
	spin_case *sc = (spin_case *)dev;

	sc->progress_at_handler = READ_ONCE(sc->progress);
	sc->p.ran_in = current;
	atomic_inc(&sc->p.runs);
	return IRQ_HANDLED;
}

int spinner_fn(void *data)
{
	spin_case *sc = (spin_case *)data;

	for (int i = 1; i <= SPIN_STEPS; i++) {
		if (i == SPIN_STEPS / 2)
			hard_event(sc->p.irq);
		WRITE_ONCE(sc->progress, i);
		cpu_relax();
	}
	atomic_set(&sc->done, 1);
	ktest_sleep_until_stopped();
	return 0;
}

void handler_thread_preempts_a_lower_fifo_spinner(struct ktest_case *tc)
{
	static spin_case sc;
	struct sched_param sp = { .sched_priority = 10 };

	sc = spin_case{};
	sc.p.irq = new_line();
	KTEST_ASSERT(tc, sc.p.irq);
	KTEST_ASSERT(tc, request_irq(sc.p.irq, spin_case_handler, 0, "kt-spin", &sc) == 0);
	struct task_struct *thread = irq_to_desc(sc.p.irq)->action->thread;
	/* The line's thread and the spinner share processor 0. */
	KTEST_ASSERT(tc, set_cpus_allowed_ptr(thread, cpumask_of(0)) == 0);
	struct task_struct *t = kthread_create(spinner_fn, &sc, "kt-spin10");
	KTEST_ASSERT(tc, !IS_ERR(t));
	get_task_struct(t);
	kthread_bind(t, 0);
	KTEST_ASSERT(tc, sched_setscheduler_nocheck(t, SCHED_FIFO, &sp) == 0);
	wake_up_process(t);
	KTEST_EXPECT(tc, wait_until([&] { return atomic_read(&sc.done) == 1; }));
	KTEST_EXPECT_EQ(tc, atomic_read(&sc.p.runs), 1);
	KTEST_EXPECT(tc, sc.p.ran_in == thread);
	ktest_note(tc, "handler ran at spin step %d of %d", sc.progress_at_handler, SPIN_STEPS);
	KTEST_EXPECT(tc, sc.progress_at_handler < SPIN_STEPS);
	kthread_stop(t);
	put_task_struct(t);
	free_irq(sc.p.irq, &sc);
	irq_free_desc(sc.p.irq);
}

/* A shared line that nobody claims 99,901 times in 100,000 events is
 * disabled with the report, unless booted with "noirqdebug", and then
 * polled every 100 ms; a second shared action enables it again. */
atomic_t shared_events;

irqreturn_t mostly_unclaimed(int irq, void *dev)
{
	return atomic_inc_return(&shared_events) <= 99901 ? IRQ_NONE : IRQ_HANDLED;
}

void unclaimed_shared_line_is_disabled(struct ktest_case *tc)
{
	unsigned int irq = new_line();
	int first, second;
	char text[64];
	bool judged = !noirqdebug;

	KTEST_ASSERT(tc, irq);
	KTEST_ASSERT(tc, request_irq(irq, mostly_unclaimed, IRQR_SHARED | IRQR_NO_THREAD, "kt-sh1",
				     &first) == 0);
	/* Only a streak counts: a gap of a tenth of a second between two
	 * unclaimed events starts it again.  The events come as the top
	 * FIFO task, so only a stalled host can make such a gap; then the
	 * next window of 100,000 is judged. */
	for (int attempt = 0; attempt < 3; attempt++) {
		ktest_alone quiet;

		atomic_set(&shared_events, 0);
		ktest_log_start();
		for (int i = 0; i < 100000; i++)
			in_hard_interrupt([irq] { generic_handle_irq(irq); });
		ktest_log_stop();
		if (!judged || irqd_irq_disabled(&irq_to_desc(irq)->irq_data))
			break;
		ktest_note(tc, "the streak was broken; again");
	}
	snprintf(text, sizeof(text), "irq %u: nobody cared (try booting with the \"irqpoll\" option)",
		 irq);
	KTEST_EXPECT_EQ(tc, ktest_log_has(text), judged);
	KTEST_EXPECT_EQ(tc, ktest_log_has("handlers:"), judged);
	snprintf(text, sizeof(text), "Disabling IRQ #%u", irq);
	KTEST_EXPECT_EQ(tc, ktest_log_has(text), judged);
	KTEST_EXPECT_EQ(tc, irqd_irq_disabled(&irq_to_desc(irq)->irq_data), judged);
	if (judged) {
		/* The poll timer runs the disabled line's handler. */
		const u64 until = ktime_get_ns() + 3 * NSEC_PER_SEC;

		while (atomic_read(&shared_events) <= 100000 && ktime_get_ns() < until)
			yield();
		KTEST_EXPECT(tc, atomic_read(&shared_events) > 100000);
	}

	KTEST_EXPECT(tc, request_irq(irq, mostly_unclaimed, IRQR_SHARED | IRQR_NO_THREAD, "kt-sh2",
				     &second) == 0);
	KTEST_EXPECT(tc, !irqd_irq_disabled(&irq_to_desc(irq)->irq_data));
	KTEST_EXPECT(tc, !(irq_to_desc(irq)->istate & IRQS_SPURIOUS_DISABLED));
	free_irq(irq, &second);
	free_irq(irq, &first);
	irq_free_desc(irq);
}

/* ---- Affinity on a controller that is busy ---- */

int affinity_calls, affinity_result;

void busy_ack(struct irq_data *d)
{
	atomic_inc(&acks);
	/* As the APIC's acknowledgement does. */
	irq_move_irq(d);
}

int busy_set_affinity(struct irq_data *d, const struct cpumask *mask, bool force)
{
	affinity_calls++;
	return affinity_result;
}

struct irq_chip busy_chip = {
	.name = "ktest-busy",
	.irq_ack = busy_ack,
	.irq_mask = fake_mask,
	.irq_unmask = fake_unmask,
	.irq_set_affinity = busy_set_affinity,
};

irqreturn_t handled(int irq, void *dev)
{
	return IRQ_HANDLED;
}

/* An unforced change the controller refuses as busy waits, with its
 * mask, for the line's next event. */
void busy_controller_moves_at_the_next_event(struct ktest_case *tc)
{
	unsigned int irq = new_line();
	struct irq_data *d;
	int dev;

	KTEST_ASSERT(tc, irq);
	irq_set_chip_and_handler(irq, &busy_chip, handle_edge_irq);
	irq_set_status_flags(irq, IRQ_MOVE_PCNTXT);
	d = irq_get_irq_data(irq);
	affinity_result = IRQ_SET_MASK_OK;
	KTEST_ASSERT(tc, request_irq(irq, handled, IRQR_NO_THREAD, "kt-busy", &dev) == 0);

	affinity_calls = 0;
	affinity_result = -EBUSY;
	KTEST_EXPECT_EQ(tc, __irq_set_affinity(irq, cpumask_of(0), false), 0);
	KTEST_EXPECT_EQ(tc, affinity_calls, 1);
	KTEST_EXPECT(tc, irqd_is_set(d, IRQD_SETAFFINITY_PENDING));
	KTEST_EXPECT(tc, cpumask_equal(irq_to_desc(irq)->pending_mask, cpumask_of(0)));

	/* Still busy at the first event: it waits for the next one. */
	hard_event(irq);
	KTEST_EXPECT_EQ(tc, affinity_calls, 2);
	KTEST_EXPECT(tc, irqd_is_set(d, IRQD_SETAFFINITY_PENDING));

	affinity_result = IRQ_SET_MASK_OK;
	hard_event(irq);
	KTEST_EXPECT_EQ(tc, affinity_calls, 3);
	KTEST_EXPECT(tc, !irqd_is_set(d, IRQD_SETAFFINITY_PENDING));
	KTEST_EXPECT(tc, cpumask_equal(irq_data_get_affinity_mask(d), cpumask_of(0)));
	KTEST_EXPECT_EQ(tc, atomic_read(&acks), 2);

	/* A forced change is not deferred. */
	affinity_result = -EBUSY;
	KTEST_EXPECT_EQ(tc, __irq_set_affinity(irq, cpu_possible_mask, true), -EBUSY);
	KTEST_EXPECT(tc, !irqd_is_set(d, IRQD_SETAFFINITY_PENDING));

	free_irq(irq, &dev);
	irq_free_desc(irq);
}

/* A line that takes its affinity at activation keeps the mask without
 * asking the controller while it is inactive. */
void inactive_line_takes_the_mask_at_activation(struct ktest_case *tc)
{
	unsigned int irq = new_line();
	struct irq_data *d;
	int dev;

	KTEST_ASSERT(tc, irq);
	irq_set_chip_and_handler(irq, &busy_chip, handle_edge_irq);
	d = irq_get_irq_data(irq);
	irqd_set(d, IRQD_AFFINITY_ON_ACTIVATE);

	affinity_calls = 0;
	affinity_result = -EBUSY;
	KTEST_EXPECT_EQ(tc, __irq_set_affinity(irq, cpumask_of(0), false), 0);
	KTEST_EXPECT_EQ(tc, affinity_calls, 0);
	KTEST_EXPECT(tc, cpumask_equal(irq_data_get_affinity_mask(d), cpumask_of(0)));
	KTEST_EXPECT(tc, cpumask_equal(irq_data_get_effective_affinity_mask(d), cpumask_of(0)));
	KTEST_EXPECT(tc, irqd_is_set(d, IRQD_AFFINITY_SET));
	KTEST_EXPECT(tc, !irqd_is_set(d, IRQD_SETAFFINITY_PENDING));

	/* Started, the line hands the mask to the controller. */
	affinity_result = IRQ_SET_MASK_OK;
	KTEST_ASSERT(tc, request_irq(irq, handled, IRQR_NO_THREAD, "kt-act", &dev) == 0);
	KTEST_EXPECT(tc, irqd_is_activated(d));
	KTEST_EXPECT(tc, affinity_calls >= 1);
	KTEST_EXPECT(tc, cpumask_equal(irq_data_get_affinity_mask(d), cpumask_of(0)));

	free_irq(irq, &dev);
	irq_free_desc(irq);
}

struct ktest_case irq_thread_cases[] = {
	KTEST_CASE(forced_thread_runs_handler_with_line_masked),
	KTEST_CASE(both_halves_run_primary_then_secondary_thread),
	KTEST_CASE(no_thread_request_stays_in_hard_interrupt),
	KTEST_CASE(disable_and_synchronize_wait_for_the_thread),
	KTEST_CASE(thread_only_request_needs_oneshot),
	KTEST_CASE(handler_thread_preempts_a_lower_fifo_spinner),
	KTEST_CASE(unclaimed_shared_line_is_disabled),
	KTEST_CASE(busy_controller_moves_at_the_next_event),
	KTEST_CASE(inactive_line_takes_the_mask_at_activation),
};

} // namespace

KTEST_SUITE(irq_threads, irq_thread_cases);
