/* Cross-CPU function calls, the boot options that limit the processors,
 * and the boot step that brings the others up.
 *
 * Every processor has a lock-free queue of call records.  Any processor
 * may push onto it; only the owner drains it, from its call-function
 * interrupt, by taking the whole list at once.  Only the push that finds
 * the queue empty sends an interrupt: a non-empty queue has one in
 * flight.  A record belongs to its sender while CSD_FLAG_LOCK is clear
 * and to the target from the push until the target clears the bit; a
 * sender reuses its own per-CPU records only after that, which the lock
 * spin guarantees.  Senders run with preemption off, so their per-CPU
 * records stay theirs.  The drain runs with interrupts off: the called
 * functions must not sleep. */
#include <asm/hypervisor.h>
#include <asm/smp.h>
#include <asm/topology.h>
#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/irq_work.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/llist.h>
#include <tarel/nodemask.h>
#include <tarel/percpu.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/panic.h>
#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/smp.h>
#include <tarel/smpboot.h>
#include <tarel/spinlock.h>
#include <tarel/start_kernel.h>
#include <tarel/workqueue.h>

extern "C" {
/* One more than the highest possible CPU number.  Every CPU number counts
 * as valid until start-up (setup_nr_cpu_ids) narrows it to the possible
 * mask. */
unsigned int nr_cpu_ids = NR_CPUS;

/* The "maxcpus=" limit on the processors brought up. */
unsigned int setup_max_cpus = NR_CPUS;
}

struct call_function_data {
	call_single_data_t *csd;
	cpumask_var_t cpumask;
	cpumask_var_t cpumask_ipi;
};

static DEFINE_PER_CPU(struct call_function_data, cfd_data);
static DEFINE_PER_CPU(struct llist_head, call_single_queue);
static DEFINE_PER_CPU(call_single_data_t, csd_data);

/*
 * Records.
 */

static void csd_lock_wait(call_single_data_t *csd)
{
	while (__atomic_load_n(&csd->flags, __ATOMIC_ACQUIRE) & CSD_FLAG_LOCK)
		cpu_relax();
}

static void csd_lock(call_single_data_t *csd)
{
	csd_lock_wait(csd);
	csd->flags |= CSD_FLAG_LOCK;
	/* The record's other fields are written after the lock bit is seen
	 * set by a target that may still be reading the old ones. */
	smp_wmb();
}

static void csd_unlock(call_single_data_t *csd)
{
	WARN_ON(!(csd->flags & CSD_FLAG_LOCK));
	__atomic_store_n(&csd->flags, 0U, __ATOMIC_RELEASE);
}

/* Runs func on cpu through csd, which the caller locked; 0 or -ENXIO. */
static int generic_exec_single(int cpu, call_single_data_t *csd, smp_call_func_t func, void *info)
{
	if (cpu == smp_processor_id()) {
		unsigned long flags;

		/* The caller is here, so releasing first is safe even for a
		 * waiting one. */
		csd_unlock(csd);
		local_irq_save(flags);
		func(info);
		local_irq_restore(flags);
		return 0;
	}

	if ((unsigned int)cpu >= nr_cpu_ids || !cpu_online((unsigned int)cpu)) {
		csd_unlock(csd);
		return -ENXIO;
	}

	csd->func = func;
	csd->info = info;
	if (llist_add(&csd->llist, &per_cpu(call_single_queue, cpu)))
		smp_ops.send_call_func_single_ipi(cpu);
	return 0;
}

/* Waiting for a call with interrupts off can deadlock against a processor
 * that waits for this one. */
static void warn_irqs_disabled_call(bool early_boot_ok)
{
	int this_cpu = smp_processor_id();

	WARN_ON_ONCE(cpu_online((unsigned int)this_cpu) && irqs_disabled() && !oops_in_progress &&
		     !(early_boot_ok && early_boot_irqs_disabled));
}

/*
 * The target's side.
 */

