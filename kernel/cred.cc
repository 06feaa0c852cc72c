/* Credentials. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Credentials come with processes. */
extern "C" void cred_init(void)
{
}
