/* Credentials. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Credentials come with processes. */
extern "C" void cred_init(void)
{
}
