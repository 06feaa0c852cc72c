/* The start-up sequence of the boot processor. */

#include <asm/setup.h>
#include <linux/console.h>
#include <linux/init.h>
#include <linux/irqflags.h>
#include <linux/kernel.h>
#include <linux/ktest.h>
#include <linux/printk.h>
#include <linux/sched.h>
#include <linux/start_kernel.h>
#include <asm/io.h>
#include <asm/special_insns.h>

extern "C" {
/* The raw command line from the boot loader. */
char __initdata boot_command_line[COMMAND_LINE_SIZE];

enum system_states system_state __read_mostly = SYSTEM_BOOTING;

/* True from the first instruction of start_kernel until interrupts are
 * first enabled. */
bool early_boot_irqs_disabled __read_mostly;
}

#ifdef CONFIG_KTEST
/* The test image reports its verdict through QEMU's debug-exit port: 0 for
 * success, 1 for failure (QEMU exits with status 1 or 3). */
#define KTEST_EXIT_PORT 0xf4

static __noreturn void ktest_finish(int failed)
{
	outb(failed ? 1 : 0, KTEST_EXIT_PORT);
	for (;;)
		halt();
}
#endif

extern "C" __visible __noreturn void __init start_kernel(void)
{
	set_task_stack_end_magic(&init_task);
	cgroup_init_early();

	local_irq_disable();
	early_boot_irqs_disabled = true;

	/* Mark the boot processor online, so that consoles may print. */
	boot_cpu_init();
	pr_notice("%s", tarel_banner);

	/* Temporary end of the sequence: the architecture set-up, memory,
	 * scheduler and the rest are not built yet.  The early option pass
	 * runs here until setup_arch exists and runs it itself. */
	parse_early_param();

	/* The boot processor's SMP preparation (through the SMP operation
	 * table once it exists). */
	native_smp_prepare_boot_cpu();

	pr_notice("Kernel command line: %s\n", boot_command_line);

	sort_main_extable();
	trap_init();

	/* Print everything logged so far. */
	console_lock();
	console_unlock();

#ifdef CONFIG_KTEST
	ktest_finish(ktest_run_all());
#else
	pr_notice("Start-up stops here: the rest of the system is not built yet.\n");
	console_lock();
	console_unlock();
	for (;;)
		halt();
#endif
}
