/* Counting semaphores.
 *
 * Until the scheduler exists there is nobody to wait for and nothing to
 * wake: down() can only succeed at once or spin until another processor's
 * up(), and up() only increments the count.  With one processor at
 * start-up a contended down() would never return, so it says so once
 * before it spins.  The sleeping implementation, with its FIFO of waiters
 * on wait_list, replaces this together with the scheduler. */
#include <tarel/printk.h>
#include <tarel/semaphore.h>
#include <tarel/spinlock.h>

extern "C" {

static bool sem_take(struct semaphore *sem)
{
	unsigned long flags;
	bool taken = false;

	raw_spin_lock_irqsave(&sem->lock, flags);
	if (sem->count > 0) {
		sem->count--;
		taken = true;
	}
	raw_spin_unlock_irqrestore(&sem->lock, flags);
	return taken;
}

void down(struct semaphore *sem)
{
	static bool warned;

	if (sem_take(sem))
		return;
	if (!warned) {
		warned = true;
		printk(KERN_ERR "semaphore %p: down() must wait, but cannot sleep yet\n", sem);
	}
	while (!sem_take(sem))
		cpu_relax();
}

int down_trylock(struct semaphore *sem)
{
	return sem_take(sem) ? 0 : 1;
}

void up(struct semaphore *sem)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&sem->lock, flags);
	sem->count++;
	raw_spin_unlock_irqrestore(&sem->lock, flags);
}

} /* extern "C" */
