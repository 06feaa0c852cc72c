/* Host stand-ins for the trap code's exception-table handlers, which the
 * entries of the fault-tolerant copies refer to.  A test process has no
 * trap path that calls them: a test that raises faults resumes at the
 * fix-ups itself.  Weak, so the real handlers win where they are linked. */
#include <tarel/compiler.h>

struct exception_table_entry;
struct pt_regs;

extern "C" __weak bool ex_handler_default(const struct exception_table_entry *e,
					  struct pt_regs *regs, int trapnr)
{
	return false;
}

extern "C" __weak bool ex_handler_fault(const struct exception_table_entry *e,
					struct pt_regs *regs, int trapnr)
{
	return false;
}
