/* The oops-in-progress counter, raised while an oops, panic or BUG is
 * being reported: console code then avoids waiting for locks.
 * bust_spinlocks brackets such a report. */
#include <tarel/console.h>
#include <tarel/printk.h>

extern "C" {
int oops_in_progress;

void bust_spinlocks(int yes)
{
	if (yes) {
		++oops_in_progress;
	} else {
		/* The virtual terminals unblank here once they exist. */
		console_unblank();
		if (--oops_in_progress == 0)
			wake_up_klogd();
	}
}
}
