/* Spinning and (in this configuration) sleeping spin locks.
 *
 * Raw spin locks disable preemption while held; the _irqsave forms also
 * save and disable local interrupts, and the flags word they return must
 * be handed back to the matching restore.
 *
 * spinlock_t: the real-time configuration makes it a sleeping lock with
 * priority inheritance (rt_spin_lock, kernel/locking/spinlock_rt.cc) that
 * keeps the holder on its processor and inside an RCU read-side section
 * but leaves preemption and interrupts enabled, so it must never be taken
 * with interrupts off or under a raw spinlock. */
#ifndef _TAREL_SPINLOCK_H
#define _TAREL_SPINLOCK_H

#include <tarel/bottom_half.h>
#include <tarel/compiler.h>
#include <tarel/irqflags.h>
#include <tarel/preempt.h>
#include <tarel/spinlock_types.h>

#ifdef TAREL_HOSTED
/* Host test processors are threads that share fewer real processors:
 * a spinner now and then gives its processor to the thread it waits for,
 * as a hypervisor runs a preempted virtual processor. */
extern "C" void tarel_host_cpu_relax(void);
static __always_inline void cpu_relax(void)
{
	tarel_host_cpu_relax();
}
#else
static __always_inline void cpu_relax(void)
{
	__asm__ __volatile__("pause" ::: "memory");
}
#endif

#include <asm/qspinlock.h>

static __always_inline bool arch_spin_is_locked(const arch_spinlock_t *lock)
{
	return queued_spin_is_locked(lock);
}
static __always_inline bool arch_spin_trylock(arch_spinlock_t *lock)
{
	return queued_spin_trylock(lock);
}
static __always_inline void arch_spin_lock(arch_spinlock_t *lock)
{
	queued_spin_lock(lock);
}
static __always_inline void arch_spin_unlock(arch_spinlock_t *lock)
{
	queued_spin_unlock(lock);
}

/* Lock and unlock entry points of every lock kind lie in one text
 * section, so that in_lock_functions can tell a lock function's address
 * (profiling and the scheduler charge time spent there to the caller). */
#ifdef TAREL_HOSTED
#define __lockfunc __attribute__((__section__("tarel_lock_text"), __noinline__))
#else
#define __lockfunc __attribute__((__section__(".spinlock.text"), __noinline__))
#endif

extern "C" {
void _raw_spin_lock(raw_spinlock_t *lock);
void _raw_spin_unlock(raw_spinlock_t *lock);
int _raw_spin_trylock(raw_spinlock_t *lock);
unsigned long _raw_spin_lock_irqsave(raw_spinlock_t *lock);
void _raw_spin_unlock_irqrestore(raw_spinlock_t *lock, unsigned long flags);
void _raw_spin_lock_irq(raw_spinlock_t *lock);
void _raw_spin_unlock_irq(raw_spinlock_t *lock);
void _raw_spin_lock_bh(raw_spinlock_t *lock);
int _raw_spin_trylock_bh(raw_spinlock_t *lock);
void _raw_spin_unlock_bh(raw_spinlock_t *lock);
/* 1 when addr lies in the lock text section. */
int in_lock_functions(unsigned long addr);

void rt_spin_lock(spinlock_t *lock);
void rt_spin_unlock(spinlock_t *lock);
[[nodiscard]] int rt_spin_trylock(spinlock_t *lock);
[[nodiscard]] int rt_spin_trylock_bh(spinlock_t *lock);
[[nodiscard]] int rt_spin_trylock_irqsave(spinlock_t *lock, unsigned long *flags);
void rt_spin_unlock_wait(spinlock_t *lock);
void __rt_spin_lock_init(spinlock_t *lock, const char *name, struct lock_class_key *key);
}

#define raw_spin_lock_init(l) atomic_set(&(l)->raw_lock.val, 0)
#define raw_spin_is_locked(l) arch_spin_is_locked(&(l)->raw_lock)
#define raw_spin_lock(l) _raw_spin_lock(l)
#define raw_spin_unlock(l) _raw_spin_unlock(l)
#define raw_spin_trylock(l) _raw_spin_trylock(l)
#define raw_spin_lock_irq(l) _raw_spin_lock_irq(l)
#define raw_spin_unlock_irq(l) _raw_spin_unlock_irq(l)
#define raw_spin_lock_bh(l) _raw_spin_lock_bh(l)
#define raw_spin_trylock_bh(l) _raw_spin_trylock_bh(l)
#define raw_spin_unlock_bh(l) _raw_spin_unlock_bh(l)
#define raw_spin_lock_irqsave(l, flags)                                          \
	do {                                                                     \
		static_assert(__same_type(flags, unsigned long),                 \
			      "interrupt flags are an unsigned long");            \
		(flags) = _raw_spin_lock_irqsave(l);                             \
	} while (0)
