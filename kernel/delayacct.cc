/* Delay accounting. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Delay accounting comes with accounting. */
extern "C" void delayacct_init(void)
{
}
