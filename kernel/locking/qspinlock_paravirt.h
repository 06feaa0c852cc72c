/* The paravirtual lock hash, shared by the slow path and its set-up. */
#ifndef _KERNEL_LOCKING_QSPINLOCK_PARAVIRT_H
#define _KERNEL_LOCKING_QSPINLOCK_PARAVIRT_H

#include <tarel/types.h>

struct qspinlock;
struct pv_node;

/* Where a halted queue head waits: the unlock of lock kicks node's
 * processor. */
struct pv_hash_entry {
	struct qspinlock *lock;
	struct pv_node *node;
};

extern "C" {
extern struct pv_hash_entry *pv_lock_hash;
extern unsigned int pv_lock_hash_bits;
}

#endif
