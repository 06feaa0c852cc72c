/* Host surroundings of the hot-plug state machine (kernel/cpuhp.cmake):
 * no processor is started and no thread is created, so every processor a
 * test marks online has no hot-plug thread and its callbacks run in the
 * calling test thread; the stoppers, idle tasks and the topology answer
 * as on a machine whose processors are all primary threads, and the
 * stoppers never get a thread. */
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/kthread.h>
#include <tarel/rcuwait.h>
#include <tarel/sched.h>
#include <tarel/stop_machine.h>

extern "C" {
unsigned int __max_smt_threads = 1;

struct task_struct *kthread_create_on_cpu(int (*threadfn)(void *data), void *data,
					  unsigned int cpu, const char *namefmt)
{
	return (struct task_struct *)ERR_PTR(-ENOSYS);
}

void kthread_set_per_cpu(struct task_struct *k, int cpu)
{
}

int kthread_park(struct task_struct *k)
{
	return 0;
}

void kthread_unpark(struct task_struct *k)
{
}

void kthread_parkme(void)
{
}

bool kthread_should_park(void)
{
	return false;
}

unsigned long wait_task_inactive(struct task_struct *p, long match_state)
{
	return 1;
}

struct task_struct *fork_idle(int cpu)
{
	return (struct task_struct *)ERR_PTR(-ENOMEM);
}

void init_idle(struct task_struct *idle, int cpu)
{
}

void sched_set_stop_task(int cpu, struct task_struct *stop)
{
}

int cpu_nr_pinned(int cpu)
{
	return 0;
}

bool topology_is_primary_thread(unsigned int cpu)
{
	return true;
}

void arch_enable_nonboot_cpus_begin(void)
{
}

void arch_enable_nonboot_cpus_end(void)
{
}

/* The address spaces of the idle tasks are the kernel's own. */
void __mmdrop(struct mm_struct *mm)
{
}

/* The hot-plug lock's writer waits on an rcuwait, whose home unit needs
 * the task list. */
bool rcuwait_wake_up(struct rcuwait *w)
{
	struct task_struct *task = READ_ONCE(w->task);

	if (task)
		wake_up_process(task);
	return task != nullptr;
}

void finish_rcuwait(struct rcuwait *w)
{
	WRITE_ONCE(w->task, nullptr);
	__set_current_state(TASK_RUNNING);
}

/* The per-CPU steps of subsystems this build leaves out: workqueues, the
 * RCU tree, load balancing, interrupt affinity. */
__weak int workqueue_prepare_cpu(unsigned int cpu)
{
	return 0;
}

__weak int workqueue_online_cpu(unsigned int cpu)
{
	return 0;
}

__weak int workqueue_offline_cpu(unsigned int cpu)
{
	return 0;
}

__weak int rcutree_prepare_cpu(unsigned int cpu)
{
	return 0;
}

__weak int rcutree_dead_cpu(unsigned int cpu)
{
	return 0;
}

__weak int rcutree_dying_cpu(unsigned int cpu)
{
	return 0;
}

__weak int rcutree_online_cpu(unsigned int cpu)
{
	return 0;
}

__weak int rcutree_offline_cpu(unsigned int cpu)
{
	return 0;
}

__weak int sched_cpu_starting(unsigned int cpu)
{
	return 0;
}

__weak int sched_cpu_dying(unsigned int cpu)
{
	return 0;
}

__weak int sched_cpu_activate(unsigned int cpu)
{
	return 0;
}

__weak int sched_cpu_deactivate(unsigned int cpu)
{
	return 0;
}

__weak int irq_affinity_online_cpu(unsigned int cpu)
{
	return 0;
}

__weak void rcu_cpu_starting(unsigned int cpu)
{
}

__weak void rcu_report_dead(unsigned int cpu)
{
}

__weak void rcutree_migrate_callbacks(int cpu)
{
}
}
