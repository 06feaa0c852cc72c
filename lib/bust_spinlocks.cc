/* The oops-in-progress counter, raised while an oops, panic or BUG is
 * being reported: console code then avoids waiting for locks.  The
 * bracketing bust_spinlocks() comes with the oops reporting. */
#include <linux/printk.h>

extern "C" {
int oops_in_progress;
}
