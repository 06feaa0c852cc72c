/* The root file system mount. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The root mount comes with the file systems. */
extern "C" void prepare_namespace(void)
{
}
