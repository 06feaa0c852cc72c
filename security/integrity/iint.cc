/* Integrity key rings. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Integrity key rings come with the security framework. */
extern "C" void integrity_load_keys(void)
{
}
