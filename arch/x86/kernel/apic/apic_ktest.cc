/* In-kernel suite of the local APIC and the vector domain on the pinned
 * machine: interrupts allocated in the vector domain and delivered as
 * self-IPIs through do_IRQ to their flow handler (in hard-interrupt
 * context or woken in its thread), the shut-down marker of
 * a released vector, the spurious handler of vector 0xef, the irq_work
 * self-interrupt, a one-shot of the APIC timer with and without a
 * handler, the legacy lines on the 8259, and the statistics rows. */

#include <asm/apic.h>
#include <asm/hardirq.h>
#include <asm/hw_irq.h>
#include <asm/i8259.h>
#include <asm/io_apic.h>
#include <tarel/acpi.h>
#include <tarel/delay.h>
#include <tarel/errno.h>
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irq_work.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/irqflags.h>
#include <tarel/ktest.h>
#include <tarel/percpu.h>
#include <tarel/preempt.h>
#include <tarel/seq_file.h>
#include <tarel/sched.h>
#include <tarel/string.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

#include "lapic_timer.h"

namespace {

int handler_runs;
bool handler_in_hardirq;

irqreturn_t count_handler(int irq, void *dev)
{
	handler_runs++;
	handler_in_hardirq = in_irq();
	return IRQ_HANDLED;
}

/* Spins with interrupts on until cond holds, about a second at most (the
 * emulator's timers may lag behind a loaded host). */
template <typename F> bool wait_until(F cond)
{
	for (int i = 0; i < 100000; i++) {
		if (cond())
			return true;
		udelay(10);
	}
	return cond();
}

/* Gives the processor away until cond holds, at most a bounded time. */
template <typename F> bool wait_yielding(F cond)
{
	for (int i = 0; i < 100000; i++) {
		if (cond())
			return true;
		yield();
	}
	return cond();
}

/* One interrupt of the vector domain, edge flow; 0 on failure. */
unsigned int vector_line(struct irq_alloc_info *info)
{
	int virq = irq_domain_alloc_irqs(x86_vector_domain, 1, NUMA_NO_NODE, info);

	if (virq <= 0)
		return 0;
	irq_set_handler((unsigned int)virq, handle_edge_irq);
	return (unsigned int)virq;
}

unsigned int vector_of(unsigned int virq)
{
	return irq_cfg(virq)->vector;
}

void self_ipi(unsigned int vector)
{
	apic->send_IPI_self((int)vector);
}

void vector_interrupt_runs_its_flow_handler(struct ktest_case *tc)
{
	struct irq_alloc_info info;
	unsigned int virq, vector;
	char expect[64];

	init_irq_alloc_info(&info, nullptr);
	virq = vector_line(&info);
	KTEST_ASSERT(tc, virq);
	/* Only reserved until it is started. */
	KTEST_EXPECT_EQ(tc, vector_of(virq), (unsigned int)MANAGED_IRQ_SHUTDOWN_VECTOR);

	handler_runs = 0;
	/* Started on this processor, where the self-IPI lands. */
	KTEST_EXPECT_EQ(tc, __irq_set_affinity(virq, cpumask_of(0), false), 0);
	KTEST_ASSERT(tc, request_irq(virq, count_handler, IRQR_NO_THREAD, "apic-kt", &info) == 0);
	vector = vector_of(virq);
	KTEST_EXPECT(tc, vector >= FIRST_EXTERNAL_VECTOR && vector < FIRST_SYSTEM_VECTOR);
	KTEST_EXPECT(tc, per_cpu(vector_irq, 0)[vector] == irq_to_desc(virq));
	KTEST_EXPECT_EQ(tc, irq_cfg(virq)->dest_apicid, apic->calc_dest_apicid(0));

	self_ipi(vector);
	KTEST_EXPECT(tc, wait_until([] { return handler_runs > 0; }));
	mdelay(1);
	KTEST_EXPECT_EQ(tc, handler_runs, 1);
	KTEST_EXPECT(tc, handler_in_hardirq);

	/* Released: the vector may still fire once, silently. */
	free_irq(virq, &info);
	KTEST_EXPECT(tc, per_cpu(vector_irq, 0)[vector] == VECTOR_SHUTDOWN);
	KTEST_EXPECT_EQ(tc, vector_of(virq), (unsigned int)MANAGED_IRQ_SHUTDOWN_VECTOR);
	ktest_log_start();
	self_ipi(vector);
	KTEST_EXPECT(tc, wait_until([=] { return per_cpu(vector_irq, 0)[vector] == nullptr; }));
	mdelay(1);
	ktest_log_stop();
	KTEST_EXPECT(tc, !ktest_log_has("No irq handler for vector"));
	/* The next one has nobody to go to.  (Messages printed in the
	 * interrupt reach the log at the flush of ktest_log_stop.) */
	ktest_log_start();
	self_ipi(vector);
	mdelay(2);
	ktest_log_stop();
	snprintf(expect, sizeof(expect), "do_IRQ: 0.%u No irq handler for vector", vector);
	KTEST_EXPECT(tc, ktest_log_has(expect));
	KTEST_EXPECT_EQ(tc, handler_runs, 1);
	irq_domain_free_irqs(virq, 1);
}

/* The same with the handler forced into its thread: the interrupt only
 * wakes it. */
void threaded_handler_runs_after_a_self_ipi(struct ktest_case *tc)
{
	struct irq_alloc_info info;
	unsigned int virq;

	init_irq_alloc_info(&info, nullptr);
	virq = vector_line(&info);
	KTEST_ASSERT(tc, virq);
	handler_runs = 0;
	handler_in_hardirq = true;
	KTEST_EXPECT_EQ(tc, __irq_set_affinity(virq, cpumask_of(0), false), 0);
	KTEST_ASSERT(tc, request_irq(virq, count_handler, 0, "apic-kt-thread", &info) == 0);
	self_ipi(vector_of(virq));
	KTEST_EXPECT(tc, wait_yielding([] { return handler_runs > 0; }));
	KTEST_EXPECT_EQ(tc, handler_runs, 1);
	KTEST_EXPECT(tc, !handler_in_hardirq);
	free_irq(virq, &info);
	irq_domain_free_irqs(virq, 1);
}

void contiguous_vectors_only_for_one_interrupt(struct ktest_case *tc)
{
	struct irq_alloc_info info;
	int virq;

	init_irq_alloc_info(&info, nullptr);
	info.flags = X86_IRQ_ALLOC_CONTIGUOUS_VECTORS;
	KTEST_EXPECT_EQ(tc, irq_domain_alloc_irqs(x86_vector_domain, 2, NUMA_NO_NODE, &info), -ENOSYS);
	virq = irq_domain_alloc_irqs(x86_vector_domain, 1, NUMA_NO_NODE, &info);
	KTEST_ASSERT(tc, virq > 0);
	irq_domain_free_irqs((unsigned int)virq, 1);
}

void affinity_keeps_a_vector_on_a_cpu_of_the_mask(struct ktest_case *tc)
{
	struct irq_alloc_info info;
	unsigned int virq, vector;
	struct irq_data *d;

	/* Placed at allocation, on the processors of the mask. */
	init_irq_alloc_info(&info, cpumask_of(0));
	virq = vector_line(&info);
	KTEST_ASSERT(tc, virq);
	KTEST_ASSERT(tc, request_irq(virq, count_handler, IRQR_NO_THREAD, "apic-kt", &info) == 0);
	vector = vector_of(virq);
	KTEST_EXPECT(tc, vector >= FIRST_EXTERNAL_VECTOR && vector < FIRST_SYSTEM_VECTOR);

	d = irq_get_irq_data(virq);
	KTEST_EXPECT_EQ(tc, d->chip->irq_set_affinity(d, cpu_online_mask, false), (int)IRQ_SET_MASK_OK);
	KTEST_EXPECT_EQ(tc, vector_of(virq), vector);
	KTEST_EXPECT(tc, per_cpu(vector_irq, 0)[vector] == irq_to_desc(virq));
	free_irq(virq, &info);
	irq_domain_free_irqs(virq, 1);
	/* Freed: the table entry is not a descriptor any more. */
	KTEST_EXPECT(tc, per_cpu(vector_irq, 0)[vector] != irq_to_desc(virq) ||
				 !irq_to_desc(virq));
}

void shutdown_vector_is_reported_spurious(struct ktest_case *tc)
{
	unsigned int before = this_cpu_read(irq_stat.irq_spurious_count);

	ktest_log_start();
	self_ipi(MANAGED_IRQ_SHUTDOWN_VECTOR);
	KTEST_EXPECT(tc, wait_until([=] { return this_cpu_read(irq_stat.irq_spurious_count) != before; }));
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("Spurious interrupt (vector 0xef) on CPU#0. Acked"));
	KTEST_EXPECT_EQ(tc, this_cpu_read(irq_stat.irq_spurious_count), before + 1);
}

