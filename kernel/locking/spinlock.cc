/* Raw spinlock entry points.
 *
 * Each disables preemption for the hold (the plain forms), interrupts too
 * (the _irq and _irqsave forms), or enters a bottom-half section as well
 * (the _bh forms), then takes the queued lock: one compare-and-exchange,
 * else the slow path in pv_lock_ops.  In this configuration a bottom-half
 * section only pins the task to its processor, so the _bh forms disable
 * preemption too: a preempted holder would leave a spinner of the same
 * processor spinning for ever.
 *
 * Releases re-enable preemption last, which reschedules when one is due. */
#include <asm/sections.h>
#include <tarel/bottom_half.h>
#include <tarel/export.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>

extern "C" {

static __always_inline void do_raw_spin_lock(raw_spinlock_t *lock)
{
	queued_spin_lock(&lock->raw_lock);
}

static __always_inline void do_raw_spin_unlock(raw_spinlock_t *lock)
{
	queued_spin_unlock(&lock->raw_lock);
}

void __lockfunc _raw_spin_lock(raw_spinlock_t *lock)
{
	preempt_disable();
	do_raw_spin_lock(lock);
}
EXPORT_SYMBOL(_raw_spin_lock);

void __lockfunc _raw_spin_unlock(raw_spinlock_t *lock)
{
	do_raw_spin_unlock(lock);
	preempt_enable();
}
EXPORT_SYMBOL(_raw_spin_unlock);

int __lockfunc _raw_spin_trylock(raw_spinlock_t *lock)
{
	preempt_disable();
	if (queued_spin_trylock(&lock->raw_lock))
		return 1;
	preempt_enable();
	return 0;
}
EXPORT_SYMBOL(_raw_spin_trylock);

unsigned long __lockfunc _raw_spin_lock_irqsave(raw_spinlock_t *lock)
{
	unsigned long flags;

	local_irq_save(flags);
	preempt_disable();
	do_raw_spin_lock(lock);
	return flags;
}
EXPORT_SYMBOL(_raw_spin_lock_irqsave);

void __lockfunc _raw_spin_unlock_irqrestore(raw_spinlock_t *lock, unsigned long flags)
{
	do_raw_spin_unlock(lock);
	local_irq_restore(flags);
	preempt_enable();
}
EXPORT_SYMBOL(_raw_spin_unlock_irqrestore);

void __lockfunc _raw_spin_lock_irq(raw_spinlock_t *lock)
{
	local_irq_disable();
	preempt_disable();
	do_raw_spin_lock(lock);
}
EXPORT_SYMBOL(_raw_spin_lock_irq);

void __lockfunc _raw_spin_unlock_irq(raw_spinlock_t *lock)
{
	do_raw_spin_unlock(lock);
	local_irq_enable();
	preempt_enable();
}
EXPORT_SYMBOL(_raw_spin_unlock_irq);

void __lockfunc _raw_spin_lock_bh(raw_spinlock_t *lock)
{
	__local_bh_disable();
	preempt_disable();
	do_raw_spin_lock(lock);
}
EXPORT_SYMBOL(_raw_spin_lock_bh);

int __lockfunc _raw_spin_trylock_bh(raw_spinlock_t *lock)
{
	__local_bh_disable();
	preempt_disable();
	if (queued_spin_trylock(&lock->raw_lock))
		return 1;
	preempt_enable();
	__local_bh_enable();
	return 0;
}
EXPORT_SYMBOL(_raw_spin_trylock_bh);

void __lockfunc _raw_spin_unlock_bh(raw_spinlock_t *lock)
{
	do_raw_spin_unlock(lock);
	preempt_enable();
	__local_bh_enable();
}
EXPORT_SYMBOL(_raw_spin_unlock_bh);

int in_lock_functions(unsigned long addr)
{
	return addr >= (unsigned long)__lock_text_start && addr < (unsigned long)__lock_text_end;
}
EXPORT_SYMBOL(in_lock_functions);

} /* extern "C" */
