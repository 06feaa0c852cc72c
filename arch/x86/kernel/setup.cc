/* Architecture set-up of the boot processor. */

#include <asm/setup.h>

extern "C" {
/* The kernel's copy of the zero page, filled by copy_bootdata. */
struct boot_params boot_params;
}

#include <linux/init.h>
#include <linux/start_kernel.h>
#include <linux/string.h>

/* The line handed back to start_kernel. */
static char __initdata command_line[COMMAND_LINE_SIZE];

/* Temporary: the architecture set-up (memory map, page tables, ACPI,
 * APICs) comes with the memory-map work.  Until then it identifies the
 * processor early, copies the command line and runs the early option
 * pass, which is all start-up needs of it so far. */
extern "C" void __init setup_arch(char **cmdline_p)
{
	early_cpu_init();
	strlcpy(command_line, boot_command_line, COMMAND_LINE_SIZE);
	*cmdline_p = command_line;
	parse_early_param();
}

#include <asm/stackprotector.h>
#include <linux/random.h>
#include <linux/sched.h>

static inline u64 rdtsc_value(void)
{
	unsigned int lo, hi;

	__asm__ __volatile__("rdtsc" : "=a"(lo), "=d"(hi));
	return ((u64)hi << 32) | lo;
}

/* The boot task's canary: random bits from a source that never sleeps,
 * mixed with the time-stamp counter (the counter alone would be
 * predictable); the lowest byte is 0 so that a string overrun cannot copy
 * the canary. */
extern "C" void boot_init_stack_canary(void)
{
	unsigned long canary;
	u64 tsc = rdtsc_value();

	get_random_bytes_arch(&canary, sizeof(canary));
	canary += tsc + (tsc << 32UL);
	canary &= ~0xffUL;
	current->stack_canary = canary;
	this_cpu_write(stack_canary, canary);
}
