/* Sequence locks: a sequence count whose writers serialise on a lock.
 *
 * In this real-time configuration the writers' lock is a sleeping
 * spinlock_t, and the writer keeps preemption off only between the two
 * count bumps, so a lock-free reader never spins on a preempted writer.
 * A reader that finds the count odd waits by taking and releasing the
 * lock (it sleeps with priority inheritance instead of spinning).  The
 * locking reader (read_seqlock_excl) takes the lock without bumping the
 * count, so lock-free readers still go on. */
#ifndef _TAREL_SEQLOCK_RT_H
#define _TAREL_SEQLOCK_RT_H

#include <tarel/preempt.h>
#include <tarel/seqlock.h>
#include <tarel/spinlock.h>

typedef struct {
	seqcount_t seqcount;
	spinlock_t lock;
} seqlock_t;

#define __SEQLOCK_UNLOCKED(name) { SEQCNT_ZERO(name.seqcount), __SPIN_LOCK_INITIALIZER(name.lock) }
#define DEFINE_SEQLOCK(name) seqlock_t name = __SEQLOCK_UNLOCKED(name)

static inline void seqlock_init(seqlock_t *sl)
{
	seqcount_init(&sl->seqcount);
	spin_lock_init(&sl->lock);
}

/* The even count to validate against; sleeps on the lock while a writer
 * is inside. */
static inline unsigned int read_seqbegin(seqlock_t *sl)
{
	for (;;) {
		unsigned int seq = READ_ONCE(sl->seqcount.sequence);

		if (!(seq & 1)) {
			smp_rmb();
			return seq;
		}
		spin_lock(&sl->lock);
		spin_unlock(&sl->lock);
	}
}

static inline bool read_seqretry(const seqlock_t *sl, unsigned int start)
{
	return read_seqcount_retry(&sl->seqcount, start);
}

static inline void write_seqlock(seqlock_t *sl)
{
	spin_lock(&sl->lock);
	preempt_disable();
	raw_write_seqcount_begin(&sl->seqcount);
	preempt_enable();
}

static inline void write_sequnlock(seqlock_t *sl)
{
	preempt_disable();
	raw_write_seqcount_end(&sl->seqcount);
	preempt_enable();
	spin_unlock(&sl->lock);
}

/* Readers that must not be retried: exclude writers, leave the count. */
static inline void read_seqlock_excl(seqlock_t *sl)
{
	spin_lock(&sl->lock);
}

static inline void read_sequnlock_excl(seqlock_t *sl)
{
	spin_unlock(&sl->lock);
}

/* A lock-free pass first (*seq even), then, when called again with an odd
 * *seq, a locked one. */
static inline void read_seqbegin_or_lock(seqlock_t *sl, unsigned int *seq)
{
	if (!(*seq & 1))
		*seq = read_seqbegin(sl);
	else
		read_seqlock_excl(sl);
}

static inline bool need_seqretry(seqlock_t *sl, unsigned int seq)
{
	return !(seq & 1) && read_seqretry(sl, seq);
}

static inline void done_seqretry(seqlock_t *sl, unsigned int seq)
{
	if (seq & 1)
		read_sequnlock_excl(sl);
}

#endif
