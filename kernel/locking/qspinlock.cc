/* Queued spinlocks: the contended paths, native and paravirtual.
 *
 * A contended lock is taken in one of three ways.  A single waiter sets
 * the pending bit and spins on the lock word; when the holder releases,
 * it takes over with one store (pending off, locked on).  Further waiters
 * queue: each takes one of its processor's queue nodes, swaps itself into
 * the tail of the word and spins on its own node until its predecessor
 * makes it the head; the head spins on the word until both locked and
 * pending are clear, takes the lock and passes the head role on.  So at
 * most two processors spin on the lock's cache line.
 *
 * A processor spins on at most four locks at once (task, soft interrupt,
 * hard interrupt, NMI), so it has four nodes in use at most; the node
 * count lives in its first node.  The paravirtual state of node i lies
 * four nodes further on, in the second half of the array.
 *
 * Under a hypervisor that can halt and kick virtual processors, the
 * paravirtual slow path replaces the spinning: a waiter whose predecessor
 * is not running, or that spun too long, halts; the head records the lock
 * and its node in a hash table and marks the lock word (locked = 3), so
 * that the unlock finds whom to kick.  Either the waiter sees the lock
 * handed to it before halting, or the kicker sees it halted: both sides
 * publish their state with a full barrier before looking at the other. */
#include <asm/qspinlock.h>
#include <tarel/bug.h>
#include <tarel/compiler.h>
#include <tarel/cpumask.h>
#include <tarel/debug_locks.h>
#include <tarel/export.h>
#include <tarel/kernel.h>
#include <tarel/percpu-defs.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>

#include "qspinlock_paravirt.h"

/* Nesting levels: task, soft interrupt, hard interrupt, NMI. */
#define MAX_NODES 4

struct mcs_spinlock {
	struct mcs_spinlock *next;
	int locked; /* 1 once this node is the head of the queue */
	int count;  /* nodes in use, kept in a processor's first node only */
};

enum vcpu_state : u8 {
	vcpu_running = 0,
	vcpu_halted,
	vcpu_hashed, /* the lock holder recorded this node for a kick */
};

/* Laid over node i of a processor: its cpu and state fall in node i + 4. */
struct pv_node {
	struct mcs_spinlock mcs;
	struct mcs_spinlock __res[3];
	int cpu;
	u8 state;
};

static_assert(__builtin_offsetof(struct pv_node, cpu) == MAX_NODES * sizeof(struct mcs_spinlock),
	      "the paravirtual state lies in the second half of the node array");

static DEFINE_PER_CPU(struct mcs_spinlock[2 * MAX_NODES], mcs_nodes) __aligned(64);

/* Spins before a paravirtual waiter halts. */
#define SPIN_THRESHOLD (1U << 15)
/* A queued paravirtual waiter looks at its predecessor every 256 spins. */
#define PV_PREV_CHECK_MASK 0xff
/* Waiters for a changing pending-to-locked hand-over re-read this often. */
#define PENDING_LOOPS 512

static inline u32 encode_tail(int cpu, int idx)
{
	return ((u32)(cpu + 1) << _Q_TAIL_CPU_OFFSET) | ((u32)idx << _Q_TAIL_IDX_OFFSET);
}

static inline struct mcs_spinlock *decode_tail(u32 tail)
{
	int cpu = (int)(tail >> _Q_TAIL_CPU_OFFSET) - 1;
	int idx = (tail & _Q_TAIL_IDX_MASK) >> _Q_TAIL_IDX_OFFSET;

	return per_cpu_ptr(&mcs_nodes[idx], cpu);
}

static inline u32 lock_word(struct qspinlock *lock)
{
	return (u32)atomic_read(&lock->val);
}

static inline u32 lock_word_acquire(struct qspinlock *lock)
{
	return (u32)__atomic_load_n(&lock->val.counter, __ATOMIC_ACQUIRE);
}

static inline void clear_pending(struct qspinlock *lock)
{
	WRITE_ONCE(lock->pending, 0);
}

/* Pending off and locked on, in one store. */
static inline void clear_pending_set_locked(struct qspinlock *lock)
{
	WRITE_ONCE(lock->locked_pending, (u16)_Q_LOCKED_VAL);
}

static inline void set_locked(struct qspinlock *lock)
{
	WRITE_ONCE(lock->locked, (u8)_Q_LOCKED_VAL);
}

/* Puts tail into the word's top half; the old tail comes back in place. */
static inline u32 xchg_tail(struct qspinlock *lock, u32 tail)
{
	u16 old = __atomic_exchange_n(&lock->tail, (u16)(tail >> _Q_TAIL_IDX_OFFSET), __ATOMIC_RELAXED);

	return (u32)old << _Q_TAIL_IDX_OFFSET;
}

