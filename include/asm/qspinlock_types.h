/* The queued spinlock word and the queued reader-writer lock.
 *
 * A queued spinlock is one 32-bit word:
 *	bits  0-7	locked: 0 free, 1 held, 3 held with a halted waiter
 *			recorded in the paravirtual lock hash
 *	bits  8-15	pending: 1 while one waiter spins on the word itself
 *	bits 16-17	tail index: which of the tail processor's nodes
 *	bits 18-31	tail processor plus 1 (0: nobody queued)
 * Only the pending waiter or the head of the queue spins on the word; the
 * others spin on their own queue node (kernel/locking/qspinlock.cc). */
#ifndef _ASM_X86_QSPINLOCK_TYPES_H
#define _ASM_X86_QSPINLOCK_TYPES_H

#include <tarel/types.h>

struct qspinlock {
	union {
		atomic_t val;
		struct {
			u8 locked;
			u8 pending;
		};
		struct {
			u16 locked_pending;
			u16 tail;
		};
	};
};

static_assert(sizeof(struct qspinlock) == 4, "the lock is one word");

#define __ARCH_SPIN_LOCK_UNLOCKED { { { 0 } } }

#define _Q_LOCKED_OFFSET 0
#define _Q_LOCKED_BITS 8
#define _Q_LOCKED_MASK 0x000000ffU
#define _Q_PENDING_OFFSET 8
#define _Q_PENDING_BITS 8
#define _Q_PENDING_MASK 0x0000ff00U
#define _Q_LOCKED_PENDING_MASK (_Q_LOCKED_MASK | _Q_PENDING_MASK)
#define _Q_TAIL_IDX_OFFSET 16
#define _Q_TAIL_IDX_BITS 2
#define _Q_TAIL_IDX_MASK 0x00030000U
#define _Q_TAIL_CPU_OFFSET 18
#define _Q_TAIL_CPU_BITS 14
#define _Q_TAIL_CPU_MASK 0xfffc0000U
#define _Q_TAIL_MASK (_Q_TAIL_IDX_MASK | _Q_TAIL_CPU_MASK)

#define _Q_LOCKED_VAL (1U << _Q_LOCKED_OFFSET)
#define _Q_PENDING_VAL (1U << _Q_PENDING_OFFSET)
/* Paravirtual only: held, and the unlock must kick a halted waiter. */
#define _Q_SLOW_VAL (3U << _Q_LOCKED_OFFSET)

/* Queued reader-writer lock: cnts counts readers in units of 0x200 from
 * bit 9; bit 8 is set while a writer waits and the low byte is 0xff while
 * a writer holds it.  Waiters of either kind queue on wait_lock. */
struct qrwlock {
	union {
		atomic_t cnts;
		struct {
			u8 wlocked;
			u8 __lstate[3];
		};
	};
	struct qspinlock wait_lock;
};

#define __ARCH_RW_LOCK_UNLOCKED { { { 0 } }, __ARCH_SPIN_LOCK_UNLOCKED }

#define _QW_WAITING 0x100U
#define _QW_LOCKED 0x0ffU
#define _QW_WMASK 0x1ffU
#define _QR_SHIFT 9
#define _QR_BIAS (1U << _QR_SHIFT)

#endif
