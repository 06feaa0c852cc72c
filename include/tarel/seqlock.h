/* Sequence counts and the two-copy latch.
 *
 * A sequence count lets readers take a consistent snapshot of data that a
 * writer changes without blocking the writer: the writer makes the count
 * odd before its changes and even again after them; a reader samples the
 * count (waiting while it is odd), reads, and retries when the count moved.
 * Writers must be serialised among themselves by a lock of their own and
 * must not be preempted inside the write section (a reader spinning on an
 * odd count would otherwise wait for a task that does not run).
 *
 * The latch form never makes a reader wait: the data exists in two copies,
 * the writer bumps the count before updating each copy, and a reader uses
 * copy (count & 1), which is never the one being written.  It is safe from
 * NMI context and from inside the writer's own interrupted section. */
#ifndef _TAREL_SEQLOCK_H
#define _TAREL_SEQLOCK_H

#include <asm/barrier.h>
#include <tarel/compiler.h>
#include <tarel/types.h>

typedef struct seqcount {
	unsigned int sequence;
} seqcount_t;

#define SEQCNT_ZERO(name) { 0 }

static inline void seqcount_init(seqcount_t *s)
{
	s->sequence = 0;
}

/* The count once it is even, without a barrier. */
static __always_inline unsigned int __read_seqcount_begin(const seqcount_t *s)
{
	unsigned int ret;

	while ((ret = READ_ONCE(s->sequence)) & 1)
		__builtin_ia32_pause();
	return ret;
}

static __always_inline unsigned int raw_read_seqcount_begin(const seqcount_t *s)
{
	unsigned int ret = __read_seqcount_begin(s);

	smp_rmb();
	return ret;
}

static __always_inline unsigned int read_seqcount_begin(const seqcount_t *s)
{
	return raw_read_seqcount_begin(s);
}

/* The count as it is, odd or not: the latch readers' entry. */
static __always_inline unsigned int raw_read_seqcount(const seqcount_t *s)
{
	unsigned int ret = READ_ONCE(s->sequence);

	smp_rmb();
	return ret;
}

static __always_inline unsigned int raw_read_seqcount_latch(const seqcount_t *s)
{
	return READ_ONCE(s->sequence);
}

/* True when the data read since start may be torn: read again. */
static __always_inline bool read_seqcount_retry(const seqcount_t *s, unsigned int start)
{
	smp_rmb();
	return READ_ONCE(s->sequence) != start;
}

static __always_inline void raw_write_seqcount_begin(seqcount_t *s)
{
	WRITE_ONCE(s->sequence, s->sequence + 1);
	smp_wmb();
}

static __always_inline void raw_write_seqcount_end(seqcount_t *s)
{
	smp_wmb();
	WRITE_ONCE(s->sequence, s->sequence + 1);
}

static __always_inline void write_seqcount_begin(seqcount_t *s)
{
	raw_write_seqcount_begin(s);
}

static __always_inline void write_seqcount_end(seqcount_t *s)
{
	raw_write_seqcount_end(s);
}

/* Switches the latch readers to the other copy. */
static __always_inline void raw_write_seqcount_latch(seqcount_t *s)
{
	smp_wmb();
	WRITE_ONCE(s->sequence, s->sequence + 1);
	smp_wmb();
}

#endif
