/* Completions: one-shot events that tasks wait for. */
#ifndef _TAREL_COMPLETION_H
#define _TAREL_COMPLETION_H

struct completion {
	unsigned int done;
};

#define COMPLETION_INITIALIZER(work) { 0 }
#define COMPLETION_INITIALIZER_ONSTACK(work) { 0 }
#define DECLARE_COMPLETION(work) struct completion work = COMPLETION_INITIALIZER(work)
#define DECLARE_COMPLETION_ONSTACK(work) struct completion work = COMPLETION_INITIALIZER_ONSTACK(work)

static inline void init_completion(struct completion *x)
{
	x->done = 0;
}

static inline void reinit_completion(struct completion *x)
{
	x->done = 0;
}

extern "C" {
void complete(struct completion *x);
void complete_all(struct completion *x);
/* Waits for the event.  May sleep. */
void wait_for_completion(struct completion *x);
/* The same, ended early (-ERESTARTSYS) by a fatal signal. */
int wait_for_completion_killable(struct completion *x);
}

#endif
