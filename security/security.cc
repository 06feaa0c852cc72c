/* The security framework. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Security modules come with the security framework. */
extern "C" int security_init(void)
{
	return 0;
}
