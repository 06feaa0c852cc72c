/* Stack dumps: a one-line identification of the processor and task, then
 * the call trace of the current task, serialised across processors so
 * that traces do not interleave. */
#include <asm/kdebug.h>
#include <generated/compile.h>
#include <tarel/atomic.h>
#include <tarel/irqflags.h>
#include <tarel/panic.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/sprintf.h>
#include <tarel/stdarg.h>

extern "C" {
/* The machine's description, printed with every dump; set once during
 * start-up from the firmware's identification. */
char dump_stack_arch_desc_str[128];
}

/* The processor that is dumping, or -1. */
static atomic_t dump_lock = ATOMIC_INIT(-1);

/* The version string up to its first blank: "#1". */
static int version_head_len(const char *v)
{
	int n = 0;

	while (v[n] && v[n] != ' ')
		n++;
	return n;
}

extern "C" void dump_stack_set_arch_desc(const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	vsnprintf(dump_stack_arch_desc_str, sizeof(dump_stack_arch_desc_str), fmt, args);
	va_end(args);
}

extern "C" void dump_stack_print_info(const char *log_lvl)
{
	/* No crash kernel can be loaded yet, so "Kdump: loaded " never
	 * shows; the build suffix of a distribution package is empty. */
	printk("%sCPU: %d PID: %d Comm: %.20s %s%s %s %.*s%s\n", log_lvl, raw_smp_processor_id(),
	       current->pid, current->comm, "", print_tainted(), TAREL_RELEASE,
	       version_head_len(TAREL_VERSION), TAREL_VERSION, "");

	if (dump_stack_arch_desc_str[0] != '\0')
		printk("%sHardware name: %s\n", log_lvl, dump_stack_arch_desc_str);
}

extern "C" void show_regs_print_info(const char *log_lvl)
{
	dump_stack_print_info(log_lvl);
}

static void __dump_stack(void)
{
	dump_stack_print_info(KERN_DEFAULT);
	show_stack(nullptr, nullptr);
}

/* One processor dumps at a time; a dump nested on the same processor (an
 * NMI that interrupted a dump) goes ahead and leaves the lock to the outer
 * call. */
extern "C" void dump_stack(void)
{
	unsigned long flags;
	int was_locked, old, cpu;

retry:
	local_irq_save(flags);
	cpu = raw_smp_processor_id();
	old = atomic_cmpxchg(&dump_lock, -1, cpu);
	if (old == -1) {
		was_locked = 0;
	} else if (old == cpu) {
		was_locked = 1;
	} else {
		local_irq_restore(flags);
		/* Wait for the lock to read free before trying again, so the
		 * exchange does not bounce the line between processors. */
		do {
			cpu_relax();
		} while (atomic_read(&dump_lock) != -1);
		goto retry;
	}

	__dump_stack();

	if (!was_locked)
		atomic_set(&dump_lock, -1);
	local_irq_restore(flags);
}