bool work_ran, work_in_hardirq;
char work_comm[TASK_COMM_LEN];

void record_work(struct irq_work *w)
{
	work_ran = true;
	work_in_hardirq = in_irq();
	strscpy(work_comm, current->comm, sizeof(work_comm));
}

/* A hard-interrupt item queued from a task runs from vector 0xf6 before
 * irq_work_sync returns; an ordinary one in the timer soft interrupt's
 * thread. */
void irq_work_runs_from_its_vector(struct ktest_case *tc)
{
	static struct irq_work hard = IRQ_WORK_INIT_FLAGS(record_work, IRQWORK_HARDIRQ);
	static struct irq_work soft = IRQ_WORK_INIT_FLAGS(record_work, 0);
	unsigned int before = this_cpu_read(irq_stat.apic_irq_work_irqs);

	work_ran = work_in_hardirq = false;
	KTEST_ASSERT(tc, irq_work_queue(&hard));
	irq_work_sync(&hard);
	KTEST_EXPECT(tc, work_ran);
	KTEST_EXPECT(tc, work_in_hardirq);
	KTEST_EXPECT_EQ(tc, this_cpu_read(irq_stat.apic_irq_work_irqs), before + 1);

	work_ran = false;
	work_comm[0] = 0;
	KTEST_ASSERT(tc, irq_work_queue(&soft));
	KTEST_EXPECT(tc, wait_yielding([] { return work_ran; }));
	irq_work_sync(&soft);
	KTEST_EXPECT(tc, !work_in_hardirq);
	KTEST_EXPECT(tc, !strcmp(work_comm, "ktimersoftd/0"));
}

