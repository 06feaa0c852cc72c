/* UTS namespaces. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: UTS namespaces come with processes. */
extern "C" void uts_ns_init(void)
{
}
