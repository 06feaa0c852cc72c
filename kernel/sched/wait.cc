/* Waking the sleepers of a wait queue.
 *
 * Nothing can sleep before the scheduler exists, so no queue has an entry
 * yet and there is nobody to wake; the scheduler replaces this with the
 * walk over the queue's entries. */
#include <tarel/wait.h>

extern "C" void __wake_up(struct wait_queue_head *wq_head, unsigned int mode, int nr_exclusive,
			  void *key)
{
}