int timer_events;

void count_event(struct clock_event_device *dev)
{
	timer_events++;
}

/* A one-shot count of about 100 us at the measured rate (or a fixed
 * count without one). */
void fire_one_shot(void)
{
	unsigned int count = lapic_timer_frequency ? lapic_timer_frequency / 16 / 40 : 10000;

	__setup_APIC_LVTT(0, 1, 1);
	apic_write(APIC_TMICT, count ? count : 1);
}

void apic_timer_one_shot_fires_once(struct ktest_case *tc)
{
	struct clock_event_device *levt = this_cpu_ptr(&lapic_events);
	struct clock_event_device saved;
	unsigned int before;
	unsigned long flags;

	KTEST_ASSERT(tc, !disable_apic);
	/* The timer may be this processor's tick device: stopped first, and
	 * a tick already raised is let in before counting. */
	local_irq_save(flags);
	saved = *levt;
	levt->features &= ~CLOCK_EVT_FEAT_DUMMY;
	levt->event_handler = count_event;
	__setup_APIC_LVTT(0, 1, 0);
	apic_write(APIC_TMICT, 0);
	local_irq_restore(flags);
	udelay(100);

	local_irq_save(flags);
	timer_events = 0;
	before = this_cpu_read(irq_stat.apic_timer_irqs);
	fire_one_shot();
	local_irq_restore(flags);

	KTEST_EXPECT(tc, wait_until([] { return timer_events > 0; }));
	mdelay(5);
	KTEST_EXPECT_EQ(tc, timer_events, 1);
	KTEST_EXPECT_EQ(tc, this_cpu_read(irq_stat.apic_timer_irqs), before + 1);

	/* Without a handler: reported, and the timer is stopped. */
	ktest_log_start();
	local_irq_save(flags);
	levt->event_handler = nullptr;
	fire_one_shot();
	local_irq_restore(flags);
	KTEST_EXPECT(tc, wait_until([] { return apic_read(APIC_LVTT) & APIC_LVT_MASKED; }));
	mdelay(5);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("Spurious LAPIC timer interrupt on cpu 0"));
	KTEST_EXPECT_EQ(tc, this_cpu_read(irq_stat.apic_timer_irqs), before + 1);

	/* The device as it was, in its state. */
	local_irq_save(flags);
	*levt = saved;
	if (clockevent_state_periodic(levt) && levt->set_state_periodic)
		levt->set_state_periodic(levt);
	else if (clockevent_state_oneshot(levt) && levt->set_state_oneshot) {
		levt->set_state_oneshot(levt);
		clockevents_program_event(levt, levt->next_event, true);
	}
	local_irq_restore(flags);
}

