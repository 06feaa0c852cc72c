/* Host stand-in for the lock-debugging switch, for units that turn it off
 * (the taint code).  Weak, so the real one wins when it is linked. */
#include <tarel/compiler.h>

extern "C" {
__weak int debug_locks = 1;
__weak int debug_locks_silent;
/* For the preemption-count checks, which stay quiet during an oops;
 * weak, so the real counter (lib/bust_spinlocks.cc) wins where a test
 * links it. */
__weak int oops_in_progress;

__weak int debug_locks_off(void)
{
	if (debug_locks && __atomic_exchange_n(&debug_locks, 0, __ATOMIC_SEQ_CST))
		return !debug_locks_silent;
	return 0;
}
}
