/* Completions: one-shot events that tasks wait for. */
#ifndef _TAREL_COMPLETION_H
#define _TAREL_COMPLETION_H

struct completion {
	unsigned int done;
};

#define COMPLETION_INITIALIZER(work) { 0 }
#define DECLARE_COMPLETION(work) struct completion work = COMPLETION_INITIALIZER(work)

extern "C" {
void complete(struct completion *x);
void complete_all(struct completion *x);
void wait_for_completion(struct completion *x);
}

#endif
