/* The idle class and the idle loop.
 *
 * Each processor ends its start-up in cpu_startup_entry and runs do_idle
 * as its idle task whenever nothing else is runnable.  While the idle
 * task watches its flag word (the polling flag), a waker only sets
 * need-resched; otherwise it must interrupt the processor.  The polling
 * flag is cleared before the last need-resched test of every idle entry,
 * so a wake-up is either seen by the loop or sends an interrupt. */
#include <asm/switch_to.h>
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/start_kernel.h>

#include "sched.h"

/* The tick, RCU and hot-plug hooks of the idle loop. */
extern "C" {
void tick_nohz_idle_enter(void);
void tick_nohz_idle_exit(void);
void tick_nohz_idle_stop_tick(void);
void tick_nohz_idle_restart_tick(void);
int tick_check_broadcast_expired(void);
void rcu_idle_enter(void);
void rcu_idle_exit(void);
void cpuhp_online_idle(int state);
void cpuhp_report_idle_dead(void);
void boot_init_stack_canary(void);
}

/*
 * The idle class: one task per processor, chosen when nothing else runs.
 */

static int select_task_rq_idle(struct task_struct *p, int cpu, int sd_flag, int flags)
{
	return (int)task_cpu(p);
}

/* Any task that becomes runnable preempts the idle task. */
static void check_preempt_curr_idle(struct rq *rq, struct task_struct *p, int flags)
{
	resched_curr(rq);
}

static struct task_struct *pick_next_task_idle(struct rq *rq, struct task_struct *prev,
					       struct rq_flags *rf)
{
	put_prev_task(rq, prev);
	rq->sched_goidle++;
	return rq->idle;
}

/* The idle task is never dequeued. */
static void dequeue_task_idle(struct rq *rq, struct task_struct *p, int flags)
{
	raw_spin_unlock_irq(&rq->lock);
	printk(KERN_ERR "bad: scheduling from the idle thread!\n");
	dump_stack();
	raw_spin_lock_irq(&rq->lock);
}

static void put_prev_task_idle(struct rq *rq, struct task_struct *prev)
{
}

static void task_tick_idle(struct rq *rq, struct task_struct *curr, int queued)
{
}

static void set_curr_task_idle(struct rq *rq)
{
}

static void switched_to_idle(struct rq *rq, struct task_struct *p)
{
	BUG();
}

static void prio_changed_idle(struct rq *rq, struct task_struct *p, int oldprio)
{
	BUG();
}

static unsigned int get_rr_interval_idle(struct rq *rq, struct task_struct *task)
{
	return 0;
}

static void update_curr_idle(struct rq *rq)
{
}

extern "C" const struct sched_class idle_sched_class = {
	.next = nullptr,
	.dequeue_task = dequeue_task_idle,
	.check_preempt_curr = check_preempt_curr_idle,
	.pick_next_task = pick_next_task_idle,
	.put_prev_task = put_prev_task_idle,
	.select_task_rq = select_task_rq_idle,
	.set_cpus_allowed = set_cpus_allowed_common,
	.set_curr_task = set_curr_task_idle,
	.task_tick = task_tick_idle,
	.switched_to = switched_to_idle,
	.prio_changed = prio_changed_idle,
	.get_rr_interval = get_rr_interval_idle,
	.update_curr = update_curr_idle,
};

/*
 * The idle loop.
 */

/* The idle state this processor is entering (the idle driver's), or none
 * while it runs. */
extern "C" void sched_idle_set_state(struct cpuidle_state *idle_state)
{
	this_rq()->idle_state = idle_state;
}

/* Above 0: every processor polls instead of sleeping ("idle=poll"). */
static int cpu_idle_force_poll;

extern "C" void cpu_idle_poll_ctrl(bool enable)
{
	if (enable) {
		cpu_idle_force_poll++;
	} else {
		cpu_idle_force_poll--;
		WARN_ON_ONCE(cpu_idle_force_poll < 0);
	}
}

extern "C" char __cpuidle_text_start[], __cpuidle_text_end[];

/* Whether pc is in the idle functions (a back-trace then says the
 * processor is idle). */
extern "C" bool cpu_in_idle(unsigned long pc)
{
	return pc >= (unsigned long)__cpuidle_text_start && pc < (unsigned long)__cpuidle_text_end;
}

static inline void __current_set_polling(void)
{
	set_tsk_thread_flag(current, TIF_POLLING_NRFLAG);
}

static inline void __current_clr_polling(void)
{
	clear_tsk_thread_flag(current, TIF_POLLING_NRFLAG);
}

/* Clears the polling flag, then tests for a reschedule: a waker that saw
 * the flag clear has sent (or will send) an interrupt. */
static inline bool current_clr_polling_and_test(void)
{
	__current_clr_polling();
	smp_mb();
	return need_resched();
}

static int __cpuidle cpu_idle_poll(void)
{
	rcu_idle_enter();
	local_irq_enable();
	while (!need_resched() && (cpu_idle_force_poll || tick_check_broadcast_expired()))
		cpu_relax();
	rcu_idle_exit();
	return 1;
}

/* The halt, unless a reschedule is already due. */
static void __cpuidle default_idle_call(void)
{
	if (current_clr_polling_and_test())
		local_irq_enable();
	else
		arch_cpu_idle();
}

/* Temporary: without a cpuidle driver (power management comes later)
 * every idle period is the default halt with the tick stopped. */
static void cpuidle_idle_call(void)
{
	if (need_resched()) {
		local_irq_enable();
		return;
	}
	tick_nohz_idle_stop_tick();
	rcu_idle_enter();
	default_idle_call();
	__current_set_polling();
	if (WARN_ON_ONCE(irqs_disabled()))
		local_irq_enable();
	rcu_idle_exit();
}

/* One pass of the idle loop: idles until a reschedule is due, then runs
 * the scheduler once. */
static void do_idle(void)
{
	int cpu = smp_processor_id();

	__current_set_polling();
	tick_nohz_idle_enter();

	while (!need_resched()) {
		rmb();
		local_irq_disable();
		if (!cpu_online((unsigned int)cpu)) {
			tick_nohz_idle_stop_tick();
			cpuhp_report_idle_dead();
			arch_cpu_idle_dead();
		}
		arch_cpu_idle_enter();
		if (cpu_idle_force_poll || tick_check_broadcast_expired()) {
			tick_nohz_idle_restart_tick();
			cpu_idle_poll();
		} else {
			cpuidle_idle_call();
		}
		arch_cpu_idle_exit();
	}

	/* A polling processor got no interrupt to fold the request into
	 * its preemption count. */
	set_preempt_need_resched();
	tick_nohz_idle_exit();
	__current_clr_polling();
	smp_mb();
	sched_ttwu_pending();
	schedule_idle();
	/* Temporary: live-patch transitions come with live patching. */
}

extern "C" void __noreturn cpu_startup_entry(int state)
{
	/* Random bits mixed with the time-stamp counter: the counter alone
	 * would be predictable. */
	boot_init_stack_canary();
	arch_cpu_idle_prepare();
	cpuhp_online_idle(state);
	for (;;)
		do_idle();
}
