/* The reader-writer lock behind rwlock_t, and the reader count shared with
 * the real-time rw_semaphore.
 *
 * readers holds READER_BIAS plus the number of readers while no writer is
 * about: readers enter and leave with atomic operations alone, as long as
 * the value is negative.  A writer holds the rt_mutex for its whole write
 * hold, removes the bias (so that readers go to the slow path), waits for
 * the readers inside to leave and then stores WRITER_BIAS.  Readers that
 * find a writer holding the lock wait on its rt_mutex, which boosts it. */
#ifndef _TAREL_RWLOCK_TYPES_H
#define _TAREL_RWLOCK_TYPES_H

#include <tarel/atomic.h>
#include <tarel/rtmutex.h>

#define READER_BIAS (1U << 31)
#define WRITER_BIAS (1U << 30)

typedef struct rt_rw_lock {
	struct rt_mutex rtmutex;
	atomic_t readers;
} rwlock_t;

#define __RW_LOCK_UNLOCKED(name)                                                 \
	{ __RT_MUTEX_INITIALIZER_SAVE_STATE(name.rtmutex), ATOMIC_INIT((int)READER_BIAS) }
#define DEFINE_RWLOCK(name) rwlock_t name = __RW_LOCK_UNLOCKED(name)

#endif
