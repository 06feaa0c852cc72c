/* The tracing core. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The early trace buffer comes with tracing. */
extern "C" void early_trace_init(void)
{
}

/* Temporary: Tracing comes with its subsystem. */
extern "C" void trace_init(void)
{
}

/* Temporary: the trace buffer comes with tracing; until then there is
 * nothing to stop or dump. */
extern "C" void tracing_off(void)
{
}

extern "C" void ftrace_dump(int oops_dump_mode)
{
}
