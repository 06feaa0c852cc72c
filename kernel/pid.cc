/* Process identifiers. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Process identifiers come with processes. */
extern "C" void pid_idr_init(void)
{
}
