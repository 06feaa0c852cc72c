/* The root file system mount. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: The root mount comes with the file systems. */
extern "C" void prepare_namespace(void)
{
}