extern "C" void flush_smp_call_function_queue(bool warn_cpu_offline)
{
	static bool warned;
	struct llist_node *entry;
	call_single_data_t *csd, *csd_next;

	WARN_ON(!irqs_disabled());

	entry = llist_del_all(this_cpu_ptr(&call_single_queue));
	entry = llist_reverse_order(entry);

	if (unlikely(warn_cpu_offline && !cpu_online((unsigned int)smp_processor_id()) && !warned &&
		     entry)) {
		warned = true;
		WARN(1, "IPI on offline CPU %d\n", smp_processor_id());
		llist_for_each_entry(csd, entry, llist)
			pr_warn("smp: IPI callback %pS sent to offline CPU\n", (void *)csd->func);
	}

	llist_for_each_entry_safe(csd, csd_next, entry, llist) {
		smp_call_func_t func = csd->func;
		void *info = csd->info;

		if (csd->flags & CSD_FLAG_SYNCHRONOUS) {
			func(info);
			csd_unlock(csd);
		} else {
			/* Released first: the function may queue the same
			 * record again. */
			csd_unlock(csd);
			func(info);
		}
	}

	/* Works queued here from other processors arrive by the same
	 * interrupt. */
	irq_work_run();
}

extern "C" void generic_smp_call_function_single_interrupt(void)
{
	flush_smp_call_function_queue(true);
}

extern "C" void generic_smp_call_function_interrupt(void)
{
	flush_smp_call_function_queue(true);
}

/*
 * The sender's side.
 */

extern "C" int smp_call_function_single(int cpu, smp_call_func_t func, void *info, int wait)
{
	call_single_data_t csd_stack = { { nullptr }, nullptr, nullptr,
					 CSD_FLAG_LOCK | CSD_FLAG_SYNCHRONOUS };
	call_single_data_t *csd = &csd_stack;
	int err;

	preempt_disable();
	warn_irqs_disabled_call(false);

	if (!wait) {
		csd = this_cpu_ptr(&csd_data);
		csd_lock(csd);
	}

	err = generic_exec_single(cpu, csd, func, info);

	if (wait)
		csd_lock_wait(csd);

	preempt_enable();
	return err;
}
EXPORT_SYMBOL(smp_call_function_single);

extern "C" int smp_call_function_single_async(int cpu, call_single_data_t *csd)
{
	int err;

	preempt_disable();
	/* A record still in flight is the caller's mistake: wait it out
	 * rather than corrupt the target's queue. */
	if (WARN_ON_ONCE(__atomic_load_n(&csd->flags, __ATOMIC_ACQUIRE) & CSD_FLAG_LOCK))
		csd_lock_wait(csd);
	csd->flags = CSD_FLAG_LOCK;
	smp_wmb();
	err = generic_exec_single(cpu, csd, csd->func, csd->info);
	preempt_enable();
	return err;
}
EXPORT_SYMBOL_GPL(smp_call_function_single_async);

extern "C" int smp_call_function_any(const struct cpumask *mask, smp_call_func_t func, void *info,
				     int wait)
{
	unsigned int cpu;
	const struct cpumask *nodemask;
	int ret;

	cpu = (unsigned int)get_cpu();
	if (cpumask_test_cpu(cpu, mask))
		goto call;

	nodemask = cpumask_of_node(cpu_to_node((int)cpu));
	for (cpu = (unsigned int)cpumask_next_and(-1, nodemask, mask); cpu < nr_cpu_ids;
	     cpu = (unsigned int)cpumask_next_and((int)cpu, nodemask, mask)) {
		if (cpu_online(cpu))
			goto call;
	}

	/* None online gives a number at or above nr_cpu_ids: -ENXIO. */
	cpu = (unsigned int)cpumask_next_and(-1, mask, cpu_online_mask);
call:
	ret = smp_call_function_single((int)cpu, func, info, wait);
	put_cpu();
	return ret;
}
EXPORT_SYMBOL_GPL(smp_call_function_any);

