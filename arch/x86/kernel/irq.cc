/* Interrupt dispatch and statistics: from a hardware vector to the
 * descriptor's flow handler, the system vectors this layer owns, the
 * per-processor counters behind /proc/interrupts and /proc/stat, and the
 * clean-up of a processor's vectors when it goes offline.
 *
 * Every handler runs on the interrupted processor with interrupts off;
 * the counters are per processor and raised only there. */

#include <asm/apic.h>
#include <asm/desc.h>
#include <asm/hardirq.h>
#include <asm/hw_irq.h>
#include <asm/irq_regs.h>
#include <asm/ptrace.h>
#include <tarel/atomic.h>
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/err.h>
#include <tarel/export.h>
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irq_work.h>
#include <tarel/irqdesc.h>
#include <tarel/jiffies.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/ratelimit.h>
#include <tarel/rcupdate.h>
#include <tarel/seq_file.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>

/* irq_stat itself is defined with the soft interrupts, whose pending
 * word it starts with. */
DEFINE_PER_CPU(vector_irq_t, vector_irq);
DEFINE_PER_CPU(struct pt_regs *, irq_regs);
DECLARE_PER_CPU(unsigned int, mce_exception_count);
DECLARE_PER_CPU(unsigned int, mce_poll_count);

extern "C" {
atomic_t irq_err_count;
atomic_t irq_mis_count;
void (*x86_platform_ipi_callback)(void);
}

static void dummy_handler(void)
{
}
static void (*qhv_posted_intr_wakeup_handler)(void) = dummy_handler;

extern "C" void ack_bad_irq(unsigned int irq)
{
	/* The printk rate: 10 messages per 5 seconds. */
	static DEFINE_RATELIMIT_STATE(rs, 5 * HZ, 10);

	if (__ratelimit(&rs))
		pr_err("unexpected IRQ trap at vector %02x\n", irq);
	/* An unacknowledged interrupt would block every lower priority. */
	apic_eoi();
}

extern "C" bool handle_irq(struct irq_desc *desc, struct pt_regs *regs)
{
	if (IS_ERR_OR_NULL(desc))
		return false;
	generic_handle_irq_desc(desc);
	return true;
}

extern "C" unsigned int do_IRQ(struct pt_regs *regs)
{
	struct pt_regs *old_regs = entering_irq(regs);
	/* The entry stub pushed the complemented vector. */
	unsigned int vector = (unsigned int)~regs->orig_ax & 0xff;
	struct irq_desc *desc = __this_cpu_read(vector_irq[vector]);

	if (!handle_irq(desc, regs)) {
		apic_eoi();
		if (desc == VECTOR_SHUTDOWN || desc == VECTOR_RETRIGGERED) {
			/* A late one on a released vector: forget it. */
			__this_cpu_write(vector_irq[vector], VECTOR_UNUSED);
		} else {
			static DEFINE_RATELIMIT_STATE(rs, 5 * HZ, 10);

			if (__ratelimit(&rs))
				pr_emerg("%s: %d.%d No irq handler for vector\n", __func__,
					 smp_processor_id(), vector);
		}
	}
	exiting_irq(old_regs);
	return 1;
}

/* ---- System vectors of this layer ---- */

extern "C" void smp_x86_platform_ipi(struct pt_regs *regs)
{
	struct pt_regs *old_regs = entering_ack_irq(regs);

	inc_irq_stat(x86_platform_ipis);
	if (x86_platform_ipi_callback)
		x86_platform_ipi_callback();
	exiting_irq(old_regs);
}

extern "C" void qhv_set_posted_intr_wakeup_handler(void (*handler)(void))
{
	if (handler) {
		WRITE_ONCE(qhv_posted_intr_wakeup_handler, handler);
	} else {
		WRITE_ONCE(qhv_posted_intr_wakeup_handler, dummy_handler);
		/* No handler runs the old one after this returns. */
		synchronize_rcu();
	}
}
EXPORT_SYMBOL_GPL(qhv_set_posted_intr_wakeup_handler);