/* Sets the pending bit; the answer is the word with the pending bit as it
 * was before and the other bits as they are now. */
static inline u32 fetch_set_pending_acquire(struct qspinlock *lock)
{
	u32 old = (u32)__atomic_fetch_or(&lock->val.counter, (int)_Q_PENDING_VAL, __ATOMIC_ACQUIRE);

	return (old & _Q_PENDING_MASK) | (lock_word(lock) & ~_Q_PENDING_MASK);
}

/* ---------------------------------------------------------------------
 * Paravirtual waiting: the lock hash and the halt/kick protocol
 * --------------------------------------------------------------------- */

/* Four entries share a 64-byte line; probing starts at a line. */
#define PV_HE_PER_LINE 4

/* Set up by __pv_init_lock_hash (qspinlock_paravirt.cc). */
struct pv_hash_entry *pv_lock_hash;
unsigned int pv_lock_hash_bits __read_mostly;

static inline struct pv_node *to_pv_node(struct mcs_spinlock *node)
{
	return reinterpret_cast<struct pv_node *>(node);
}

static inline unsigned long pv_hash_start(struct qspinlock *lock)
{
	u64 h = (u64)(unsigned long)lock * 0x61c8864680b583ebULL;

	return (unsigned long)(h >> (64 - pv_lock_hash_bits)) & ~(unsigned long)(PV_HE_PER_LINE - 1);
}

/* Records node as the halted head of lock; returns the entry. */
static struct pv_hash_entry *pv_hash(struct qspinlock *lock, struct pv_node *node)
{
	unsigned long size = 1UL << pv_lock_hash_bits;
	unsigned long start = pv_hash_start(lock);

	for (unsigned long offset = 0; offset < size; offset++) {
		struct pv_hash_entry *he = &pv_lock_hash[(start + offset) & (size - 1)];
		struct qspinlock *none = nullptr;

		if (__atomic_compare_exchange_n(&he->lock, &none, lock, false, __ATOMIC_RELAXED,
						__ATOMIC_RELAXED)) {
			WRITE_ONCE(he->node, node);
			return he;
		}
	}
	/* Each lock has one halted head at most, and the table has room for
	 * four per processor: a full table means the hash is corrupt. */
	BUG();
}

/* Removes lock's entry and returns its node. */
static struct pv_node *pv_unhash(struct qspinlock *lock)
{
	unsigned long size = 1UL << pv_lock_hash_bits;
	unsigned long start = pv_hash_start(lock);

	for (unsigned long offset = 0; offset < size; offset++) {
		struct pv_hash_entry *he = &pv_lock_hash[(start + offset) & (size - 1)];

		if (READ_ONCE(he->lock) == lock) {
			struct pv_node *node = READ_ONCE(he->node);

			WRITE_ONCE(he->lock, nullptr);
			return node;
		}
	}
	/* A lock marked for a kick always has its entry. */
	BUG();
}

static inline void pv_wait(u8 *ptr, u8 val)
{
	pv_lock_ops.wait(ptr, val);
}

static inline void pv_kick(int cpu)
{
	pv_lock_ops.kick(cpu);
}

static inline void pv_init_node(struct mcs_spinlock *node)
{
	struct pv_node *pn = to_pv_node(node);

	pn->cpu = raw_smp_processor_id();
	pn->state = vcpu_running;
}

/* Spin for a while unless the predecessor is not running, then halt until
 * made head; repeat until the node is locked. */
static void pv_wait_node(struct mcs_spinlock *node, struct mcs_spinlock *prev)
{
	struct pv_node *pn = to_pv_node(node);
	struct pv_node *pp = to_pv_node(prev);

	for (;;) {
		for (u32 loop = SPIN_THRESHOLD; loop; loop--) {
			if (__atomic_load_n(&node->locked, __ATOMIC_ACQUIRE))
				return;
			if (!(loop & PV_PREV_CHECK_MASK) && READ_ONCE(pp->state) != vcpu_running)
				break;
			cpu_relax();
		}
		/* Publish the halt before the last look at locked; the
		 * predecessor's kick looks at state after storing locked. */
		__atomic_store_n(&pn->state, (u8)vcpu_halted, __ATOMIC_SEQ_CST);
		smp_mb();
		if (!__atomic_load_n(&node->locked, __ATOMIC_ACQUIRE))
			pv_wait(&pn->state, vcpu_halted);
		/* A kicker may have set hashed meanwhile: keep it. */
		u8 halted = vcpu_halted;
		__atomic_compare_exchange_n(&pn->state, &halted, (u8)vcpu_running, false,
					    __ATOMIC_RELAXED, __ATOMIC_RELAXED);
	}
}

