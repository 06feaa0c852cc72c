/* The lock-debugging switch. */
#include <tarel/debug_locks.h>
#include <tarel/export.h>
#include <tarel/printk.h>

extern "C" {

int debug_locks = 1;
EXPORT_SYMBOL_GPL(debug_locks);

int debug_locks_silent;
EXPORT_SYMBOL_GPL(debug_locks_silent);

int debug_locks_off(void)
{
	if (debug_locks && __atomic_exchange_n(&debug_locks, 0, __ATOMIC_SEQ_CST)) {
		if (!debug_locks_silent) {
			/* Whatever follows must reach the console: the most
			 * verbose level (15), unless consoles are silenced. */
			if (console_printk[0])
				console_printk[0] = 15;
			return 1;
		}
	}
	return 0;
}
EXPORT_SYMBOL_GPL(debug_locks_off);

} /* extern "C" */
