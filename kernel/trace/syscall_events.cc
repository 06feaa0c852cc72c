/* The system-call trace events.
 *
 * Temporary: the trace events come with tracing; nothing sets the
 * system-call trace-point flag until then. */

struct pt_regs;

extern "C" void trace_sys_enter(struct pt_regs *regs, long id)
{
}

extern "C" void trace_sys_exit(struct pt_regs *regs, long ret)
{
}
