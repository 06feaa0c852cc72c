/* Job control of terminals.
 *
 * Temporary: terminals come with the TTY layer; until then no process
 * group has a controlling terminal to detach. */
#include <tarel/tty.h>

extern "C" void proc_clear_tty(struct task_struct *p)
{
}
