/* CPU hot-plug state machine. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The boot processor's hot-plug state comes with CPU hot-plug. */
extern "C" void boot_cpu_hotplug_init(void)
{
}
