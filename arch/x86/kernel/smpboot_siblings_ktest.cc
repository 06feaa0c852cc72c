/* In-kernel suite of the processors' topology maps, of taking processors
 * offline, of NMI back-traces and of an interrupt's move between
 * processors, on a machine of at least four processors (skipped on
 * fewer): every map agrees with the identification records, a processor
 * taken down leaves every mask and map and comes back, twenty down/up
 * cycles leave the maps as at boot, a reschedule for an offline processor
 * only warns, busy and idle processors answer a back-trace request, and
 * the old vector of a moved interrupt is released once the interrupt has
 * arrived on its new one.  The boot tests match what it prints (CPU 0's
 * maps, the back-trace lines) against the topology they give QEMU. */
#include <asm/apic.h>
#include <asm/cpumask.h>
#include <asm/hw_irq.h>
#include <asm/processor.h>
#include <asm/smp.h>
#include <asm/topology.h>
#include <tarel/atomic.h>
#include <tarel/cpu.h>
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
#include <tarel/sprintf.h>

extern "C" {
extern unsigned int __max_smt_threads;
void smp_send_reschedule(int cpu);
}

namespace {

constexpr int kCpus = 4;

/* The maps of one processor. */
struct topo_snapshot {
	struct cpumask sibling, core, llc;
	u16 booted_cores;
};

topo_snapshot at_boot[kCpus];

void snapshot(topo_snapshot *s)
{
	for (int cpu = 0; cpu < kCpus; cpu++) {
		cpumask_copy(&s[cpu].sibling, topology_sibling_cpumask(cpu));
		cpumask_copy(&s[cpu].core, topology_core_cpumask(cpu));
		cpumask_copy(&s[cpu].llc, cpu_llc_shared_mask(cpu));
		s[cpu].booted_cores = cpu_data(cpu).booted_cores;
	}
}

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
 * lag on a loaded host). */
template <typename F> bool wait_for(F cond)
{
	for (int i = 0; i < 10000; i++) {
		if (cond())
			return true;
		msleep(1);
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

bool in_any_map(unsigned int gone)
{
	for (int cpu = 0; cpu < kCpus; cpu++)
		if (cpumask_test_cpu(gone, topology_sibling_cpumask(cpu)) ||
		    cpumask_test_cpu(gone, topology_core_cpumask(cpu)) ||
		    cpumask_test_cpu(gone, cpu_llc_shared_mask(cpu)))
			return true;
	return false;
}

int smp_topology_init(void)
{
	if (num_online_cpus() < (unsigned int)kCpus)
		return 1;
	snapshot(at_boot);
	return 0;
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

/* ---- Taking processors offline ---- */

void down_clears_every_mask_and_map(struct ktest_case *tc)
{
	ktest_log_start();
	int err = cpu_down(3);
	ktest_log_stop();
	KTEST_ASSERT(tc, err == 0);
	KTEST_EXPECT(tc, ktest_log_has("smpboot: CPU 3 is now offline"));
	KTEST_EXPECT(tc, !cpu_online(3));
	KTEST_EXPECT(tc, !cpumask_test_cpu(3, cpu_callout_mask));
	KTEST_EXPECT(tc, !cpumask_test_cpu(3, cpu_callin_mask));
	KTEST_EXPECT(tc, !cpumask_test_cpu(3, cpu_initialized_mask));
	KTEST_EXPECT(tc, !cpumask_test_cpu(3, cpu_sibling_setup_mask));
	KTEST_EXPECT(tc, !cpumask_test_cpu(3, cpumask_of_node(cpu_to_node(3))));
	KTEST_EXPECT(tc, !in_any_map(3));
	KTEST_EXPECT_EQ(tc, (unsigned int)cpu_data(3).booted_cores, 0u);
	expect_maps_match_records(tc);

	/* Nothing is sent to it: the warning only. */
	ktest_log_start();
	smp_send_reschedule(3);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("sched: Unexpected reschedule of offline CPU#3!"));

	ktest_log_start();
	err = cpu_up(3);
	ktest_log_stop();
	KTEST_ASSERT(tc, err == 0);
	KTEST_EXPECT(tc, ktest_log_has("smpboot: Booting Node 0 Processor 3 APIC 0x3"));
	KTEST_EXPECT(tc, cpu_online(3));
	expect_maps_match_records(tc);
}

void twenty_cycles_leave_the_maps_as_at_boot(struct ktest_case *tc)
{
	topo_snapshot now[kCpus];

	for (int round = 0; round < 20; round++)
		for (unsigned int cpu = 1; cpu < (unsigned int)kCpus; cpu++) {
			KTEST_ASSERT(tc, cpu_down(cpu) == 0);
			expect_maps_match_records(tc);
			KTEST_ASSERT(tc, cpu_up(cpu) == 0);
		}
	snapshot(now);
	for (int cpu = 0; cpu < kCpus; cpu++) {
		KTEST_EXPECT(tc, cpumask_equal(&now[cpu].sibling, &at_boot[cpu].sibling));
		KTEST_EXPECT(tc, cpumask_equal(&now[cpu].core, &at_boot[cpu].core));
		KTEST_EXPECT(tc, cpumask_equal(&now[cpu].llc, &at_boot[cpu].llc));
		KTEST_EXPECT_EQ(tc, now[cpu].booted_cores, at_boot[cpu].booted_cores);
	}
	KTEST_EXPECT_EQ(tc, num_online_cpus(), (unsigned int)kCpus);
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

/* The boot tests look for the header and a trace of each busy
 * processor. */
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

	/* Idle processors say where they idle instead.  One that is just
	 * taking its tick when the NMI comes prints a trace of that: ask
	 * again until each has been caught in its idle loop. */
	bool idle_seen[kCpus] = {};
	for (int round = 0; round < 10; round++) {
		bool all_seen = true;

		msleep(20);
		cpumask_copy(&all, cpu_online_mask);
		ktest_log_start();
		arch_trigger_cpumask_backtrace(&all, true);
		ktest_log_stop();
		for (int cpu = 1; cpu < kCpus; cpu++) {
			char skipped[64];

			snprintf(skipped, sizeof(skipped), "NMI backtrace for cpu %d skipped: idling at ", cpu);
			idle_seen[cpu] = idle_seen[cpu] || ktest_log_has(skipped);
			all_seen = all_seen && idle_seen[cpu];
		}
		if (all_seen)
			break;
	}
	for (int cpu = 1; cpu < kCpus; cpu++)
		KTEST_EXPECT(tc, idle_seen[cpu]);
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
	KTEST_CASE(down_clears_every_mask_and_map),
	KTEST_CASE(twenty_cycles_leave_the_maps_as_at_boot),
};

} // namespace

KTEST_SUITE(smp_topology, smp_topology_cases, smp_topology_init);
