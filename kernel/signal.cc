/* Signals. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Signals come with processes. */
extern "C" void signals_init(void)
{
}
