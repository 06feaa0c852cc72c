/* Lockup detectors. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Lockup detectors come with their subsystem. */
extern "C" void lockup_detector_init(void)
{
}
