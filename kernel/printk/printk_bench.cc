/* The kernel log: a 40-character line at KERN_DEBUG, below the default
 * console level (7), so only storing it in the log is measured. */

#include <tarel/kbench.h>
#include <tarel/printk.h>

static void printk_debug_40(struct kbench *b)
{
	printk(KERN_DEBUG "a line of forty characters for the log..\n");
}
KBENCH(printk_debug_40, .op = printk_debug_40, .iters = 1000);
