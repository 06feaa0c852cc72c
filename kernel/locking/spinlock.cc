/* Out-of-line lock entry points. */
#include <tarel/sched.h>
#include <tarel/spinlock.h>

extern "C" {

void _raw_spin_lock(raw_spinlock_t *lock)
{
	preempt_disable();
	arch_spin_lock(&lock->raw_lock);
}

void _raw_spin_unlock(raw_spinlock_t *lock)
{
	arch_spin_unlock(&lock->raw_lock);
	preempt_enable();
}

int _raw_spin_trylock(raw_spinlock_t *lock)
{
	preempt_disable();
	if (arch_spin_trylock(&lock->raw_lock))
		return 1;
	preempt_enable();
	return 0;
}

unsigned long _raw_spin_lock_irqsave(raw_spinlock_t *lock)
{
	unsigned long flags;

	local_irq_save(flags);
	preempt_disable();
	arch_spin_lock(&lock->raw_lock);
	return flags;
}

void _raw_spin_unlock_irqrestore(raw_spinlock_t *lock, unsigned long flags)
{
	arch_spin_unlock(&lock->raw_lock);
	local_irq_restore(flags);
	preempt_enable();
}

void _raw_spin_lock_irq(raw_spinlock_t *lock)
{
	local_irq_disable();
	preempt_disable();
	arch_spin_lock(&lock->raw_lock);
}

void _raw_spin_unlock_irq(raw_spinlock_t *lock)
{
	arch_spin_unlock(&lock->raw_lock);
	local_irq_enable();
	preempt_enable();
}

/* Sleeping spin locks: the holder stays preemptible but on its processor.
 * This spins until the priority-inheriting implementation replaces it; at
 * start-up, with one processor and no other task, it is never contended. */
void rt_spin_lock(spinlock_t *lock)
{
	migrate_disable();
	arch_spin_lock(&lock->lock.raw_lock);
}

void rt_spin_unlock(spinlock_t *lock)
{
	arch_spin_unlock(&lock->lock.raw_lock);
	migrate_enable();
}

int rt_spin_trylock(spinlock_t *lock)
{
	migrate_disable();
	if (arch_spin_trylock(&lock->lock.raw_lock))
		return 1;
	migrate_enable();
	return 0;
}

} /* extern "C" */
