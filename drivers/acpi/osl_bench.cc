/* Register access of the ACPI operating-system layer: a memory register
 * through the mapping cache (the lock-free path the interpreter takes for
 * every fixed register) and a port (the PM timer). */

#include <tarel/acpi.h>
#include <tarel/kbench.h>

/* The HPET's capabilities register: memory every pc machine has. */
static struct acpi_generic_address hpet_caps = { ACPI_ADR_SPACE_SYSTEM_MEMORY, 32, 0, 3, 0xfed00000 };

static int map_hpet_caps(struct kbench *b)
{
	return acpi_os_map_generic_address(&hpet_caps);
}

static void unmap_hpet_caps(struct kbench *b)
{
	acpi_os_unmap_generic_address(&hpet_caps);
}

static void read_cached_register(struct kbench *b)
{
	u64 v = 0;

	acpi_os_read_memory(hpet_caps.address, &v, 32);
	__asm__ __volatile__("" : : "r"(v) : "memory");
}
KBENCH(acpi_read_memory_cached, .op = read_cached_register, .iters = 1000, .setup = map_hpet_caps,
       .teardown = unmap_hpet_caps);

static void read_pm_timer(struct kbench *b)
{
	u32 v = 0;

	acpi_os_read_port(0x608, &v, 32);
	__asm__ __volatile__("" : : "r"(v) : "memory");
}
KBENCH(acpi_read_port_32, .op = read_pm_timer, .iters = 1000);