/* Without an I/O APIC every legacy line stays on the 8259; with one only
 * the cascade does (the others: suite io_apic). */
void legacy_lines_are_on_the_8259(struct ktest_case *tc)
{
	KTEST_ASSERT(tc, nr_legacy_irqs() == 16);
	for (unsigned int i = 0; i < 16; i++) {
		struct irq_desc *desc = irq_to_desc(i);

		KTEST_ASSERT(tc, desc);
		if (nr_ioapics && i != PIC_CASCADE_IR)
			continue;
		KTEST_EXPECT(tc, !strcmp(desc->irq_data.chip->name, "XT-PIC"));
		KTEST_EXPECT(tc, desc->handle_irq == handle_level_irq);
		KTEST_EXPECT(tc, per_cpu(vector_irq, 0)[ISA_IRQ_VECTOR(i)] == desc);
	}
	/* The cascade line is taken unless an I/O APIC was announced. */
	struct irq_desc *cascade = irq_to_desc(PIC_CASCADE_IR);
	if (!acpi_ioapic) {
		KTEST_ASSERT(tc, cascade->action);
		KTEST_EXPECT(tc, !strcmp(cascade->action->name, "cascade"));
	} else {
		KTEST_EXPECT(tc, !cascade->action);
	}
}

/* The architecture's rows of /proc/interrupts and the /proc/stat sums. */
void interrupt_statistics_rows(struct ktest_case *tc)
{
	static char buf[4096];
	struct seq_file m = {};
	char line[64];
	unsigned int loc;
	unsigned long flags;
	int ret;

	m.buf = buf;
	m.size = sizeof(buf);
	/* No tick between the count and its row. */
	local_irq_save(flags);
	loc = this_cpu_read(irq_stat.apic_timer_irqs);
	ret = arch_show_interrupts(&m, 3);
	local_irq_restore(flags);
	KTEST_EXPECT_EQ(tc, ret, 0);
	KTEST_ASSERT(tc, !seq_has_overflowed(&m));
	buf[m.count] = 0;
	/* A column per online processor, this one's first. */
	snprintf(line, sizeof(line), "LOC: %10u ", loc);
	const char *row = strstr(buf, line);
	KTEST_EXPECT(tc, row);
	if (row) {
		const char *end = strstr(row, "  Local timer interrupts\n");
		KTEST_EXPECT(tc, end && (size_t)(end - row) == 5 + 11 * num_online_cpus());
	}
	KTEST_EXPECT(tc, !strncmp(buf, "NMI: ", 5));
	KTEST_EXPECT(tc, strstr(buf, "IWI: "));
	snprintf(line, sizeof(line), "ERR: %10u\nMIS: ", (unsigned int)atomic_read(&irq_err_count));
	KTEST_EXPECT(tc, strstr(buf, line));
	/* No platform callback, no hypervisor vectors: no such rows. */
	KTEST_EXPECT(tc, !strstr(buf, "PLT: "));
	KTEST_EXPECT(tc, !strstr(buf, "HYP: "));
	KTEST_EXPECT(tc, strstr(buf, "PIW: "));
	KTEST_EXPECT(tc, arch_irq_stat_cpu(0) >= loc);
	KTEST_EXPECT_EQ(tc, arch_irq_stat(), (u64)atomic_read(&irq_err_count));
}

struct ktest_case apic_cases[] = {
	KTEST_CASE(vector_interrupt_runs_its_flow_handler),
	KTEST_CASE(threaded_handler_runs_after_a_self_ipi),
	KTEST_CASE(contiguous_vectors_only_for_one_interrupt),
	KTEST_CASE(affinity_keeps_a_vector_on_a_cpu_of_the_mask),
	KTEST_CASE(shutdown_vector_is_reported_spurious),
	KTEST_CASE(irq_work_runs_from_its_vector),
	KTEST_CASE(apic_timer_one_shot_fires_once),
	KTEST_CASE(legacy_lines_are_on_the_8259),
	KTEST_CASE(interrupt_statistics_rows),
};

} // namespace

KTEST_SUITE(apic, apic_cases);
