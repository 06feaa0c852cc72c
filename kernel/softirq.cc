/* Soft interrupts and tasklets in the real-time form.
 *
 * No soft interrupt runs on the return from a hard interrupt.  A raised
 * soft interrupt runs in the task that raised it when that task is inside
 * a bottom-half section (at the outermost end of it), else in this
 * processor's "ktimersoftd/%u" (TIMER and HRTIMER, FIFO 1) or
 * "ksoftirqd/%u" (the others).
 *
 * Each number has its own per-CPU sleeping lock (local_softirq_locks), so
 * different numbers run at once in different tasks, preemptibly, while one
 * number never runs twice at once on a processor.  The pending set and
 * every task's softirqs_raised change only on their own processor with
 * interrupts off; whichever task takes a number's lock first and still
 * finds it pending runs it, the other finds nothing. */

#include <asm/hardirq.h>
#include <trace/events/irq.h>
#include <tarel/bitops.h>
#include <tarel/bottom_half.h>
#include <tarel/bug.h>
#include <tarel/cpu.h>
#include <tarel/cpuhotplug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/interrupt.h>
#include <tarel/irq_work.h>
#include <tarel/irqflags.h>
#include <tarel/kernel_stat.h>
#include <tarel/locallock.h>
#include <tarel/percpu.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/delay.h>
#include <tarel/sched.h>
#include <tarel/sched/types.h>
#include <tarel/smp.h>
#include <tarel/smpboot.h>
#include <tarel/start_kernel.h>
#include <tarel/tick.h>

DEFINE_TRACE(softirq_entry);
DEFINE_TRACE(softirq_exit);
DEFINE_TRACE(softirq_raise);

