/* CPU hot-plug state machine. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: The boot processor's hot-plug state comes with CPU hot-plug. */
extern "C" void boot_cpu_hotplug_init(void)
{
}
