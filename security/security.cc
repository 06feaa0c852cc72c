/* The security framework. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Security modules come with the security framework. */
extern "C" int security_init(void)
{
	return 0;
}
