/* Host stand-ins for the scheduler.  Every thread of a test program is a
 * processor running one task (support/smp.cc), so there is nothing to
 * switch to: schedule() blocks the thread until its task's state is
 * running again, so that a wake-up that is lost leaves the thread asleep,
 * as it would leave the task.  The wake-ups follow the scheduler's rules,
 * the saved state of sleeping-spinlock waiters included, and wake the
 * sleeping thread. */
#include <tarel/compiler.h>
#include <tarel/kernel_stat.h>
#include <tarel/percpu-defs.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/sched/task.h>
#include <tarel/spinlock.h>

extern "C" {
long syscall(long number, ...);
int sched_yield(void);
}

#define HOST_SYS_futex 202
#define HOST_FUTEX_WAIT_PRIVATE 128
#define HOST_FUTEX_WAKE_PRIVATE 129

/* The futex word is the low half of the state word. */
static u32 *state_word(struct task_struct *p)
{
	return (u32 *)&p->state;
}

extern "C" {

int scheduler_running;

void schedule(void)
{
	struct task_struct *p = current;

	for (;;) {
		long state = READ_ONCE(p->state);

		if (state == TASK_RUNNING) {
			sched_yield();
			return;
		}
		/* A signal the sleep admits keeps the task running. */
		if (signal_pending_state(state, p)) {
			WRITE_ONCE(p->state, TASK_RUNNING);
			return;
		}
		syscall(HOST_SYS_futex, state_word(p), HOST_FUTEX_WAIT_PRIVATE, (u32)state, nullptr,
			nullptr, 0);
	}
}

/* The lock-sleeper wake (flag 0x08) ends only a sleeping-spinlock sleep
 * and leaves saved_state; an ordinary wake-up that matches only
 * saved_state marks that running (the task comes back from the lock
 * running), and one that matches state clears saved_state too. */
int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags)
{
	const int lock_sleeper = 0x08;
	unsigned long flags;
	int success = 0;

	raw_spin_lock_irqsave(&p->pi_lock, flags);
	if (!(READ_ONCE(p->state) & state)) {
		if (!(wake_flags & lock_sleeper) && (READ_ONCE(p->saved_state) & state)) {
			WRITE_ONCE(p->saved_state, TASK_RUNNING);
			success = 1;
		}
	} else {
		if (!(wake_flags & lock_sleeper))
			WRITE_ONCE(p->saved_state, TASK_RUNNING);
		WRITE_ONCE(p->state, TASK_RUNNING);
		syscall(HOST_SYS_futex, state_word(p), HOST_FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
		success = 1;
	}
	raw_spin_unlock_irqrestore(&p->pi_lock, flags);
	return success;
}

int wake_up_process(struct task_struct *p)
{
	return try_to_wake_up(p, TASK_NORMAL, 0);
}

int wake_up_state(struct task_struct *p, unsigned int state)
{
	return try_to_wake_up(p, state, 0);
}

int wake_up_lock_sleeper(struct task_struct *p)
{
	return try_to_wake_up(p, TASK_UNINTERRUPTIBLE, 0x08);
}

void io_schedule(void)
{
	schedule();
}

long io_schedule_timeout(long timeout)
{
	return schedule_timeout(timeout);
}

int io_schedule_prepare(void)
{
	return 0;
}

void io_schedule_finish(int token)
{
}

/* What sending a signal does to a sleeping task. */
void tarel_host_signal_wake_up(struct task_struct *t, bool fatal)
{
	set_bit(TIF_SIGPENDING, &t->thread_info.flags);
	wake_up_state(t, TASK_INTERRUPTIBLE | (fatal ? TASK_WAKEKILL : 0));
}

void preempt_schedule(void)
{
}

void preempt_schedule_notrace(void)
{
}

/* A host test's tasks are its own fixtures: the last reference only
 * counts. */
void __put_task_struct(struct task_struct *tsk)
{
}

void migrate_disable(void)
{
	current->migrate_disable++;
}

void migrate_enable(void)
{
	current->migrate_disable--;
}
}

/* The first code of a new task, which the unwinder recognises. */
extern "C" void ret_from_fork(void)
{
}

extern "C" void yield(void)
{
	sched_yield();
}

/* Priority inheritance without run queues: the boost is only recorded
 * (the donor and the effective priority), which the lock code and its
 * tests read; the kernel's version also moves the task between classes
 * and queue positions. */
extern "C" void rt_mutex_setprio(struct task_struct *p, struct task_struct *pi_task)
{
	int prio = p->normal_prio;

	if (pi_task && pi_task->prio < prio)
		prio = pi_task->prio;
	WRITE_ONCE(p->pi_top_task, pi_task);
	WRITE_ONCE(p->prio, prio);
}

/* A processor is idle while its idle task runs (host threads mark it with
 * PF_IDLE when they play one). */
extern "C" int idle_cpu(int cpu)
{
	return cpu == raw_smp_processor_id() && (current->flags & PF_IDLE);
}

/* Interrupt and soft-interrupt counts of each processor. */
DEFINE_PER_CPU(struct kernel_stat, kstat);

/* Timers stay on the processor that arms them, and a processor sleeping
 * in tickless idle is a thread with nothing to kick.  Weak: a test of
 * migration or of the kick brings its own. */
extern "C" __weak int get_nohz_timer_target(void)
{
	return raw_smp_processor_id();
}

extern "C" __weak void wake_up_nohz_cpu(int cpu)
{
}