extern "C" void smp_call_function_many(const struct cpumask *mask, smp_call_func_t func,
				       void *info, bool wait)
{
	struct call_function_data *cfd;
	int cpu, next_cpu, this_cpu = smp_processor_id();

	warn_irqs_disabled_call(true);

	cpu = cpumask_next_and(-1, mask, cpu_online_mask);
	if (cpu == this_cpu)
		cpu = cpumask_next_and(cpu, mask, cpu_online_mask);
	if ((unsigned int)cpu >= nr_cpu_ids)
		return;

	next_cpu = cpumask_next_and(cpu, mask, cpu_online_mask);
	if (next_cpu == this_cpu)
		next_cpu = cpumask_next_and(next_cpu, mask, cpu_online_mask);
	if ((unsigned int)next_cpu >= nr_cpu_ids) {
		smp_call_function_single(cpu, func, info, wait);
		return;
	}

	cfd = this_cpu_ptr(&cfd_data);
	cpumask_and(cfd->cpumask, mask, cpu_online_mask);
	__cpumask_clear_cpu((unsigned int)this_cpu, cfd->cpumask);
	/* The caller's mask may have changed meanwhile. */
	if (unlikely(cpumask_empty(cfd->cpumask)))
		return;

	cpumask_clear(cfd->cpumask_ipi);
	for_each_cpu(cpu, cfd->cpumask) {
		call_single_data_t *csd = &cfd->csd[cpu];

		csd_lock(csd);
		if (wait)
			csd->flags |= CSD_FLAG_SYNCHRONOUS;
		csd->func = func;
		csd->info = info;
		if (llist_add(&csd->llist, &per_cpu(call_single_queue, cpu)))
			__cpumask_set_cpu((unsigned int)cpu, cfd->cpumask_ipi);
	}

	/* One interrupt instruction for all targets whose queue was empty. */
	if (!cpumask_empty(cfd->cpumask_ipi))
		smp_ops.send_call_func_ipi(cfd->cpumask_ipi);

	if (wait) {
		for_each_cpu(cpu, cfd->cpumask)
			csd_lock_wait(&cfd->csd[cpu]);
	}
}
EXPORT_SYMBOL(smp_call_function_many);

extern "C" int smp_call_function(smp_call_func_t func, void *info, int wait)
{
	preempt_disable();
	smp_call_function_many(cpu_online_mask, func, info, wait);
	preempt_enable();
	return 0;
}
EXPORT_SYMBOL(smp_call_function);

static void run_here_irqs_off(smp_call_func_t func, void *info)
{
	unsigned long flags;

	local_irq_save(flags);
	func(info);
	local_irq_restore(flags);
}

extern "C" int on_each_cpu(smp_call_func_t func, void *info, int wait)
{
	preempt_disable();
	smp_call_function_many(cpu_online_mask, func, info, wait);
	run_here_irqs_off(func, info);
	preempt_enable();
	return 0;
}
EXPORT_SYMBOL(on_each_cpu);

extern "C" void on_each_cpu_mask(const struct cpumask *mask, smp_call_func_t func, void *info,
				 bool wait)
{
	int cpu = get_cpu();

	smp_call_function_many(mask, func, info, wait);
	if (cpumask_test_cpu((unsigned int)cpu, mask))
		run_here_irqs_off(func, info);
	put_cpu();
}
EXPORT_SYMBOL(on_each_cpu_mask);

extern "C" void on_each_cpu_cond(smp_cond_func_t cond_func, smp_call_func_t func, void *info,
				 bool wait, gfp_t gfp_flags)
{
	struct cpumask mask;
	unsigned int cpu;

	(void)gfp_flags;
	cpumask_clear(&mask);
	preempt_disable();
	for_each_online_cpu(cpu)
		if (cond_func((int)cpu, info))
			cpumask_set_cpu(cpu, &mask);
	on_each_cpu_mask(&mask, func, info, wait);
	preempt_enable();
}
EXPORT_SYMBOL(on_each_cpu_cond);

static void do_nothing(void *unused)
{
}

extern "C" void kick_all_cpus_sync(void)
{
	/* Whatever this processor stored before is visible to every other
	 * once it took the interrupt. */
	smp_mb();
	smp_call_function(do_nothing, nullptr, 1);
}
EXPORT_SYMBOL_GPL(kick_all_cpus_sync);

extern "C" void wake_up_all_idle_cpus(void)
{
	int cpu;

	preempt_disable();
	for_each_online_cpu(cpu) {
		if (cpu == smp_processor_id())
			continue;
		wake_up_if_idle(cpu);
	}
	preempt_enable();
}
EXPORT_SYMBOL_GPL(wake_up_all_idle_cpus);

/*
 * Calls in a worker: the function may sleep.
 */

struct smp_call_on_cpu_struct {
	struct work_struct work;
	struct completion done;
	int (*func)(void *);
	void *data;
	int ret;
	int cpu;
};

static void smp_call_on_cpu_callback(struct work_struct *work)
{
	struct smp_call_on_cpu_struct *sscs =
		container_of(work, struct smp_call_on_cpu_struct, work);

	if (sscs->cpu >= 0)
		hypervisor_pin_vcpu(sscs->cpu);
	sscs->ret = sscs->func(sscs->data);
	if (sscs->cpu >= 0)
		hypervisor_pin_vcpu(-1);
	complete(&sscs->done);
}

