/* NMI back-traces: a chosen set of processors prints its registers and
 * stacks from their NMI handlers, and the requester waits for them.
 *
 * One request at a time (backtrace_flag); each processor clears its own
 * bit of backtrace_mask when it has printed. */
#include <asm/bitops.h>
#include <asm/kdebug.h>
#include <asm/ptrace.h>
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/nmi.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/smp.h>

static struct cpumask backtrace_mask;
static unsigned long backtrace_flag;

extern "C" bool nmi_cpu_backtrace(struct pt_regs *regs)
{
	int cpu = smp_processor_id();

	if (!cpumask_test_cpu(cpu, &backtrace_mask))
		return false;

	/* A trace of the idle loop says nothing. */
	if (regs && cpu_in_idle(regs->ip)) {
		pr_warn("NMI backtrace for cpu %d skipped: idling at %pS\n", cpu, (void *)regs->ip);
	} else {
		pr_warn("NMI backtrace for cpu %d\n", cpu);
		if (regs)
			show_regs(regs);
		else
			dump_stack();
	}
	cpumask_clear_cpu(cpu, &backtrace_mask);
	return true;
}

extern "C" void nmi_trigger_cpumask_backtrace(const struct cpumask *mask, bool exclude_self,
					      void (*raise)(struct cpumask *mask))
{
	int this_cpu = get_cpu();

	/* Another request is running: its output would interleave. */
	if (test_and_set_bit(0, &backtrace_flag)) {
		put_cpu();
		return;
	}

	cpumask_copy(&backtrace_mask, mask);
	if (exclude_self)
		cpumask_clear_cpu(this_cpu, &backtrace_mask);

	/* This processor prints its own directly. */
	if (cpumask_test_cpu(this_cpu, &backtrace_mask))
		nmi_cpu_backtrace(nullptr);

	if (!cpumask_empty(&backtrace_mask)) {
		pr_info("Sending NMI from CPU %d to CPUs %*pbl:\n", this_cpu, nr_cpumask_bits,
			cpumask_bits(&backtrace_mask));
		raise(&backtrace_mask);
	}

	/* A processor that never answers holds the requester 10 seconds. */
	for (int i = 0; i < 10 * 1000; i++) {
		if (cpumask_empty(&backtrace_mask))
			break;
		mdelay(1);
		touch_softlockup_watchdog();
	}

	printk_safe_flush();
	clear_bit_unlock(0, &backtrace_flag);
	put_cpu();
}
