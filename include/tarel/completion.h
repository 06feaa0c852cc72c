/* Completions: counted one-shot events that tasks wait for.
 *
 * done counts signals not yet consumed; complete_all makes it all ones,
 * which lets every present and future waiter through until the owner
 * initialises the completion again.  Built on a simple wait queue, so
 * complete and complete_all may be called from any context; the waits may
 * sleep and must not be called from atomic context. */
#ifndef _TAREL_COMPLETION_H
#define _TAREL_COMPLETION_H

#include <tarel/swait.h>

struct completion {
	unsigned int done;
	struct swait_queue_head wait;
};

#define COMPLETION_INITIALIZER(work) { 0, __SWAIT_QUEUE_HEAD_INITIALIZER((work).wait) }
#define COMPLETION_INITIALIZER_ONSTACK(work) (*({ init_completion(&work); &work; }))
#define DECLARE_COMPLETION(work) struct completion work = COMPLETION_INITIALIZER(work)
#define DECLARE_COMPLETION_ONSTACK(work) DECLARE_COMPLETION(work)

extern "C" {
void complete(struct completion *x);
void complete_all(struct completion *x);
/* False while done is 0. */
bool completion_done(struct completion *x);
/* Consumes a signal without sleeping: false when there is none. */
bool try_wait_for_completion(struct completion *x);

void wait_for_completion(struct completion *x);
void wait_for_completion_io(struct completion *x);
/* 0 or -ERESTARTSYS. */
[[nodiscard]] int wait_for_completion_interruptible(struct completion *x);
[[nodiscard]] int wait_for_completion_killable(struct completion *x);
/* 0 on time-out, else the ticks left (at least 1). */
unsigned long wait_for_completion_timeout(struct completion *x, unsigned long timeout);
unsigned long wait_for_completion_io_timeout(struct completion *x, unsigned long timeout);
/* -ERESTARTSYS on a signal, 0 on time-out, else the ticks left. */
long wait_for_completion_interruptible_timeout(struct completion *x, unsigned long timeout);
long wait_for_completion_killable_timeout(struct completion *x, unsigned long timeout);
}

static inline void init_completion(struct completion *x)
{
	x->done = 0;
	init_swait_queue_head(&x->wait);
}

static inline void reinit_completion(struct completion *x)
{
	x->done = 0;
}

#endif
