/* Delay accounting. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Delay accounting comes with accounting. */
extern "C" void delayacct_init(void)
{
}