extern "C" {

const char *const softirq_to_name[NR_SOFTIRQS] = {
	"HI", "TIMER", "NET_TX", "NET_RX", "BLOCK", "IRQ_POLL", "TASKLET", "SCHED", "HRTIMER", "RCU"
};

static struct softirq_action softirq_vec[NR_SOFTIRQS];

/* Each processor's interrupt statistics, with its pending set. */
DEFINE_PER_CPU(irq_cpustat_t, irq_stat);

DEFINE_PER_CPU(struct task_struct *, ksoftirqd);
EXPORT_SYMBOL(ksoftirqd);
DEFINE_PER_CPU(struct task_struct *, ktimer_softirqd);
EXPORT_SYMBOL(ktimer_softirqd);

struct softirq_locks {
	struct local_irq_lock lock[NR_SOFTIRQS];
};
static DEFINE_PER_CPU(struct softirq_locks, local_softirq_locks);

struct softirq_runner {
	struct task_struct *runner[NR_SOFTIRQS];
};
static DEFINE_PER_CPU(struct softirq_runner, softirq_runners);

/* This processor's tasklet lists: tail is the address of the last next
 * link, so an append takes constant time. */
struct tasklet_head {
	struct tasklet_struct *head;
	struct tasklet_struct **tail;
};
static DEFINE_PER_CPU(struct tasklet_head, tasklet_vec);
static DEFINE_PER_CPU(struct tasklet_head, tasklet_hi_vec);

static bool in_hardirq_context(void)
{
	return preempt_count() & HARDIRQ_MASK;
}

/* ---- Waking the threads ---- */

static void wakeup_thread(struct task_struct *tsk)
{
	if (tsk && tsk->state != TASK_RUNNING)
		wake_up_process(tsk);
}

void wakeup_softirqd(void)
{
	wakeup_thread(__this_cpu_read(ksoftirqd));
}

void wakeup_timer_softirqd(void)
{
	wakeup_thread(__this_cpu_read(ktimer_softirqd));
}

static void wakeup_proper_softirq(unsigned int nr)
{
	if ((1U << nr) & TIMER_SOFTIRQS)
		wakeup_timer_softirqd();
	else
		wakeup_softirqd();
}

/* The thread that serves nr on this processor, or NULL before it exists. */
static struct task_struct *softirq_thread_for(unsigned int nr)
{
	return (1U << nr) & TIMER_SOFTIRQS ? __this_cpu_read(ktimer_softirqd)
					    : __this_cpu_read(ksoftirqd);
}

/* ---- Raising ---- */

/* Interrupts off. */
static void do_raise_softirq_irqoff(unsigned int nr)
{
	unsigned int mask = 1U << nr;

	trace_softirq_raise(nr);
	or_softirq_pending(mask);

	/* Inside a bottom-half section the raising task runs it itself; the
	 * thread is marked too but not woken. */
	if (!in_hardirq_context() && current->softirq_nestcnt)
		current->softirqs_raised |= mask;
	else if (!__this_cpu_read(ksoftirqd) || !__this_cpu_read(ktimer_softirqd))
		return;

	struct task_struct *tsk = softirq_thread_for(nr);
	if (tsk)
		tsk->softirqs_raised |= mask;
}

void __raise_softirq_irqoff(unsigned int nr)
{
	do_raise_softirq_irqoff(nr);
	/* From hard-interrupt context irq_exit wakes the threads. */
	if (!in_hardirq_context() && !current->softirq_nestcnt)
		wakeup_proper_softirq(nr);
}
EXPORT_SYMBOL(__raise_softirq_irqoff);

void raise_softirq_irqoff(unsigned int nr)
{
	__raise_softirq_irqoff(nr);
}
EXPORT_SYMBOL(raise_softirq_irqoff);

void raise_softirq(unsigned int nr)
{
	unsigned long flags;

	local_irq_save(flags);
	raise_softirq_irqoff(nr);
	local_irq_restore(flags);
}

/* Always to the thread, whatever the context. */
void __raise_softirq_irqoff_ksoft(unsigned int nr)
{
	struct task_struct *tsk;
	unsigned int mask = 1U << nr;

	if (WARN_ON_ONCE(!__this_cpu_read(ksoftirqd) || !__this_cpu_read(ktimer_softirqd)))
		return;
	trace_softirq_raise(nr);
	or_softirq_pending(mask);
	tsk = softirq_thread_for(nr);
	tsk->softirqs_raised |= mask;
	wakeup_thread(tsk);
}

void open_softirq(int nr, void (*action)(struct softirq_action *))
{
	softirq_vec[nr].action = action;
}

/* ---- Running ---- */

static void lock_softirq(int which)
{
	migrate_disable();
	__local_lock(&this_cpu_ptr(&local_softirq_locks)->lock[which]);
}

static void unlock_softirq(int which)
{
	__local_unlock(&this_cpu_ptr(&local_softirq_locks)->lock[which]);
	migrate_enable();
}

/* Puts the count back to count, keeping the folded need-resched bit as it
 * is now: an interrupt may set it between the read and the write, so the
 * write is a compare-and-exchange.  Migration is disabled. */
static void restore_preempt_count(unsigned int count)
{
	int *pc = this_cpu_ptr(&__preempt_count);
	int old = __atomic_load_n(pc, __ATOMIC_RELAXED);

	while (!__atomic_compare_exchange_n(
		pc, &old, (int)(((unsigned int)old & PREEMPT_NEED_RESCHED) | count), false,
		__ATOMIC_RELAXED, __ATOMIC_RELAXED))
		;
}

/* Interrupts enabled: the handler runs preemptibly. */
static void handle_softirq(unsigned int vec_nr)
{
	struct softirq_action *h = softirq_vec + vec_nr;
	unsigned int prev_count = (unsigned int)raw_preempt_count() & 0x7fffffffU;

	kstat_incr_softirqs_this_cpu(vec_nr);
	trace_softirq_entry(vec_nr);
	h->action(h);
	trace_softirq_exit(vec_nr);

	unsigned int now = (unsigned int)raw_preempt_count() & 0x7fffffffU;
	if (unlikely(prev_count != now)) {
		pr_err("softirq: huh, entered softirq %u %s %p with preempt_count %08x, exited with %08x?\n",
		       vec_nr, softirq_to_name[vec_nr], h->action, prev_count, now);
		restore_preempt_count(prev_count);
	}
}

static void do_single_softirq(int which)
{
	unsigned long old_flags = current->flags;

	current->flags &= ~PF_MEMALLOC;
	current->flags |= PF_SERVING_SOFTIRQ;
	local_irq_enable();
	handle_softirq((unsigned int)which);
	local_irq_disable();
	current->flags &= ~(PF_SERVING_SOFTIRQ | PF_MEMALLOC);
	current->flags |= old_flags & PF_MEMALLOC;
}

/* Runs the current task's raised set, lowest number first.  Entered with
 * interrupts off and softirq_nestcnt 1. */
static void do_current_softirqs(void)
{
	while (current->softirqs_raised) {
		int i = __ffs(current->softirqs_raised);
		unsigned int mask = 1U << i;

		current->softirqs_raised &= ~mask;
		local_irq_enable();

		/* May sleep; a contended lock boosts its holder. */
		lock_softirq(i);
		local_irq_disable();
		this_cpu_ptr(&softirq_runners)->runner[i] = current;
		/* Another task may have run it meanwhile. */
		if (local_softirq_pending() & mask) {
			set_softirq_pending(local_softirq_pending() & ~mask);
			do_single_softirq(i);
		}
		this_cpu_ptr(&softirq_runners)->runner[i] = nullptr;
		WARN_ON(current->softirq_nestcnt != 1);
		local_irq_enable();
		unlock_softirq(i);
		local_irq_disable();
	}
}

void __local_bh_disable(void)
{
	if (++current->softirq_nestcnt == 1)
		migrate_disable();
}
EXPORT_SYMBOL(__local_bh_disable);

void __local_bh_enable(void)
{
	if (WARN_ON(current->softirq_nestcnt == 0))
		return;
	local_irq_disable();
	if (current->softirq_nestcnt == 1 && current->softirqs_raised)
		do_current_softirqs();
	local_irq_enable();
	if (--current->softirq_nestcnt == 0)
		migrate_enable();
}
EXPORT_SYMBOL(__local_bh_enable);

void _local_bh_enable(void)
{
	if (WARN_ON(current->softirq_nestcnt == 0))
		return;
	if (--current->softirq_nestcnt == 0)
		migrate_enable();
}
EXPORT_SYMBOL(_local_bh_enable);

int in_serving_softirq(void)
{
	return current->flags & PF_SERVING_SOFTIRQ;
}
EXPORT_SYMBOL(in_serving_softirq);

/* Runs what the current task has taken on, unless it is inside a handler
 * already.  May sleep. */
void thread_do_softirq(void)
{
	unsigned long flags;

	if (in_serving_softirq() || !current->softirqs_raised)
		return;
	local_irq_save(flags);
	current->softirq_nestcnt++;
	do_current_softirqs();
	current->softirq_nestcnt--;
	local_irq_restore(flags);
}

/* ---- The threads ---- */

int ksoftirqd_should_run(unsigned int cpu)
{
	return (int)current->softirqs_raised;
}

int ktimer_softirqd_should_run(unsigned int cpu)
{
	return (int)current->softirqs_raised;
}

void run_ksoftirqd(unsigned int cpu)
{
	local_irq_disable();
	current->softirq_nestcnt++;
	do_current_softirqs();
	current->softirq_nestcnt--;
	local_irq_enable();
}

/* At start the thread takes over what was raised before it existed. */
void ksoftirqd_set_sched_params(unsigned int cpu)
{
	local_irq_disable();
	current->softirqs_raised = local_softirq_pending() & ~TIMER_SOFTIRQS;
	local_irq_enable();
}

void ktimer_softirqd_set_sched_params(unsigned int cpu)
{
	struct sched_param param = { .sched_priority = 1 };

	WARN_ON_ONCE(sched_setscheduler(current, SCHED_FIFO, &param));

	local_irq_disable();
	current->softirqs_raised = local_softirq_pending() & TIMER_SOFTIRQS;
	local_irq_enable();
}

void ktimer_softirqd_clr_sched_params(unsigned int cpu, bool online)
{
	struct sched_param param = { .sched_priority = 0 };

	WARN_ON_ONCE(sched_setscheduler(current, SCHED_NORMAL, &param));
}

static struct smp_hotplug_thread softirq_threads = {
	.store = &ksoftirqd,
	.thread_should_run = ksoftirqd_should_run,
	.thread_fn = run_ksoftirqd,
	.setup = ksoftirqd_set_sched_params,
	.thread_comm = "ksoftirqd/%u",
};

static struct smp_hotplug_thread softirq_timer_threads = {
	.store = &ktimer_softirqd,
	.thread_should_run = ktimer_softirqd_should_run,
	.thread_fn = run_ksoftirqd,
	.setup = ktimer_softirqd_set_sched_params,
	.cleanup = ktimer_softirqd_clr_sched_params,
	.thread_comm = "ktimersoftd/%u",
};

/* Hot-plug tear-down on a surviving processor: the dead one's tasklets
 * move here. */
int takeover_tasklets(unsigned int cpu)
{
	local_irq_disable();
	if (&per_cpu(tasklet_vec, cpu).head != per_cpu(tasklet_vec, cpu).tail) {
		*__this_cpu_read(tasklet_vec.tail) = per_cpu(tasklet_vec, cpu).head;
		__this_cpu_write(tasklet_vec.tail, per_cpu(tasklet_vec, cpu).tail);
		per_cpu(tasklet_vec, cpu).head = nullptr;
		per_cpu(tasklet_vec, cpu).tail = &per_cpu(tasklet_vec, cpu).head;
	}
	raise_softirq_irqoff(TASKLET_SOFTIRQ);
	if (&per_cpu(tasklet_hi_vec, cpu).head != per_cpu(tasklet_hi_vec, cpu).tail) {
		*__this_cpu_read(tasklet_hi_vec.tail) = per_cpu(tasklet_hi_vec, cpu).head;
		__this_cpu_write(tasklet_hi_vec.tail, per_cpu(tasklet_hi_vec, cpu).tail);
		per_cpu(tasklet_hi_vec, cpu).head = nullptr;
		per_cpu(tasklet_hi_vec, cpu).tail = &per_cpu(tasklet_hi_vec, cpu).head;
	}
	raise_softirq_irqoff(HI_SOFTIRQ);
	local_irq_enable();
	return 0;
}

static __init int spawn_ksoftirqd(void)
{
	WARN_ON(cpuhp_setup_state_nocalls(CPUHP_SOFTIRQ_DEAD, "softirq:dead", nullptr,
					  takeover_tasklets));
	BUG_ON(smpboot_register_percpu_thread(&softirq_threads));
	BUG_ON(smpboot_register_percpu_thread(&softirq_timer_threads));
	return 0;
}
early_initcall(spawn_ksoftirqd);

/* ---- Hard-interrupt entry and exit ---- */

void irq_enter(void)
{
	rcu_irq_enter();
	if ((current->flags & PF_IDLE) && !(preempt_count() & (HARDIRQ_MASK | SOFTIRQ_MASK | NMI_MASK)))
		tick_irq_enter();
	preempt_count_add(HARDIRQ_OFFSET);
}

/* No soft interrupt runs here: the threads with work are woken. */
static void invoke_softirq(void)
{
	unsigned long flags;
	struct task_struct *tsk;

	local_irq_save(flags);
	tsk = __this_cpu_read(ksoftirqd);
	if (tsk && tsk->softirqs_raised)
		wakeup_thread(tsk);
	tsk = __this_cpu_read(ktimer_softirqd);
	if (tsk && tsk->softirqs_raised)
		wakeup_thread(tsk);
	local_irq_restore(flags);
}

static void tick_irq_exit(void)
{
	int cpu = (int)smp_processor_id();

	if (idle_cpu(cpu) && !test_tsk_thread_flag(current, TIF_NEED_RESCHED) &&
	    !test_tsk_thread_flag(current, TIF_NEED_RESCHED_LAZY) && !in_hardirq_context())
		tick_nohz_irq_exit();
}

void irq_exit(void)
{
	local_irq_disable();
	preempt_count_sub(HARDIRQ_OFFSET);
	if (!(preempt_count() & (HARDIRQ_MASK | SOFTIRQ_MASK | NMI_MASK)) && local_softirq_pending())
		invoke_softirq();
	tick_irq_exit();
	rcu_irq_exit();
}

/* ---- Tasklets ---- */

static bool tasklet_trylock(struct tasklet_struct *t)
{
	return !test_and_set_bit(TASKLET_STATE_RUN, &t->state);
}

static void tasklet_unlock(struct tasklet_struct *t)
{
	__atomic_thread_fence(__ATOMIC_SEQ_CST);
	clear_bit(TASKLET_STATE_RUN, &t->state);
}

static bool tasklet_cmpxchg_state(struct tasklet_struct *t, unsigned long from, unsigned long to)
{
	return __atomic_compare_exchange_n(&t->state, &from, to, false, __ATOMIC_SEQ_CST,
					   __ATOMIC_SEQ_CST);
}

static void __tasklet_schedule_common(struct tasklet_struct *t, struct tasklet_head *head,
				      unsigned int nr)
{
	unsigned long flags;

	local_irq_save(flags);
	/* Queued or running elsewhere: the holder sees SCHED. */
	if (!tasklet_trylock(t))
		goto out;
	for (;;) {
		if (!test_bit(TASKLET_STATE_SCHED, &t->state)) {
			/* It ran after the caller set SCHED. */
			if (tasklet_cmpxchg_state(t, 1UL << TASKLET_STATE_RUN, 0))
				goto out;
			continue;
		}
		if (test_and_set_bit(TASKLET_STATE_CHAINED, &t->state)) {
			tasklet_unlock(t);
			goto out;
		}
		t->next = nullptr;
		*head->tail = t;
		head->tail = &t->next;
		raise_softirq_irqoff(nr);
		tasklet_unlock(t);
		goto out;
	}
out:
	local_irq_restore(flags);
}

void __tasklet_schedule(struct tasklet_struct *t)
{
	__tasklet_schedule_common(t, this_cpu_ptr(&tasklet_vec), TASKLET_SOFTIRQ);
}
EXPORT_SYMBOL(__tasklet_schedule);

void __tasklet_hi_schedule(struct tasklet_struct *t)
{
	__tasklet_schedule_common(t, this_cpu_ptr(&tasklet_hi_vec), HI_SOFTIRQ);
}
EXPORT_SYMBOL(__tasklet_hi_schedule);

#define TASKLET_RUN_CHAINED ((1UL << TASKLET_STATE_RUN) | (1UL << TASKLET_STATE_CHAINED))
#define TASKLET_RETRIES 1000000

static void tasklet_action_common(struct tasklet_head *tl_head)
{
	struct tasklet_struct *list;

	local_irq_disable();
	list = tl_head->head;
	tl_head->head = nullptr;
	tl_head->tail = &tl_head->head;
	local_irq_enable();

	while (list) {
		struct tasklet_struct *t = list;
		int loops = TASKLET_RETRIES;

		list = list->next;
		if (!tasklet_trylock(t)) {
			WARN_ON(1);
			continue;
		}
		t->next = nullptr;
again:
		if (atomic_read(&t->count)) {
			/* Disabled: parked until tasklet_enable. */
			__atomic_thread_fence(__ATOMIC_RELEASE);
			__atomic_store_n(&t->state, 1UL << TASKLET_STATE_PENDING, __ATOMIC_SEQ_CST);
			continue;
		}
		if (!test_and_clear_bit(TASKLET_STATE_SCHED, &t->state))
			WARN_ON(1);
run:
		t->func(t->data);

		while (!tasklet_cmpxchg_state(t, TASKLET_RUN_CHAINED, 0)) {
			if (atomic_read(&t->count))
				goto again;
			/* Scheduled again while it ran: once more now. */
			if (test_and_clear_bit(TASKLET_STATE_SCHED, &t->state))
				goto run;
			if (!--loops) {
				printk("hm, tasklet state: %08lx\n", t->state);
				WARN_ON(1);
				tasklet_unlock(t);
				break;
			}
		}
	}
}

static void tasklet_action(struct softirq_action *a)
{
	tasklet_action_common(this_cpu_ptr(&tasklet_vec));
}

static void tasklet_hi_action(struct softirq_action *a)
{
	tasklet_action_common(this_cpu_ptr(&tasklet_hi_vec));
}

void tasklet_init(struct tasklet_struct *t, void (*func)(unsigned long), unsigned long data)
{
	t->next = nullptr;
	t->state = 0;
	atomic_set(&t->count, 0);
	t->func = func;
	t->data = data;
}
EXPORT_SYMBOL(tasklet_init);

void tasklet_enable(struct tasklet_struct *t)
{
	if (!atomic_dec_and_test(&t->count))
		return;
	if (test_and_clear_bit(TASKLET_STATE_PENDING, &t->state))
		tasklet_schedule(t);
}
EXPORT_SYMBOL(tasklet_enable);

/* A running tasklet may be preempted by its waiter: sleep, do not spin. */
static void tasklet_wait_a_little(void)
{
	msleep(1);
}

void tasklet_unlock_wait(struct tasklet_struct *t)
{
	while (test_bit(TASKLET_STATE_RUN, &t->state))
		tasklet_wait_a_little();
}
EXPORT_SYMBOL(tasklet_unlock_wait);

/* May sleep.  From interrupt context it cannot wait: it reports the misuse
 * and returns. */
void tasklet_kill(struct tasklet_struct *t)
{
	if (in_interrupt()) {
		pr_notice("softirq: Attempt to kill tasklet from interrupt\n");
		return;
	}
	while (test_and_set_bit(TASKLET_STATE_SCHED, &t->state)) {
		do
			tasklet_wait_a_little();
		while (test_bit(TASKLET_STATE_SCHED, &t->state));
	}
	tasklet_unlock_wait(t);
	clear_bit(TASKLET_STATE_SCHED, &t->state);
}
EXPORT_SYMBOL(tasklet_kill);

void tasklet_kill_immediate(struct tasklet_struct *t, unsigned int cpu)
{
	BUG_ON(cpu_online(cpu));
	BUG_ON(test_bit(TASKLET_STATE_RUN, &t->state));
	if (!test_bit(TASKLET_STATE_SCHED, &t->state))
		return;
	for (struct tasklet_struct **i = &per_cpu(tasklet_vec, cpu).head; *i; i = &(*i)->next) {
		if (*i == t) {
			*i = t->next;
			if (*i == nullptr)
				per_cpu(tasklet_vec, cpu).tail = i;
			return;
		}
	}
	BUG();
}

/* ---- Tasklets behind high-resolution timers ---- */

/* The timer's expiry: the work goes to a high-priority tasklet. */
static enum hrtimer_restart __hrtimer_tasklet_trampoline(struct hrtimer *timer)
{
	struct tasklet_hrtimer *ttimer = container_of(timer, struct tasklet_hrtimer, timer);

	tasklet_hi_schedule(&ttimer->tasklet);
	return HRTIMER_NORESTART;
}

/* The tasklet: the user's function, and the re-arm it asks for at the
 * expiry it stored (soft expiry, with the hard one's distance as slack). */
static void __tasklet_hrtimer_trampoline(unsigned long data)
{
	struct tasklet_hrtimer *ttimer = (struct tasklet_hrtimer *)data;

	if (ttimer->function(&ttimer->timer) == HRTIMER_NORESTART)
		return;
	ktime_t soft = hrtimer_get_softexpires(&ttimer->timer);
	hrtimer_start_range_ns(&ttimer->timer, soft,
			       (u64)(hrtimer_get_expires(&ttimer->timer) - soft), HRTIMER_MODE_ABS);
}

void tasklet_hrtimer_init(struct tasklet_hrtimer *ttimer,
			  enum hrtimer_restart (*function)(struct hrtimer *), clockid_t which_clock,
			  enum hrtimer_mode mode)
{
	hrtimer_init(&ttimer->timer, which_clock, mode);
	ttimer->timer.function = __hrtimer_tasklet_trampoline;
	tasklet_init(&ttimer->tasklet, __tasklet_hrtimer_trampoline, (unsigned long)ttimer);
	ttimer->function = function;
}
EXPORT_SYMBOL_GPL(tasklet_hrtimer_init);

/* ---- Idle check ---- */

static bool runner_takes_care(struct task_struct *tsk)
{
	unsigned long flags;
	bool ret;

	raw_spin_lock_irqsave(&tsk->pi_lock, flags);
	ret = tsk->pi_blocked_on || tsk->state == TASK_RUNNING ||
	      (tsk->state == TASK_UNINTERRUPTIBLE && tsk->sleeping_lock);
	raw_spin_unlock_irqrestore(&tsk->pi_lock, flags);
	return ret;
}

void softirq_check_pending_idle(void)
{
	static int rate_limit;
	struct softirq_runner *sr = this_cpu_ptr(&softirq_runners);
	unsigned int warnpending;

	if (rate_limit >= 10)
		return;
	warnpending = local_softirq_pending() & ~(1U << RCU_SOFTIRQ);
	if (!warnpending)
		return;
	for (int i = 0; i < NR_SOFTIRQS; i++) {
		struct task_struct *tsk = sr->runner[i];

		if (tsk && runner_takes_care(tsk)) {
			warnpending &= ~tsk->softirqs_raised;
			warnpending &= ~(1U << i);
		}
	}
	struct task_struct *threads[] = { __this_cpu_read(ksoftirqd),
					  __this_cpu_read(ktimer_softirqd) };
	for (struct task_struct *tsk : threads)
		if (warnpending && tsk && runner_takes_care(tsk))
			warnpending &= ~tsk->softirqs_raised;
	if (warnpending) {
		printk(KERN_ERR "NOHZ: local_softirq_pending %02x\n", warnpending);
		rate_limit++;
	}
}

/* ---- Start-up ---- */

void __init softirq_early_init(void)
{
	int cpu;

	for_each_possible_cpu(cpu)
		for (int i = 0; i < NR_SOFTIRQS; i++) {
			struct local_irq_lock *l = &per_cpu(local_softirq_locks, cpu).lock[i];

			spin_lock_init(&l->lock);
			l->owner = nullptr;
			l->nestcnt = 0;
		}
}

void __init softirq_init(void)
{
	int cpu;

	for_each_possible_cpu(cpu) {
		per_cpu(tasklet_vec, cpu).tail = &per_cpu(tasklet_vec, cpu).head;
		per_cpu(tasklet_hi_vec, cpu).tail = &per_cpu(tasklet_hi_vec, cpu).head;
	}
	open_softirq(TASKLET_SOFTIRQ, tasklet_action);
	open_softirq(HI_SOFTIRQ, tasklet_hi_action);
}

} /* extern "C" */
