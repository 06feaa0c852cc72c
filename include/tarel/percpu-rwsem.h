/* Per-CPU reader-writer semaphores: for data read very often and written
 * rarely.  While no writer is about, a reader only increments and
 * decrements its processor's counter with preemption off (no shared cache
 * line written); a writer first switches every reader to a slow path
 * through rcu_sync, then excludes readers on an rw_semaphore and waits
 * for the per-CPU counts to drain.  All the cost falls on the writer.
 * Both sides may sleep. */
#ifndef _TAREL_PERCPU_RWSEM_H
#define _TAREL_PERCPU_RWSEM_H

#include <tarel/percpu.h>
#include <tarel/preempt.h>
#include <tarel/rcu_sync.h>
#include <tarel/rcuwait.h>
#include <tarel/rwsem.h>

struct percpu_rw_semaphore {
	struct rcu_sync rss;
	/* Readers inside, counted where each entered: only the sum over
	 * all possible processors means anything. */
	unsigned int __percpu *read_count;
	struct rw_semaphore rw_sem;
	/* The writer waiting for readers to drain. */
	struct rcuwait writer;
	int readers_block;
};

extern "C" {
/* 0, or -ENOMEM without the per-CPU counter. */
[[nodiscard]] int __percpu_init_rwsem(struct percpu_rw_semaphore *sem, const char *name,
				      struct lock_class_key *key);
void percpu_free_rwsem(struct percpu_rw_semaphore *sem);
/* The reader slow paths, with preemption off and this reader counted. */
int __percpu_down_read(struct percpu_rw_semaphore *sem, bool try_);
void __percpu_up_read(struct percpu_rw_semaphore *sem);
void percpu_down_write(struct percpu_rw_semaphore *sem);
void percpu_up_write(struct percpu_rw_semaphore *sem);
}

#define percpu_init_rwsem(sem)                                                   \
	({                                                                       \
		static struct lock_class_key __key;                              \
		__percpu_init_rwsem(sem, #sem, &__key);                          \
	})

static inline void percpu_down_read(struct percpu_rw_semaphore *sem)
{
	preempt_disable();
	__this_cpu_inc(*sem->read_count);
	if (unlikely(!rcu_sync_is_idle(&sem->rss)))
		__percpu_down_read(sem, false);
	preempt_enable();
}

/* 1 when in; 0 at once while a writer is about. */
[[nodiscard]] static inline int percpu_down_read_trylock(struct percpu_rw_semaphore *sem)
{
	int ret = 1;

	preempt_disable();
	__this_cpu_inc(*sem->read_count);
	if (unlikely(!rcu_sync_is_idle(&sem->rss)))
		ret = __percpu_down_read(sem, true);
	preempt_enable();
	return ret;
}

static inline void percpu_up_read(struct percpu_rw_semaphore *sem)
{
	preempt_disable();
	if (likely(rcu_sync_is_idle(&sem->rss)))
		__this_cpu_dec(*sem->read_count);
	else
		__percpu_up_read(sem);
	preempt_enable();
}

#endif
