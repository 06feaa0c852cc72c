/* UTS namespaces. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: UTS namespaces come with processes. */
extern "C" void uts_ns_init(void)
{
}
