/* Process identifiers. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Process identifiers come with processes. */
extern "C" void pid_idr_init(void)
{
}
