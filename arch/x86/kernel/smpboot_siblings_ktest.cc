/* In-kernel suite of the processors' topology maps, of NMI back-traces
 * and of an interrupt's move between processors, on a machine of at least
 * four processors (skipped on fewer): every map agrees with the
 * identification records, busy and idle processors answer a back-trace
 * request, and the old vector of a moved interrupt is released once the
 * interrupt has arrived on its new one.  The boot tests match what it
 * prints (CPU 0's maps, the back-trace lines) against the topology they
 * give QEMU. */
#include <asm/apic.h>
#include <asm/hw_irq.h>
#include <asm/processor.h>
#include <asm/smp.h>
#include <asm/topology.h>
#include <tarel/atomic.h>
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/err.h>
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/nmi.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/smp.h>

extern "C" {
extern unsigned int __max_smt_threads;
}

namespace {

constexpr int kCpus = 4;

/* Runs the calling thread on CPU 0 until it goes out of scope: requests
 * that name "this processor" come from CPU 0, and a thread spinning on
 * another processor never has to share it with the caller. */
class on_cpu0 {
public:
	on_cpu0() { ok_ = set_cpus_allowed_ptr(current, cpumask_of(0)) == 0; }
	~on_cpu0() { (void)set_cpus_allowed_ptr(current, cpu_possible_mask); }
	bool ok() const { return ok_ && raw_smp_processor_id() == 0; }

private:
	bool ok_;
};

/* Polls cond about ten seconds at most (the emulator's processors may
 * lag on a loaded host).  Busy-waits: a sleep needs the periodic tick. */
template <typename F> bool wait_for(F cond)
{
	for (int i = 0; i < 10000; i++) {
		if (cond())
			return true;
		mdelay(1);
	}
	return cond();
}

/* The maps of every online processor as its identification record
 * determines them: threads of one core, processors of one package and
 * of one last-level cache, and the number of cores of the package that
 * are up. */
void expect_maps_match_records(struct ktest_case *tc)
{
	unsigned int cpu, o, p;

	for_each_online_cpu(cpu) {
		const struct cpuinfo_x86 *c = &cpu_data((int)cpu);
		struct cpumask smt, pkg, llc;
		unsigned int cores = 0;

		cpumask_clear(&smt);
		cpumask_clear(&pkg);
		cpumask_clear(&llc);
		for_each_online_cpu(o) {
			const struct cpuinfo_x86 *oc = &cpu_data((int)o);
			unsigned int first = o;

			if (oc->phys_proc_id != c->phys_proc_id)
				continue;
			cpumask_set_cpu(o, &pkg);
			if (oc->cpu_core_id == c->cpu_core_id)
				cpumask_set_cpu(o, &smt);
			if (per_cpu(cpu_llc_id, o) == per_cpu(cpu_llc_id, cpu))
				cpumask_set_cpu(o, &llc);
			/* Each core of the package counts once, at its first
			 * online processor. */
			for_each_online_cpu(p)
				if (cpu_data((int)p).phys_proc_id == c->phys_proc_id &&
				    cpu_data((int)p).cpu_core_id == oc->cpu_core_id) {
					first = p;
					break;
				}
			if (first == o)
				cores++;
		}
		KTEST_EXPECT(tc, cpumask_equal(topology_sibling_cpumask((int)cpu), &smt));
		KTEST_EXPECT(tc, cpumask_equal(topology_core_cpumask((int)cpu), &pkg));
		KTEST_EXPECT(tc, cpumask_equal(cpu_llc_shared_mask((int)cpu), &llc));
		KTEST_EXPECT_EQ(tc, (unsigned int)c->booted_cores, cores);
	}
}

int smp_topology_init(void)
{
	return num_online_cpus() < (unsigned int)kCpus;
}

void maps_agree_with_the_records(struct ktest_case *tc)
{
	expect_maps_match_records(tc);
	/* The boot tests know the topology they asked QEMU for. */
	pr_info("smp_topology: CPU 0 siblings %*pbl core %*pbl llc %*pbl booted_cores %u max_smt %u\n",
		nr_cpumask_bits, cpumask_bits(topology_sibling_cpumask(0)), nr_cpumask_bits,
		cpumask_bits(topology_core_cpumask(0)), nr_cpumask_bits,
		cpumask_bits(cpu_llc_shared_mask(0)), cpu_data(0).booted_cores, __max_smt_threads);
}

/* ---- NMI back-traces ---- */

atomic_t spinning;

/* Busy until told to stop: its processor never reaches the idle loop. */
int busy_spin(void *unused)
{
	atomic_inc(&spinning);
	while (!kthread_should_stop())
		cpu_relax();
	return 0;
}

/* The boot tests look for the header and one line per processor: from
 * the busy ones their registers, from the idle ones where they idle. */
void backtraces_of_busy_and_idle_processors(struct ktest_case *tc)
{
	struct task_struct *t[kCpus] = {};
	struct cpumask all;
	on_cpu0 pin;

	KTEST_ASSERT(tc, pin.ok());
	atomic_set(&spinning, 0);
	for (unsigned int cpu = 1; cpu < (unsigned int)kCpus; cpu++) {
		t[cpu] = kthread_create_on_cpu(busy_spin, nullptr, cpu, "ktest_spin/%u");
		if (IS_ERR(t[cpu])) {
			t[cpu] = nullptr;
			continue;
		}
		wake_up_process(t[cpu]);
	}
	KTEST_EXPECT(tc, wait_for([] { return atomic_read(&spinning) == kCpus - 1; }));

	if (atomic_read(&spinning) == kCpus - 1) {
		cpumask_copy(&all, cpu_online_mask);
		pr_info("smp_topology: back-trace of busy processors\n");
		arch_trigger_cpumask_backtrace(&all, false);
	}
	for (unsigned int cpu = 1; cpu < (unsigned int)kCpus; cpu++)
		if (t[cpu])
			kthread_stop(t[cpu]);

	/* Time to reach the idle loop; the header line above says which
	 * request the lines after it answer. */
	mdelay(100);
	cpumask_copy(&all, cpu_online_mask);
	pr_info("smp_topology: back-trace of idle processors\n");
	arch_trigger_cpumask_backtrace(&all, true);
}

/* ---- An interrupt moved between processors ---- */

bool moved_handler_ran;

irqreturn_t note_arrival(int irq, void *dev)
{
	WRITE_ONCE(moved_handler_ran, true);
	return IRQ_HANDLED;
}

/* A vector-domain interrupt bound to CPU 1 is moved to CPU 2; CPU 1 keeps
 * the old vector until the interrupt has arrived on the new one, then the
 * clean-up IPI releases it. */
void moved_vector_released_after_arrival(struct ktest_case *tc)
{
	struct irq_alloc_info info;
	unsigned int old_vector, new_vector;
	struct irq_desc *desc;
	struct irq_data *d;
	int virq;

	init_irq_alloc_info(&info, cpumask_of(1));
	virq = irq_domain_alloc_irqs(x86_vector_domain, 1, NUMA_NO_NODE, &info);
	KTEST_ASSERT(tc, virq > 0);
	irq_set_handler((unsigned int)virq, handle_edge_irq);
	moved_handler_ran = false;
	if (request_irq((unsigned int)virq, note_arrival, IRQR_NO_THREAD, "topo-move", &info)) {
		KTEST_EXPECT(tc, false);
		irq_domain_free_irqs((unsigned int)virq, 1);
		return;
	}
	desc = irq_to_desc((unsigned int)virq);
	d = irq_get_irq_data((unsigned int)virq);
	old_vector = irq_cfg((unsigned int)virq)->vector;
	KTEST_EXPECT_EQ(tc, irq_cfg((unsigned int)virq)->dest_apicid, apic->calc_dest_apicid(1));
	KTEST_EXPECT(tc, per_cpu(vector_irq, 1)[old_vector] == desc);

	KTEST_EXPECT_EQ(tc, d->chip->irq_set_affinity(d, cpumask_of(2), false), (int)IRQ_SET_MASK_OK);
	new_vector = irq_cfg((unsigned int)virq)->vector;
	KTEST_EXPECT_EQ(tc, irq_cfg((unsigned int)virq)->dest_apicid, apic->calc_dest_apicid(2));
	KTEST_EXPECT(tc, per_cpu(vector_irq, 2)[new_vector] == desc);
	/* Nothing has arrived yet: an interrupt in flight may still use the
	 * old vector. */
	mdelay(20);
	KTEST_EXPECT(tc, per_cpu(vector_irq, 1)[old_vector] == desc);

	apic->send_IPI(2, (int)new_vector);
	KTEST_EXPECT(tc, wait_for([] { return READ_ONCE(moved_handler_ran); }));
	KTEST_EXPECT(tc, wait_for([=] { return per_cpu(vector_irq, 1)[old_vector] == VECTOR_UNUSED; }));
	KTEST_EXPECT(tc, per_cpu(vector_irq, 2)[new_vector] == desc);

	free_irq((unsigned int)virq, &info);
	irq_domain_free_irqs((unsigned int)virq, 1);
}

struct ktest_case smp_topology_cases[] = {
	KTEST_CASE(maps_agree_with_the_records),
	KTEST_CASE(moved_vector_released_after_arrival),
	KTEST_CASE(backtraces_of_busy_and_idle_processors),
};

} // namespace

KTEST_SUITE(smp_topology, smp_topology_cases, smp_topology_init);
