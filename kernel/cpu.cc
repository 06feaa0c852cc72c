/* The global processor masks.
 *
 * Only the boot processor (CPU 0) runs until the others are brought up,
 * so it starts out possible, present, online and active.  CPU hot-plug
 * and the SMP bring-up take over these masks when they land. */
#include <tarel/cpumask.h>

/* CPU 0 alone: bit 0 of the first word. */
#define BOOT_CPU_ONLY { { 1UL } }

extern "C" {
struct cpumask __cpu_possible_mask = BOOT_CPU_ONLY;
struct cpumask __cpu_online_mask = BOOT_CPU_ONLY;
struct cpumask __cpu_present_mask = BOOT_CPU_ONLY;
struct cpumask __cpu_active_mask = BOOT_CPU_ONLY;
}

#include <tarel/smp.h>
#include <tarel/start_kernel.h>

/* Marks the boot processor possible, present, online and active, so that
 * consoles may print from it. */
extern "C" void boot_cpu_init(void)
{
	int cpu = smp_processor_id();

	cpumask_set_cpu(cpu, &__cpu_online_mask);
	cpumask_set_cpu(cpu, &__cpu_active_mask);
	cpumask_set_cpu(cpu, &__cpu_present_mask);
	cpumask_set_cpu(cpu, &__cpu_possible_mask);
}

#include <tarel/cpu.h>

extern "C" void set_cpu_possible(unsigned int cpu, bool possible)
{
	if (possible)
		cpumask_set_cpu(cpu, &__cpu_possible_mask);
	else
		cpumask_clear_cpu(cpu, &__cpu_possible_mask);
}

extern "C" void set_cpu_present(unsigned int cpu, bool present)
{
	if (present)
		cpumask_set_cpu(cpu, &__cpu_present_mask);
	else
		cpumask_clear_cpu(cpu, &__cpu_present_mask);
}

extern "C" void set_cpu_online(unsigned int cpu, bool online)
{
	if (online)
		cpumask_set_cpu(cpu, &__cpu_online_mask);
	else
		cpumask_clear_cpu(cpu, &__cpu_online_mask);
}

extern "C" void set_cpu_active(unsigned int cpu, bool active)
{
	if (active)
		cpumask_set_cpu(cpu, &__cpu_active_mask);
	else
		cpumask_clear_cpu(cpu, &__cpu_active_mask);
}

extern "C" void init_cpu_present(const struct cpumask *src)
{
	cpumask_copy(&__cpu_present_mask, src);
}

extern "C" void init_cpu_possible(const struct cpumask *src)
{
	cpumask_copy(&__cpu_possible_mask, src);
}

extern "C" void init_cpu_online(const struct cpumask *src)
{
	cpumask_copy(&__cpu_online_mask, src);
}
