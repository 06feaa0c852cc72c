/* Lock types.
 *
 * raw_spinlock_t spins and may be used where sleeping is forbidden.
 * spinlock_t is, in this real-time configuration, a sleeping lock with
 * priority inheritance; until sleeping locks exist it is a spinning lock
 * that leaves preemption and interrupts alone (see spinlock.h). */
#ifndef _TAREL_SPINLOCK_TYPES_H
#define _TAREL_SPINLOCK_TYPES_H

#include <asm/qspinlock_types.h>
#include <tarel/types.h>

/* A queued spinlock (asm/qspinlock_types.h). */
typedef struct qspinlock arch_spinlock_t;

typedef struct raw_spinlock {
	arch_spinlock_t raw_lock;
} raw_spinlock_t;

#define __RAW_SPIN_LOCK_INITIALIZER(lockname) { __ARCH_SPIN_LOCK_UNLOCKED }
#define __RAW_SPIN_LOCK_UNLOCKED(lockname) ((raw_spinlock_t)__RAW_SPIN_LOCK_INITIALIZER(lockname))
#define DEFINE_RAW_SPINLOCK(x) raw_spinlock_t x = __RAW_SPIN_LOCK_INITIALIZER(x)

typedef struct spinlock {
	raw_spinlock_t lock;
} spinlock_t;

#define __SPIN_LOCK_INITIALIZER(lockname) { __RAW_SPIN_LOCK_INITIALIZER(lockname) }
#define __SPIN_LOCK_UNLOCKED(lockname) ((spinlock_t)__SPIN_LOCK_INITIALIZER(lockname))
#define DEFINE_SPINLOCK(x) spinlock_t x = __SPIN_LOCK_INITIALIZER(x)

#endif
