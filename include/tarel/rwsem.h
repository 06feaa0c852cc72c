/* Read-write semaphores: sleeping locks that any number of readers share
 * and one writer holds alone.  May only be taken where sleeping is
 * allowed.
 *
 * In this real-time configuration an rw_semaphore is a reader count with
 * a reader bias and an rt_mutex (the design of tarel/rwlock_types.h):
 * readers enter lock-free while no writer is about; a writer holds the
 * rt_mutex and waits for the readers inside to leave; readers that find
 * the writer in wait on its rt_mutex and boost it. */
#ifndef _TAREL_RWSEM_H
#define _TAREL_RWSEM_H

#include <tarel/atomic.h>
#include <tarel/compiler.h>
#include <tarel/rtmutex.h>
#include <tarel/rwlock_types.h>

struct rw_semaphore {
	atomic_t readers;
	struct rt_mutex rtmutex;
};

#define __RWSEM_INITIALIZER(name)                                                \
	{ ATOMIC_INIT((int)READER_BIAS), __RT_MUTEX_INITIALIZER(name.rtmutex) }
#define DECLARE_RWSEM(name) struct rw_semaphore name = __RWSEM_INITIALIZER(name)

extern "C" {
void __rwsem_init(struct rw_semaphore *sem, const char *name, struct lock_class_key *key);
/* The inner operations under the public ones: 0, -EINTR, or the error of
 * the rt_mutex wait for the _common forms. */
int __down_read_common(struct rw_semaphore *sem, int state);
void __down_read(struct rw_semaphore *sem);
int __down_read_interruptible(struct rw_semaphore *sem);
int __down_read_killable(struct rw_semaphore *sem);
int __down_read_trylock(struct rw_semaphore *sem);
void __up_read(struct rw_semaphore *sem);
int __down_write_common(struct rw_semaphore *sem, int state);
void __down_write(struct rw_semaphore *sem);
int __down_write_killable(struct rw_semaphore *sem);
int __down_write_trylock(struct rw_semaphore *sem);
void __up_write(struct rw_semaphore *sem);
void __downgrade_write(struct rw_semaphore *sem);
/* Gives back bias less than the reader bias and releases the rt_mutex;
 * wait_lock held (its flags in flags). */
void __up_write_unlock(struct rw_semaphore *sem, unsigned int bias, unsigned long flags);
void down_read(struct rw_semaphore *sem);
/* 0 in, or -EINTR on a signal (killable: SIGKILL only). */
[[nodiscard]] int down_read_interruptible(struct rw_semaphore *sem);
[[nodiscard]] int down_read_killable(struct rw_semaphore *sem);
/* 1 when in without sleeping. */
[[nodiscard]] int down_read_trylock(struct rw_semaphore *sem);
void up_read(struct rw_semaphore *sem);
void down_write(struct rw_semaphore *sem);
[[nodiscard]] int down_write_killable(struct rw_semaphore *sem);
[[nodiscard]] int down_write_trylock(struct rw_semaphore *sem);
void up_write(struct rw_semaphore *sem);
/* Turns the caller's write hold into a read hold and lets readers in. */
void downgrade_write(struct rw_semaphore *sem);
}

#define init_rwsem(sem)                                                          \
	do {                                                                     \
		static struct lock_class_key __key;                              \
		__rt_mutex_init(&(sem)->rtmutex, #sem, &__key);                  \
		__rwsem_init((sem), #sem, &__key);                               \
	} while (0)

static inline bool rwsem_is_locked(struct rw_semaphore *sem)
{
	return (u32)atomic_read(&sem->readers) != READER_BIAS;
}

/* For a reader inside: whether a writer waits for it (the reader bias is
 * gone once a writer holds the rt_mutex). */
static inline bool rwsem_is_contended(struct rw_semaphore *sem)
{
	return atomic_read(&sem->readers) >= 0;
}

/* Scope guards: an early return cannot leak the semaphore. */
class read_sem_guard {
	struct rw_semaphore *sem_;

public:
	explicit read_sem_guard(struct rw_semaphore *sem) : sem_(sem) { down_read(sem_); }
	~read_sem_guard() { up_read(sem_); }
	read_sem_guard(const read_sem_guard &) = delete;
	read_sem_guard &operator=(const read_sem_guard &) = delete;
};

class write_sem_guard {
	struct rw_semaphore *sem_;

public:
	explicit write_sem_guard(struct rw_semaphore *sem) : sem_(sem) { down_write(sem_); }
	~write_sem_guard() { up_write(sem_); }
	write_sem_guard(const write_sem_guard &) = delete;
	write_sem_guard &operator=(const write_sem_guard &) = delete;
};

#endif
