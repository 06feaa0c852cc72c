/* Function tracing. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Function tracing comes with tracing. */
extern "C" void ftrace_init(void)
{
}

/* Temporary: Function tracing comes with tracing. */
extern "C" void ftrace_free_init_mem(void)
{
}