/* After making next the head: if it is halted, mark the lock for a kick
 * and record next's node, so that the unlock wakes it. */
static void pv_kick_node(struct qspinlock *lock, struct mcs_spinlock *next)
{
	struct pv_node *pn = to_pv_node(next);
	u8 halted = vcpu_halted;

	if (!__atomic_compare_exchange_n(&pn->state, &halted, (u8)vcpu_hashed, false,
					 __ATOMIC_RELAXED, __ATOMIC_RELAXED))
		return;
	WRITE_ONCE(lock->locked, (u8)_Q_SLOW_VAL);
	(void)pv_hash(lock, pn);
}

/* Head of the queue: spin with the pending bit set (no stealing) and try
 * to take the lock; when that lasts, hash the lock, mark it and halt
 * until the unlock kicks.  Returns the word with the lock held. */
static u32 pv_wait_head_or_lock(struct qspinlock *lock, struct mcs_spinlock *node)
{
	struct pv_node *pn = to_pv_node(node);
	bool hashed = READ_ONCE(pn->state) == vcpu_hashed;

	for (;;) {
		WRITE_ONCE(pn->state, (u8)vcpu_running);
		__atomic_fetch_or(&lock->val.counter, (int)_Q_PENDING_VAL, __ATOMIC_RELAXED);
		for (u32 loop = SPIN_THRESHOLD; loop; loop--) {
			u16 expect = (u16)_Q_PENDING_VAL;

			if (READ_ONCE(lock->locked_pending) == _Q_PENDING_VAL &&
			    __atomic_compare_exchange_n(&lock->locked_pending, &expect,
							(u16)_Q_LOCKED_VAL, false, __ATOMIC_ACQUIRE,
							__ATOMIC_RELAXED))
				goto gotlock;
			cpu_relax();
		}
		clear_pending(lock);
		if (!hashed) {
			struct pv_hash_entry *he = pv_hash(lock, pn);

			hashed = true;
			if (__atomic_exchange_n(&lock->locked, (u8)_Q_SLOW_VAL, __ATOMIC_SEQ_CST) == 0) {
				/* Free after all: take it and drop the entry. */
				WRITE_ONCE(lock->locked, (u8)_Q_LOCKED_VAL);
				WRITE_ONCE(he->lock, nullptr);
				goto gotlock;
			}
		}
		WRITE_ONCE(pn->state, (u8)vcpu_hashed);
		smp_mb();
		pv_wait(&lock->locked, (u8)_Q_SLOW_VAL);
	}
gotlock:
	return lock_word(lock) | _Q_LOCKED_VAL;
}

/* Takes the lock ahead of the queue while neither locked nor pending is
 * set; gives up once there is no queue to overtake or a head is taking
 * it (pending set). */
