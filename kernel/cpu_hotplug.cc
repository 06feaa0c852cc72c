/* CPU hot-plug state machine. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The boot processor's hot-plug state comes with CPU hot-plug. */
extern "C" void boot_cpu_hotplug_init(void)
{
}

/* Temporary: the bring-up hand-shake of a processor's idle task comes
 * with CPU hot-plug. */
extern "C" void cpuhp_online_idle(int state)
{
}

/* Temporary: the take-down report of a processor's idle task comes with
 * CPU hot-plug; no processor goes off line yet. */
extern "C" void cpuhp_report_idle_dead(void)
{
}

#include <tarel/cpu.h>

/* Temporary: no processor comes or goes before CPU hot-plug lands, so the
 * reader side of the hot-plug lock has nothing to hold off; the hot-plug
 * lock replaces these. */
extern "C" void cpus_read_lock(void)
{
}

extern "C" void cpus_read_unlock(void)
{
}
