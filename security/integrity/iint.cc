/* Integrity key rings. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Integrity key rings come with the security framework. */
extern "C" void integrity_load_keys(void)
{
}
