/* Queued spinlocks: the inline fast paths and the slow-path interface.
 *
 * The uncontended lock is one compare-and-exchange of the word from 0 to
 * 1; everything else goes to the slow path installed in pv_lock_ops
 * (native_queued_spin_lock_slowpath on bare hardware, the paravirtual one
 * when a hypervisor's guest code installs it).  The unlock goes through
 * the table too: a plain release store natively, a compare-and-exchange
 * that may kick a halted waiter under a hypervisor. */
#ifndef _ASM_X86_QSPINLOCK_H
#define _ASM_X86_QSPINLOCK_H

#include <asm/paravirt.h>
#include <asm/qspinlock_types.h>
#include <tarel/atomic.h>
#include <tarel/compiler.h>
#include <tarel/jump_label.h>

extern "C" {
extern struct pv_lock_ops pv_lock_ops;
/* On at boot; switched off when the processor reports no hypervisor
 * (native_pv_lock_init).  While on, the native slow path is a plain
 * test-and-set lock, which a preempted virtual processor cannot stall for
 * the waiters queued behind it. */
DECLARE_STATIC_KEY_TRUE(virt_spin_lock_key);

void native_queued_spin_lock_slowpath(struct qspinlock *lock, u32 val);
void __pv_queued_spin_lock_slowpath(struct qspinlock *lock, u32 val);
void __pv_queued_spin_unlock(struct qspinlock *lock);
void __pv_queued_spin_unlock_slowpath(struct qspinlock *lock, u8 locked);
/* The register-preserving entry points the unlock slot holds. */
void __raw_callee_save___pv_queued_spin_unlock(struct qspinlock *lock);
void __raw_callee_save___native_queued_spin_unlock(struct qspinlock *lock);
void __pv_init_lock_hash(void);
/* Entries of the paravirtual lock hash for that many possible
 * processors: four each, at least 256, a power of two. */
unsigned long pv_lock_hash_entries(unsigned int possible_cpus);
void native_pv_lock_init(void);
}

static __always_inline u32 queued_spin_read(const struct qspinlock *lock)
{
	return (u32)__atomic_load_n(&lock->val.counter, __ATOMIC_RELAXED);
}

static __always_inline bool queued_spin_is_locked(const struct qspinlock *lock)
{
	return queued_spin_read(lock) != 0;
}

static __always_inline bool queued_spin_is_contended(const struct qspinlock *lock)
{
	return queued_spin_read(lock) & ~_Q_LOCKED_MASK;
}

static __always_inline bool queued_spin_trylock(struct qspinlock *lock)
{
	int val = atomic_read(&lock->val);

	if (unlikely(val))
		return false;
	return likely(atomic_try_cmpxchg_acquire(&lock->val, &val, (int)_Q_LOCKED_VAL));
}

static __always_inline void queued_spin_lock(struct qspinlock *lock)
{
	int val = 0;

	if (likely(atomic_try_cmpxchg_acquire(&lock->val, &val, (int)_Q_LOCKED_VAL)))
		return;
	pv_lock_ops.queued_spin_lock_slowpath(lock, (u32)val);
}

static __always_inline void queued_spin_unlock(struct qspinlock *lock)
{
	reinterpret_cast<void (*)(struct qspinlock *)>(pv_lock_ops.queued_spin_unlock.func)(lock);
}

/* The native release: only the locked byte changes. */
static __always_inline void native_queued_spin_unlock(struct qspinlock *lock)
{
	__atomic_store_n(&lock->locked, 0, __ATOMIC_RELEASE);
}

#endif