#define raw_spin_unlock_irqrestore(l, flags) _raw_spin_unlock_irqrestore((l), (flags))

/* spinlock_t: interrupts stay enabled in this configuration, so the
 * _irq and _irqsave forms take the lock only (flags are set to 0); the _bh
 * forms enter a bottom-half section around the hold. */
#define spin_lock_init(l)                                                        \
	do {                                                                     \
		static struct lock_class_key __key;                              \
		__rt_mutex_init(&(l)->lock, #l, &__key);                         \
		__rt_spin_lock_init((l), #l, &__key);                            \
	} while (0)
#define spin_is_locked(l) rt_mutex_is_locked(&(l)->lock)
#define spin_lock(l) rt_spin_lock(l)
/* The lock validator's nesting class is not tracked in this configuration. */
#define spin_lock_nested(l, subclass) rt_spin_lock(l)
#define spin_unlock(l) rt_spin_unlock(l)
#define spin_trylock(l) rt_spin_trylock(l)
#define spin_lock_irq(l) rt_spin_lock(l)
#define spin_unlock_irq(l) rt_spin_unlock(l)
#define spin_trylock_irq(l) rt_spin_trylock(l)
#define spin_lock_bh(l)                                                          \
	do {                                                                     \
		local_bh_disable();                                              \
		rt_spin_lock(l);                                                 \
	} while (0)
#define spin_unlock_bh(l)                                                        \
	do {                                                                     \
		rt_spin_unlock(l);                                               \
		local_bh_enable();                                               \
	} while (0)
#define spin_trylock_bh(l) rt_spin_trylock_bh(l)
#define spin_lock_irqsave(l, flags)                                              \
	do {                                                                     \
		static_assert(__same_type(flags, unsigned long),                 \
			      "interrupt flags are an unsigned long");            \
		(flags) = 0;                                                     \
		rt_spin_lock(l);                                                 \
	} while (0)
#define spin_unlock_irqrestore(l, flags)                                         \
	do {                                                                     \
		(void)(flags);                                                   \
		rt_spin_unlock(l);                                               \
	} while (0)
#define spin_trylock_irqsave(l, flags) rt_spin_trylock_irqsave((l), &(flags))
#define spin_unlock_wait(l) rt_spin_unlock_wait(l)

/* Scope guards, so that an early return cannot leak a lock:
 *	scoped_guard<raw_spinlock_t, irqsave> g(&lock);
 *	scoped_guard<spinlock_t> g(&lock); */
struct irqsave {};

template <typename Lock, typename Mode = void> class scoped_guard;

template <> class scoped_guard<raw_spinlock_t, void> {
	raw_spinlock_t *lock_;

public:
	explicit scoped_guard(raw_spinlock_t *lock) : lock_(lock) { raw_spin_lock(lock_); }
	~scoped_guard() { raw_spin_unlock(lock_); }
	scoped_guard(const scoped_guard &) = delete;
	scoped_guard &operator=(const scoped_guard &) = delete;
};

template <> class scoped_guard<raw_spinlock_t, irqsave> {
	raw_spinlock_t *lock_;
	unsigned long flags_;

public:
	explicit scoped_guard(raw_spinlock_t *lock) : lock_(lock)
	{
		flags_ = _raw_spin_lock_irqsave(lock_);
	}
	~scoped_guard() { _raw_spin_unlock_irqrestore(lock_, flags_); }
	scoped_guard(const scoped_guard &) = delete;
	scoped_guard &operator=(const scoped_guard &) = delete;
};

template <> class scoped_guard<spinlock_t, void> {
	spinlock_t *lock_;

public:
	explicit scoped_guard(spinlock_t *lock) : lock_(lock) { spin_lock(lock_); }
	~scoped_guard() { spin_unlock(lock_); }
	scoped_guard(const scoped_guard &) = delete;
	scoped_guard &operator=(const scoped_guard &) = delete;
};

#endif
