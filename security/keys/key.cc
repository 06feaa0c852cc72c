/* Key management. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Keys come with the security framework. */
extern "C" void key_init(void)
{
}
