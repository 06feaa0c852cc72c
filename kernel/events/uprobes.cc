/* User-space probes.
 *
 * Temporary: no probe can be placed in a user program yet, so nothing
 * sets the uprobe thread flag; the probe code replaces this. */
#include <asm/ptrace.h>

extern "C" void uprobe_notify_resume(struct pt_regs *regs)
{
}
