/* Reader-writer locks: any number of readers or one writer.
 *
 * In this real-time configuration rwlock_t sleeps like spinlock_t (on the
 * rt_mutex of rwlock_types.h), so it must never be taken with interrupts
 * off or under a raw spinlock.  Every hold keeps the task on its processor
 * and inside an RCU read-side section.  A reader arriving while a writer
 * waits for earlier readers is still admitted. */
#ifndef _TAREL_RWLOCK_H
#define _TAREL_RWLOCK_H

#include <tarel/bottom_half.h>
#include <tarel/compiler.h>
#include <tarel/rwlock_types.h>

extern "C" {
void __rt_rwlock_init(rwlock_t *lock, const char *name, struct lock_class_key *key);
void rt_read_lock(rwlock_t *lock);
void rt_read_unlock(rwlock_t *lock);
[[nodiscard]] int rt_read_trylock(rwlock_t *lock);
void rt_write_lock(rwlock_t *lock);
void rt_write_unlock(rwlock_t *lock);
[[nodiscard]] int rt_write_trylock(rwlock_t *lock);
int rt_read_can_lock(rwlock_t *lock);
int rt_write_can_lock(rwlock_t *lock);
}

#define rwlock_init(rwl)                                                         \
	do {                                                                     \
		static struct lock_class_key __key;                              \
		__rt_rwlock_init((rwl), #rwl, &__key);                           \
	} while (0)

#define read_lock(l) rt_read_lock(l)
#define read_unlock(l) rt_read_unlock(l)
#define read_trylock(l) rt_read_trylock(l)
#define write_lock(l) rt_write_lock(l)
#define write_unlock(l) rt_write_unlock(l)
#define write_trylock(l) rt_write_trylock(l)
/* Interrupts stay enabled: the _irq forms only lock, the flags are 0. */
#define read_lock_irq(l) rt_read_lock(l)
#define read_unlock_irq(l) rt_read_unlock(l)
#define write_lock_irq(l) rt_write_lock(l)
#define write_unlock_irq(l) rt_write_unlock(l)
#define read_lock_irqsave(l, flags)                                              \
	do {                                                                     \
		static_assert(__same_type(flags, unsigned long),                 \
			      "interrupt flags are an unsigned long");            \
		(flags) = 0;                                                     \
		rt_read_lock(l);                                                 \
	} while (0)
#define read_unlock_irqrestore(l, flags)                                         \
	do {                                                                     \
		(void)(flags);                                                   \
		rt_read_unlock(l);                                               \
	} while (0)
#define write_lock_irqsave(l, flags)                                             \
	do {                                                                     \
		static_assert(__same_type(flags, unsigned long),                 \
			      "interrupt flags are an unsigned long");            \
		(flags) = 0;                                                     \
		rt_write_lock(l);                                                \
	} while (0)
#define write_unlock_irqrestore(l, flags)                                        \
	do {                                                                     \
		(void)(flags);                                                   \
		rt_write_unlock(l);                                              \
	} while (0)
#define read_lock_bh(l)                                                          \
	do {                                                                     \
		local_bh_disable();                                              \
		rt_read_lock(l);                                                 \
	} while (0)
#define read_unlock_bh(l)                                                        \
	do {                                                                     \
		rt_read_unlock(l);                                               \
		local_bh_enable();                                               \
	} while (0)
#define write_lock_bh(l)                                                         \
	do {                                                                     \
		local_bh_disable();                                              \
		rt_write_lock(l);                                                \
	} while (0)
#define write_unlock_bh(l)                                                       \
	do {                                                                     \
		rt_write_unlock(l);                                              \
		local_bh_enable();                                               \
	} while (0)

/* Scope guards: an early return cannot leak the lock. */
class read_guard {
	rwlock_t *lock_;

public:
	explicit read_guard(rwlock_t *lock) : lock_(lock) { rt_read_lock(lock_); }
	~read_guard() { rt_read_unlock(lock_); }
	read_guard(const read_guard &) = delete;
	read_guard &operator=(const read_guard &) = delete;
};

class write_guard {
	rwlock_t *lock_;

public:
	explicit write_guard(rwlock_t *lock) : lock_(lock) { rt_write_lock(lock_); }
	~write_guard() { rt_write_unlock(lock_); }
	write_guard(const write_guard &) = delete;
	write_guard &operator=(const write_guard &) = delete;
};

#endif
