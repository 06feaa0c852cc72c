/* Completions.
 *
 * Temporary: until the scheduler can put a task to sleep, only the boot
 * task runs, so a wait on an event that has not happened could never end:
 * it is a kernel bug.  The scheduler replaces this with sleeping waits. */

#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/kernel.h>

#define UINT_MAX_DONE (~0U)

extern "C" void complete(struct completion *x)
{
	if (x->done != UINT_MAX_DONE)
		x->done++;
}

extern "C" void complete_all(struct completion *x)
{
	x->done = UINT_MAX_DONE;
}

extern "C" void wait_for_completion(struct completion *x)
{
	BUG_ON(!x->done);
	if (x->done != UINT_MAX_DONE)
		x->done--;
}
