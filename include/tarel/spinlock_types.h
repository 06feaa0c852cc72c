/* Lock types.
 *
 * raw_spinlock_t spins and may be used where sleeping is forbidden
 * (spinlock_types_raw.h).  spinlock_t is, in this real-time configuration,
 * a sleeping lock with priority inheritance built on an rt_mutex: its
 * holder stays on its processor but may be preempted, so it must never be
 * taken with interrupts off or under a raw spinlock. */
#ifndef _TAREL_SPINLOCK_TYPES_H
#define _TAREL_SPINLOCK_TYPES_H

#include <tarel/rtmutex.h>
#include <tarel/spinlock_types_raw.h>
#include <tarel/types.h>

typedef struct spinlock {
	struct rt_mutex lock;
	unsigned int break_lock;
} spinlock_t;

#define __SPIN_LOCK_INITIALIZER(lockname) { __RT_MUTEX_INITIALIZER_SAVE_STATE(lockname.lock), 0 }
#define __SPIN_LOCK_UNLOCKED(lockname) ((spinlock_t)__SPIN_LOCK_INITIALIZER(lockname))
#define DEFINE_SPINLOCK(x) spinlock_t x = __SPIN_LOCK_INITIALIZER(x)

#endif
