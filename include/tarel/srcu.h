/* Sleepable RCU: read sections that may sleep, each domain (srcu_struct)
 * with its own grace periods, so that a slow reader delays only the
 * writers of its own domain.
 *
 * Temporary minimal form: until SRCU lands with RCU, a domain counts its
 * readers and a grace period waits until none is left; at start-up, with
 * one processor and one task, no reader is ever waited for.  The real
 * SRCU replaces this structure; callers do not change. */
#ifndef _TAREL_SRCU_H
#define _TAREL_SRCU_H

#include <tarel/compiler.h>
#include <tarel/spinlock.h>

struct srcu_struct {
	int readers;
};

#define __SRCU_STRUCT_INIT(name) { 0 }
#define DEFINE_SRCU(name) struct srcu_struct name = __SRCU_STRUCT_INIT(name)
#define DEFINE_STATIC_SRCU(name) static struct srcu_struct name = __SRCU_STRUCT_INIT(name)

static inline int init_srcu_struct(struct srcu_struct *ssp)
{
	__atomic_store_n(&ssp->readers, 0, __ATOMIC_RELEASE);
	return 0;
}

/* Returns the index that srcu_read_unlock needs. */
static inline int srcu_read_lock(struct srcu_struct *ssp)
{
	__atomic_fetch_add(&ssp->readers, 1, __ATOMIC_ACQUIRE);
	return 0;
}

static inline void srcu_read_unlock(struct srcu_struct *ssp, int idx)
{
	__atomic_fetch_sub(&ssp->readers, 1, __ATOMIC_RELEASE);
}

/* Waits until every reader that started before has left.  Sleeps. */
static inline void synchronize_srcu(struct srcu_struct *ssp)
{
	while (__atomic_load_n(&ssp->readers, __ATOMIC_ACQUIRE))
		cpu_relax();
}

#define srcu_dereference(p, ssp) READ_ONCE(p)

#endif
