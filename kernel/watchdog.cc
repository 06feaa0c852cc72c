/* Lockup detectors. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Lockup detectors come with their subsystem. */
extern "C" void lockup_detector_init(void)
{
}
