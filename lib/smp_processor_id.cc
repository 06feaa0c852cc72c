/* The check behind the current processor number and the per-CPU
 * operations used where the task could migrate: a preemptible caller may
 * be moved to another processor right after asking, so its answer could
 * be stale.  Such callers are reported (rate-limited) and go on. */
#include <tarel/export.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/start_kernel.h>

extern "C" {

void dump_stack(void);

/* The current processor, after complaining when the caller could
 * migrate.  Nothing to say when preemption or interrupts are off, when the
 * task cannot migrate (migration disabled, or bound to one processor), or
 * before scheduling starts. */
notrace unsigned int check_preemption_disabled(const char *what1, const char *what2)
{
	int this_cpu = raw_smp_processor_id();

	if (likely(preempt_count()))
		goto out;
	if (irqs_disabled())
		goto out;
	if (current->migrate_disable)
		goto out;
	if (current->nr_cpus_allowed == 1)
		goto out;
	if (system_state == SYSTEM_BOOTING)
		goto out;

	/* The report itself asks for the processor: no recursion. */
	preempt_disable_notrace();

	if (!printk_ratelimit())
		goto out_enable;

	printk(KERN_ERR "BUG: using %s%s() in preemptible [%08x] code: %s/%d\n", what1, what2,
	       preempt_count() - 1, current->comm, current->pid);
	printk("caller is %pS\n", __builtin_return_address(0));
	dump_stack();

out_enable:
	preempt_enable_no_resched();
out:
	return this_cpu;
}

notrace unsigned int debug_smp_processor_id(void)
{
	return check_preemption_disabled("smp_processor_id", "");
}
EXPORT_SYMBOL(debug_smp_processor_id);

notrace void __this_cpu_preempt_check(const char *op)
{
	check_preemption_disabled("__this_cpu_", op);
}
EXPORT_SYMBOL(__this_cpu_preempt_check);

} /* extern "C" */