extern "C" int smp_call_on_cpu(unsigned int cpu, int (*func)(void *), void *par, bool phys)
{
	struct smp_call_on_cpu_struct sscs = {};

	INIT_WORK(&sscs.work, smp_call_on_cpu_callback);
	init_completion(&sscs.done);
	sscs.func = func;
	sscs.data = par;
	sscs.cpu = phys ? (int)cpu : -1;

	if (cpu >= nr_cpu_ids || !cpu_online(cpu))
		return -ENXIO;

	queue_work_on((int)cpu, system_wq, &sscs.work);
	wait_for_completion(&sscs.done);
	return sscs.ret;
}
EXPORT_SYMBOL_GPL(smp_call_on_cpu);

/*
 * Hot-plug steps.
 */

extern "C" int smpcfd_prepare_cpu(unsigned int cpu)
{
	struct call_function_data *cfd = &per_cpu(cfd_data, cpu);

	cpumask_clear(cfd->cpumask);
	cpumask_clear(cfd->cpumask_ipi);
	if (cfd->csd)
		return 0;
	cfd->csd = (call_single_data_t *)kzalloc(sizeof(call_single_data_t) * nr_cpu_ids,
						 GFP_KERNEL);
	if (!cfd->csd)
		return -ENOMEM;
	return 0;
}

extern "C" int smpcfd_dead_cpu(unsigned int cpu)
{
	struct call_function_data *cfd = &per_cpu(cfd_data, cpu);

	kfree(cfd->csd);
	cfd->csd = nullptr;
	return 0;
}

extern "C" int smpcfd_dying_cpu(unsigned int cpu)
{
	/* Interrupts sent to a dying processor may arrive late or never:
	 * run what is queued now. */
	flush_smp_call_function_queue(false);
	return 0;
}

/*
 * Start-up.
 */

extern "C" void __init call_function_init(void)
{
	int i;

	for_each_possible_cpu(i)
		init_llist_head(&per_cpu(call_single_queue, i));

	/* The other processors get theirs in their prepare step. */
	if (smpcfd_prepare_cpu((unsigned int)smp_processor_id()))
		panic("smp: no memory for the boot processor's call records\n");
}

/* "nosmp": no other processor is started. */
static int __init nosmp(char *str)
{
	setup_max_cpus = 0;
	arch_disable_smp_support();
	return 0;
}
early_param("nosmp", nosmp);

/* "nr_cpus=n": only ever shrinks nr_cpu_ids. */
static int __init nrcpus(char *str)
{
	int nr_cpus;

	if (!str || get_option(&str, &nr_cpus) == 0)
		return 0;
	if (nr_cpus > 0 && (unsigned int)nr_cpus < nr_cpu_ids)
		nr_cpu_ids = (unsigned int)nr_cpus;
	return 0;
}
early_param("nr_cpus", nrcpus);

/* "maxcpus=n": at most n processors brought up; 0 acts as "nosmp". */
static int __init maxcpus(char *str)
{
	int n;

	if (!str || get_option(&str, &n) == 0 || n < 0)
		return 0;
	setup_max_cpus = (unsigned int)n;
	if (setup_max_cpus == 0)
		arch_disable_smp_support();
	return 0;
}
early_param("maxcpus", maxcpus);

extern "C" void __init setup_nr_cpu_ids(void)
{
	nr_cpu_ids = (unsigned int)find_last_bit(cpumask_bits(cpu_possible_mask), NR_CPUS) + 1;
}

/* Brings up the present processors, at most setup_max_cpus of them
 * online. */
extern "C" void __init smp_init(void)
{
	unsigned int cpu, num_nodes, num_cpus;

	idle_threads_init();
	cpuhp_threads_init();

	pr_info("smp: Bringing up secondary CPUs ...\n");

	for_each_present_cpu(cpu) {
		if (num_online_cpus() >= setup_max_cpus)
			break;
		if (!cpu_online(cpu))
			(void)cpu_up(cpu);
	}

	num_nodes = num_online_nodes();
	num_cpus = num_online_cpus();
	pr_info("smp: Brought up %d node%s, %d CPU%s\n", num_nodes, num_nodes > 1 ? "s" : "",
		num_cpus, num_cpus > 1 ? "s" : "");

	smp_ops.smp_cpus_done(setup_max_cpus);
}
