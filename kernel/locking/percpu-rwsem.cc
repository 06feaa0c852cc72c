/* Per-CPU reader-writer semaphores (tarel/percpu-rwsem.h).
 *
 * The two sides meet in a barrier pair: a reader increments its counter,
 * issues a full barrier and reads readers_block; the writer stores
 * readers_block, issues a full barrier and sums the counters.  Either the
 * reader sees the block (and backs out) or the writer sees the reader
 * (and waits for it).  A counter may be incremented on one processor and
 * decremented on another (a reader that migrated): only the sum counts. */
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/percpu-rwsem.h>
#include <tarel/sched.h>

extern "C" {

int __percpu_init_rwsem(struct percpu_rw_semaphore *sem, const char *name,
			struct lock_class_key *key)
{
	sem->read_count = (unsigned int __percpu *)__alloc_percpu(sizeof(int), sizeof(int));
	if (unlikely(!sem->read_count))
		return -ENOMEM;

	rcu_sync_init(&sem->rss, RCU_SCHED_SYNC);
	__rt_mutex_init(&sem->rw_sem.rtmutex, name, key);
	__rwsem_init(&sem->rw_sem, name, key);
	rcuwait_init(&sem->writer);
	sem->readers_block = 0;
	return 0;
}
EXPORT_SYMBOL(__percpu_init_rwsem);

void percpu_free_rwsem(struct percpu_rw_semaphore *sem)
{
	/* A second call, or one after a failed init, finds nothing. */
	if (!sem->read_count)
		return;
	rcu_sync_dtor(&sem->rss);
	free_percpu(sem->read_count);
	sem->read_count = NULL;
}
EXPORT_SYMBOL(percpu_free_rwsem);

void __percpu_up_read(struct percpu_rw_semaphore *sem)
{
	/* The critical section before the decrement; the writer sums. */
	smp_mb();
	__this_cpu_dec(*sem->read_count);
	rcuwait_wake_up(&sem->writer);
}
EXPORT_SYMBOL(__percpu_up_read);

int __percpu_down_read(struct percpu_rw_semaphore *sem, bool try_)
{
	/* Our increment before the look at readers_block. */
	smp_mb();
	if (likely(!READ_ONCE(sem->readers_block)))
		return 1;

	/* A writer is in: undo, and wait on its rw_semaphore. */
	__percpu_up_read(sem);
	if (try_)
		return 0;

	preempt_enable_no_resched();
	down_read(&sem->rw_sem);
	this_cpu_inc(*sem->read_count);
	up_read(&sem->rw_sem);
	preempt_disable();
	return 1;
}
EXPORT_SYMBOL(__percpu_down_read);

static unsigned int readers_active(struct percpu_rw_semaphore *sem)
{
	unsigned int sum = 0;
	int cpu;

	for_each_possible_cpu(cpu)
		sum += *per_cpu_ptr(sem->read_count, cpu);
	return sum;
}

void percpu_down_write(struct percpu_rw_semaphore *sem)
{
	/* Readers that may still be on the fast path finish it first. */
	rcu_sync_enter(&sem->rss);
	down_write(&sem->rw_sem);

	/* Readers from now on see the block and wait on rw_sem. */
	WRITE_ONCE(sem->readers_block, 1);
	smp_mb();

	/* A task past exit's notification step should take no such lock. */
	WARN_ON(current->exit_state);
	rcu_assign_pointer(sem->writer.task, current);
	for (;;) {
		set_current_state(TASK_UNINTERRUPTIBLE);
		if (readers_active(sem) == 0) {
			/* The readers' critical sections before ours. */
			smp_mb();
			break;
		}
		schedule();
	}
	finish_rcuwait(&sem->writer);
}
EXPORT_SYMBOL(percpu_down_write);

void percpu_up_write(struct percpu_rw_semaphore *sem)
{
	WRITE_ONCE(sem->readers_block, 0);
	up_write(&sem->rw_sem);
	/* The fast path comes back after a grace period. */
	rcu_sync_exit(&sem->rss);
}
EXPORT_SYMBOL(percpu_up_write);

} /* extern "C" */
