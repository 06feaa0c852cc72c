/* Process creation. */

#include <tarel/sched.h>

/* A marker at the far end of a task's stack: an overflow that reaches it
 * is caught when the marker is found changed. */
extern "C" void set_task_stack_end_magic(struct task_struct *tsk)
{
	unsigned long *stackend = end_of_stack(tsk);

	*stackend = STACK_END_MAGIC;
}

#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/start_kernel.h>

/* Temporary: Process creation comes with processes. */
extern "C" void fork_init(void)
{
}

/* Temporary: Process creation comes with processes. */
extern "C" void proc_caches_init(void)
{
}

/* Task stacks come from the page allocator directly, so there is no cache
 * of them to set up. */
extern "C" void __init thread_stack_cache_init(void)
{
}
