/* Delivering signals on the way back to user mode.
 *
 * Temporary: signals cannot be sent to a user task yet; the signal code
 * replaces this with the delivery of pending signals and the signal
 * frames. */
#include <asm/ptrace.h>

extern "C" void do_signal(struct pt_regs *regs)
{
}