extern "C" void smp_qhv_posted_intr_ipi(struct pt_regs *regs)
{
	struct pt_regs *old_regs = entering_ack_irq(regs);

	inc_irq_stat(qhv_posted_intr_ipis);
	exiting_irq(old_regs);
}

extern "C" void smp_qhv_posted_intr_wakeup_ipi(struct pt_regs *regs)
{
	struct pt_regs *old_regs = entering_ack_irq(regs);

	inc_irq_stat(qhv_posted_intr_wakeup_ipis);
	READ_ONCE(qhv_posted_intr_wakeup_handler)();
	exiting_irq(old_regs);
}

extern "C" void smp_qhv_posted_intr_nested_ipi(struct pt_regs *regs)
{
	struct pt_regs *old_regs = entering_ack_irq(regs);

	inc_irq_stat(qhv_posted_intr_nested_ipis);
	exiting_irq(old_regs);
}

/* ---- Statistics ---- */

#define irq_stats(x) (&per_cpu(irq_stat, x))

extern "C" int arch_show_interrupts(struct seq_file *p, int prec)
{
	struct row {
		const char *label;
		unsigned int irq_cpustat_t::*counter;
		const char *desc;
	};
	static const struct row rows1[] = {
		{ "NMI", &irq_cpustat_t::__nmi_count, "  Non-maskable interrupts\n" },
		{ "LOC", &irq_cpustat_t::apic_timer_irqs, "  Local timer interrupts\n" },
		{ "SPU", &irq_cpustat_t::irq_spurious_count, "  Spurious interrupts\n" },
		{ "PMI", &irq_cpustat_t::apic_perf_irqs, "  Performance monitoring interrupts\n" },
		{ "IWI", &irq_cpustat_t::apic_irq_work_irqs, "  IRQ work interrupts\n" },
		{ "RTR", &irq_cpustat_t::icr_read_retry_count, "  APIC ICR read retries\n" },
	};
	static const struct row rows2[] = {
		{ "RES", &irq_cpustat_t::irq_resched_count, "  Rescheduling interrupts\n" },
		{ "CAL", &irq_cpustat_t::irq_call_count, "  Function call interrupts\n" },
		{ "TLB", &irq_cpustat_t::irq_tlb_count, "  TLB shootdowns\n" },
		{ "TRM", &irq_cpustat_t::irq_thermal_count, "  Thermal event interrupts\n" },
		{ "THR", &irq_cpustat_t::irq_threshold_count, "  Threshold APIC interrupts\n" },
		{ "DFR", &irq_cpustat_t::irq_deferred_error_count, "  Deferred Error APIC interrupts\n" },
	};
	static const struct {
		struct row r;
		unsigned int vector;
	} hyper_rows[] = {
		{ { "HYP", &irq_cpustat_t::irq_hv_callback_count, "  Hypervisor callback interrupts\n" },
		  HYPERVISOR_CALLBACK_VECTOR },
		{ { "HRE", &irq_cpustat_t::irq_hv_reenlightenment_count,
		    "  Hyper-V reenlightenment interrupts\n" },
		  HYPERV_REENLIGHTENMENT_VECTOR },
		{ { "HVS", &irq_cpustat_t::hyperv_stimer0_count, "  Hyper-V stimer0 interrupts\n" },
		  HYPERV_STIMER0_VECTOR },
	};
	static const struct row rows3[] = {
		{ "PIN", &irq_cpustat_t::qhv_posted_intr_ipis, "  Posted-interrupt notification event\n" },
		{ "NPI", &irq_cpustat_t::qhv_posted_intr_nested_ipis, "  Nested posted-interrupt event\n" },
		{ "PIW", &irq_cpustat_t::qhv_posted_intr_wakeup_ipis, "  Posted-interrupt wakeup event\n" },
	};
	static const struct row plt = { "PLT", &irq_cpustat_t::x86_platform_ipis,
					"  Platform interrupts\n" };
	unsigned int j;

	auto show = [&](const struct row &r) {
		seq_printf(p, "%*s: ", prec, r.label);
		for_each_online_cpu(j)
			seq_printf(p, "%10u ", irq_stats(j)->*r.counter);
		seq_puts(p, r.desc);
	};
	auto show_percpu = [&](const char *label, unsigned int *var, const char *desc) {
		seq_printf(p, "%*s: ", prec, label);
		for_each_online_cpu(j)
			seq_printf(p, "%10u ", *per_cpu_ptr(var, j));
		seq_puts(p, desc);
	};

	for (const struct row &r : rows1)
		show(r);
	if (x86_platform_ipi_callback)
		show(plt);
	for (const struct row &r : rows2)
		show(r);
	show_percpu("MCE", &mce_exception_count, "  Machine check exceptions\n");
	show_percpu("MCP", &mce_poll_count, "  Machine check polls\n");
	for (const auto &h : hyper_rows)
		if (test_bit(h.vector, system_vectors))
			show(h.r);
	seq_printf(p, "%*s: %10u\n", prec, "ERR", (unsigned int)atomic_read(&irq_err_count));
	seq_printf(p, "%*s: %10u\n", prec, "MIS", (unsigned int)atomic_read(&irq_mis_count));
	for (const struct row &r : rows3)
		show(r);
	return 0;
}