static bool pv_hybrid_queued_unfair_trylock(struct qspinlock *lock)
{
	for (;;) {
		u32 val = lock_word(lock);
		u8 zero = 0;

		if (!(val & _Q_LOCKED_PENDING_MASK) &&
		    __atomic_compare_exchange_n(&lock->locked, &zero, (u8)_Q_LOCKED_VAL, false,
						__ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
			return true;
		if (!(val & _Q_TAIL_MASK) || (val & _Q_PENDING_MASK))
			return false;
		cpu_relax();
	}
}

/* ---------------------------------------------------------------------
 * The slow path, shared by both forms
 * --------------------------------------------------------------------- */

/* Until native_pv_lock_init finds no hypervisor: test-and-set. */
static bool virt_spin_lock(struct qspinlock *lock)
{
	if (!static_branch_likely(&virt_spin_lock_key))
		return false;
	for (;;) {
		int zero = 0;

		if (atomic_read(&lock->val) == 0 &&
		    atomic_try_cmpxchg_acquire(&lock->val, &zero, (int)_Q_LOCKED_VAL))
			return true;
		cpu_relax();
	}
}

/* Native only: wait on the word itself as the one pending waiter.  True
 * with the lock taken; false when others are about and the caller must
 * queue. */
static bool pending_wait(struct qspinlock *lock, u32 val)
{
	/* A pending waiter is turning itself into the owner: wait a little
	 * for the word to settle. */
	if (val == _Q_PENDING_VAL) {
		for (int cnt = PENDING_LOOPS; cnt && (val = lock_word(lock)) == _Q_PENDING_VAL; cnt--)
			cpu_relax();
	}
	if (val & ~_Q_LOCKED_MASK)
		return false;

	val = fetch_set_pending_acquire(lock);
	if (unlikely(val & ~_Q_LOCKED_MASK)) {
		/* Somebody else is pending or queued: undo ours, if ours. */
		if (!(val & _Q_PENDING_MASK))
			clear_pending(lock);
		return false;
	}

	/* This processor owns pending: wait for the owner, then take over
	 * with one store. */
	if (val & _Q_LOCKED_MASK) {
		while (__atomic_load_n(&lock->locked, __ATOMIC_ACQUIRE))
			cpu_relax();
	}
	clear_pending_set_locked(lock);
	return true;
}

template <bool Paravirt>
static void queued_spin_lock_slowpath(struct qspinlock *lock, u32 val)
{
	struct mcs_spinlock *prev, *next, *node;
	u32 old, tail;
	int idx;

	if constexpr (!Paravirt) {
		if (virt_spin_lock(lock) || pending_wait(lock, val))
			return;
	}

	node = this_cpu_ptr(&mcs_nodes[0]);
	idx = node->count++;
	tail = encode_tail(raw_smp_processor_id(), idx);
	node += idx;
	barrier();
	node->locked = 0;
	node->next = nullptr;
	if constexpr (Paravirt)
		pv_init_node(node);

	if constexpr (Paravirt) {
		if (pv_hybrid_queued_unfair_trylock(lock))
			goto release;
	} else {
		if (queued_spin_trylock(lock))
			goto release;
	}

	/* The node must be set up before it becomes visible in the tail. */
	smp_wmb();
	old = xchg_tail(lock, tail);
	next = nullptr;

	if (old & _Q_TAIL_MASK) {
		prev = decode_tail(old);
		WRITE_ONCE(prev->next, node);
		if constexpr (Paravirt) {
			pv_wait_node(node, prev);
		} else {
			while (!__atomic_load_n(&node->locked, __ATOMIC_ACQUIRE))
				cpu_relax();
		}
		next = READ_ONCE(node->next);
		if (next)
			__builtin_prefetch(next, 1);
	}

	/* Head of the queue: wait for the owner and any pending waiter. */
	if constexpr (Paravirt) {
		val = pv_wait_head_or_lock(lock, node);
	} else {
		while ((val = lock_word_acquire(lock)) & _Q_LOCKED_PENDING_MASK)
			cpu_relax();
	}

	/* Last in the queue: take the lock and empty the tail at once. */
	if ((val & _Q_TAIL_MASK) == tail) {
		int expect = (int)val;

		if (atomic_try_cmpxchg_relaxed(&lock->val, &expect, (int)_Q_LOCKED_VAL))
			goto release;
	}

	/* A successor exists (or is about to link itself): take the lock,
	 * then make it the head. */
	set_locked(lock);
	if (!next) {
		while (!(next = READ_ONCE(node->next)))
			cpu_relax();
	}
	__atomic_store_n(&next->locked, 1, __ATOMIC_RELEASE);
	if constexpr (Paravirt)
		pv_kick_node(lock, next);

release:
	__this_cpu_dec(mcs_nodes[0].count);
}

extern "C" {

void native_queued_spin_lock_slowpath(struct qspinlock *lock, u32 val)
{
	queued_spin_lock_slowpath<false>(lock, val);
}
EXPORT_SYMBOL(native_queued_spin_lock_slowpath);

void __pv_queued_spin_lock_slowpath(struct qspinlock *lock, u32 val)
{
	queued_spin_lock_slowpath<true>(lock, val);
}
EXPORT_SYMBOL(__pv_queued_spin_lock_slowpath);

/* The unlock found locked other than 1: 3 means a halted head waits in
 * the hash; anything else is a corrupt lock, reported and left alone. */
void __pv_queued_spin_unlock_slowpath(struct qspinlock *lock, u8 locked)
{
	struct pv_node *node;

	if (unlikely(locked != _Q_SLOW_VAL)) {
		WARN(!debug_locks_silent, "pvqspinlock: lock 0x%lx has corrupted value 0x%x!\n",
		     (unsigned long)lock, atomic_read(&lock->val));
		return;
	}
	node = pv_unhash(lock);
	__atomic_store_n(&lock->locked, 0, __ATOMIC_RELEASE);
	pv_kick(node->cpu);
}

void __pv_queued_spin_unlock(struct qspinlock *lock)
{
	u8 locked = _Q_LOCKED_VAL;

	if (likely(__atomic_compare_exchange_n(&lock->locked, &locked, 0, false, __ATOMIC_RELEASE,
					       __ATOMIC_RELAXED)))
		return;
	__pv_queued_spin_unlock_slowpath(lock, locked);
}

} /* extern "C" */

PV_CALLEE_SAVE_REGS_THUNK(__pv_queued_spin_unlock);

