/* Host stand-ins for what the firmware-table code (ACPI, DMI) reaches
 * outside itself: device randomness, the stack-dump description, the
 * start-up allocation area, device mappings, and the per-CPU APIC and ACPI
 * id arrays.  A test that needs a fake physical memory brings its own
 * mappers; these only make the code link.  Weak: a test's own versions
 * win. */
#include <asm/percpu_early.h>
#include <tarel/compiler.h>
#include <tarel/threads.h>
#include <tarel/types.h>

extern "C" {
void *calloc(size_t n, size_t size);

__weak void add_device_randomness(const void *buf, unsigned int size)
{
}

__weak void dump_stack_set_arch_desc(const char *fmt, ...)
{
}

/* Zeroed memory that lives as long as the process, as the area does. */
__weak void *extend_brk(size_t size, size_t align)
{
	return calloc(1, size ? size : 1);
}

__weak void *ioremap_cache(unsigned long long phys_addr, unsigned long size)
{
	return nullptr;
}

__weak void *ioremap_nocache(unsigned long long phys_addr, unsigned long size)
{
	return nullptr;
}

__weak void iounmap(volatile void *addr)
{
}

/* The late part of the timer start-up, which init/main.cc runs. */
void (*late_time_init)(void);

__weak void *memremap(unsigned long long offset, size_t size, unsigned long flags)
{
	return nullptr;
}

__weak void memunmap(void *addr)
{
}

__weak void numa_set_node(int cpu, int node)
{
}

__weak void set_apicid_to_node(int apicid, s16 node)
{
}

/* Early per-CPU arrays of the processor ids, as during start-up. */
static u16 bios_apicid_map[NR_CPUS];
static u32 acpiid_map[NR_CPUS];
__weak u16 x86_bios_cpu_apicid;
__weak u16 *x86_bios_cpu_apicid_early_ptr = bios_apicid_map;
__weak u32 x86_cpu_to_acpiid;
__weak u32 *x86_cpu_to_acpiid_early_ptr = acpiid_map;
}