extern "C" u64 arch_irq_stat_cpu(unsigned int cpu)
{
	const irq_cpustat_t *s = irq_stats(cpu);
	u64 sum = s->__nmi_count;

	sum += s->apic_timer_irqs;
	sum += s->irq_spurious_count;
	sum += s->apic_perf_irqs;
	sum += s->apic_irq_work_irqs;
	sum += s->icr_read_retry_count;
	if (x86_platform_ipi_callback)
		sum += s->x86_platform_ipis;
	sum += s->irq_resched_count;
	sum += s->irq_call_count;
	sum += s->irq_thermal_count;
	sum += s->irq_threshold_count;
	sum += per_cpu(mce_exception_count, cpu);
	sum += per_cpu(mce_poll_count, cpu);
	return sum;
}

extern "C" u64 arch_irq_stat(void)
{
	return (u64)(s64)atomic_read(&irq_err_count);
}

/* ---- Processor offline ---- */

/* Temporary: moving every interrupt off a processor that goes offline
 * comes with affinity management of the interrupt core (I/O APIC and
 * MSI issue); until then nothing is moved. */
extern "C" __weak void irq_migrate_all_off_this_cpu(void)
{
}

extern "C" void fixup_irqs(void)
{
	unsigned int vector;

	irq_migrate_all_off_this_cpu();

	/* Let interrupts already on their way arrive. */
	mdelay(1);

	/* The processor is offline: nothing else touches its table. */
	for (vector = FIRST_EXTERNAL_VECTOR; vector < NR_VECTORS; vector++) {
		struct irq_desc *desc = __this_cpu_read(vector_irq[vector]);
		u32 irr;

		if (IS_ERR_OR_NULL(desc))
			goto clear;
		irr = apic_read(APIC_IRR + (vector / 32 * 0x10));
		if (irr & (1U << (vector % 32))) {
			struct irq_data *data = irq_desc_get_irq_data(desc);
			struct irq_chip *chip;

			raw_spin_lock(&desc->lock);
			chip = irq_data_get_irq_chip(data);
			if (chip && chip->irq_retrigger) {
				chip->irq_retrigger(data);
				__this_cpu_write(vector_irq[vector], VECTOR_RETRIGGERED);
			}
			raw_spin_unlock(&desc->lock);
		}
clear:
		if (__this_cpu_read(vector_irq[vector]) != VECTOR_RETRIGGERED)
			__this_cpu_write(vector_irq[vector], VECTOR_UNUSED);
	}
}
