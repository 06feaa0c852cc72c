/* The timer wheel. */

#include <tarel/errno.h>
#include <tarel/printk.h>
#include <tarel/start_kernel.h>
#include <tarel/timer.h>

#include <tarel/interrupt.h>
#include <tarel/irq_work.h>

/* Temporary: the timer soft interrupt expires the wheel once it comes
 * with the tick; until then it only runs this processor's irq_work items
 * that are not for hard-interrupt context. */
static void run_timer_softirq(struct softirq_action *h)
{
	irq_work_tick_soft();
}

/* Temporary: the timer wheel comes with the tick; its soft interrupt is
 * opened already. */
extern "C" void init_timers(void)
{
	open_softirq(TIMER_SOFTIRQ, run_timer_softirq);
}

extern "C" {

void timer_setup(struct timer_list *timer, void (*func)(struct timer_list *), unsigned int flags)
{
	timer->entry.next = nullptr;
	timer->entry.pprev = nullptr;
	timer->function = func;
	timer->flags = flags;
}

/* Temporary: until the wheel comes with the tick, a timer added is only
 * marked pending and never fires. */
void add_timer_on(struct timer_list *timer, int cpu)
{
	timer->entry.pprev = &timer->entry.next;
}

void add_timer(struct timer_list *timer)
{
	add_timer_on(timer, 0);
}

int del_timer(struct timer_list *timer)
{
	int was = timer_pending(timer);

	timer->entry.pprev = nullptr;
	return was;
}

/* Temporary: no callback ever runs before the wheel exists, so there is
 * none to wait for. */
int del_timer_sync(struct timer_list *timer)
{
	return del_timer(timer);
}

int mod_timer(struct timer_list *timer, unsigned long expires)
{
	int was = timer_pending(timer);

	timer->expires = expires;
	add_timer(timer);
	return was;
}

} /* extern "C" */

#include <tarel/sched.h>

/* Temporary: until the tick and the timer wheel run, no time-out can
 * expire: this sleeps as schedule() does and returns the whole time-out,
 * so finite time-outs wait for the tick. */
extern "C" long schedule_timeout(long timeout)
{
	if (timeout < 0) {
		printk(KERN_ERR "schedule_timeout: wrong timeout value %lx\n", (unsigned long)timeout);
		__set_current_state(TASK_RUNNING);
		return 0;
	}
	if (timeout == 0) {
		__set_current_state(TASK_RUNNING);
		return 0;
	}
	schedule();
	return timeout;
}

extern "C" long schedule_timeout_interruptible(long timeout)
{
	__set_current_state(TASK_INTERRUPTIBLE);
	return schedule_timeout(timeout);
}

extern "C" long schedule_timeout_uninterruptible(long timeout)
{
	__set_current_state(TASK_UNINTERRUPTIBLE);
	return schedule_timeout(timeout);
}

#include <tarel/hrtimer.h>
#include <tarel/kernel_stat.h>
#include <tarel/rcupdate.h>
#include <tarel/preempt.h>
#include <tarel/irq_work.h>

/* The tick's soft half: high-resolution timers in low-resolution mode, then
 * the timer soft interrupt. Temporary: the soft interrupt is raised on every
 * tick until the wheel can say whether a timer is due. */
extern "C" void run_local_timers(void)
{
	hrtimer_run_queues();
	raise_softirq(TIMER_SOFTIRQ);
}

/* Per-tick work on every processor, from the tick's hard-interrupt handler. */
extern "C" void update_process_times(int user_tick)
{
	struct task_struct *p = current;

	account_process_tick(p, user_tick);
	run_local_timers();
	rcu_check_callbacks(user_tick);
	if (in_irq())
		irq_work_tick();
	scheduler_tick();
	run_posix_cpu_timers(p);
}
