/* Key management. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Keys come with the security framework. */
extern "C" void key_init(void)
{
}
