/* The spinning lock type: raw_spinlock_t spins with preemption (and, in
 * its _irq forms, interrupts) off, and is the one lock that may be taken
 * where sleeping is forbidden. */
#ifndef _TAREL_SPINLOCK_TYPES_RAW_H
#define _TAREL_SPINLOCK_TYPES_RAW_H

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

#endif
