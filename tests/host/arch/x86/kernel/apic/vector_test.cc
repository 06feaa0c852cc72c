// The vector domain's move clean-up and processor hot-plug steps over the
// real matrix and domain code, with a fake local APIC that records the
// IPIs sent and answers IRR reads from a table.  Test threads become
// processors 0-3; an interrupt is "delivered" by installing a register
// frame whose orig_ax holds the complement of the vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../../../lib/klog_capture.h"

#include <asm/apic.h>
#include <asm/hw_irq.h>
#include <asm/io_apic.h>
#include <asm/irq_regs.h>
#include <asm/irq_vectors.h>
#include <asm/ptrace.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/percpu.h>
#include <tarel/radix-tree.h>

#include "support/host_smp.h"

extern "C" {
extern struct irq_domain *x86_vector_domain;
void smp_irq_move_cleanup_interrupt(struct pt_regs *regs);
}

namespace {

// ---- The fake local APIC ----

std::map<u32, u32> apic_regs;  // read by every processor alike
std::vector<std::pair<int, int>> ipis;  // (target, vector); -1 for self
struct apic fake_apic;
struct apic *saved_apic;

u32 fake_read(u32 reg) { return apic_regs[reg]; }
void fake_write(u32 reg, u32 v) {}
void fake_send_IPI(int cpu, int vector) { ipis.push_back({ cpu, vector }); }
void fake_send_IPI_self(int vector) { ipis.push_back({ -1, vector }); }

void set_irr(unsigned int vector, bool pending)
{
	u32 &w = apic_regs[APIC_IRR + vector / 32 * 0x10];

	if (pending)
		w |= 1u << (vector % 32);
	else
		w &= ~(1u << (vector % 32));
}

// Runs fn as processor cpu.
template <typename F> void on_cpu(int cpu, F fn)
{
	std::thread([&] {
		tarel_host_become_cpu(cpu, nullptr);
		fn();
	}).join();
}

// The interrupt of cfg arrives on vector at processor cpu.
void arrive(int cpu, struct irq_cfg *cfg, unsigned int vector)
{
	on_cpu(cpu, [&] {
		struct pt_regs regs = {};
		struct pt_regs *old;

		regs.orig_ax = ~(unsigned long)vector;
		old = set_irq_regs(&regs);
		irq_complete_move(cfg);
		set_irq_regs(old);
	});
}

void cleanup_ipi(int cpu)
{
	on_cpu(cpu, [] {
		struct pt_regs regs = {};

		regs.orig_ax = ~(unsigned long)IRQ_MOVE_CLEANUP_VECTOR;
		smp_irq_move_cleanup_interrupt(&regs);
	});
}

unsigned int allocated_on(int cpu)
{
	unsigned int n = 0;

	// The matrix counts per processor; ask it as that processor would.
	on_cpu(cpu, [&] {
		unsigned int v;

		for (v = FIRST_EXTERNAL_VECTOR; v < NR_VECTORS; v++) {
			struct irq_desc *d = per_cpu(vector_irq, cpu)[v];

			if (!IS_ERR_OR_NULL(d))
				n++;
		}
	});
	return n;
}

// The host's dynamic per-CPU memory is one block for all processors
// (support/percpu.cc): interrupt descriptors, whose counters are per-CPU,
// are made while only processor 0 is possible.
template <typename F> void with_descs(F fn)
{
	struct cpumask possible;

	cpumask_copy(&possible, cpu_possible_mask);
	cpumask_clear(&__cpu_possible_mask);
	cpumask_set_cpu(0, &__cpu_possible_mask);
	fn();
	cpumask_copy(&__cpu_possible_mask, &possible);
}

class Vectors : public ::testing::Test {
protected:
	struct cpumask saved_possible, saved_online;
	std::vector<unsigned int> irqs;

	static void SetUpTestSuite()
	{
		radix_tree_init();
		for (int cpu = 1; cpu < 4; cpu++)
			on_cpu(cpu, [] {});
		cpumask_clear(&__cpu_possible_mask);
		for (int cpu = 0; cpu < 4; cpu++)
			cpumask_set_cpu(cpu, &__cpu_possible_mask);
		saved_apic = apic;
		fake_apic = apic_flat;
		fake_apic.read = fake_read;
		fake_apic.write = fake_write;
		fake_apic.eoi_write = fake_write;
		fake_apic.send_IPI = fake_send_IPI;
		fake_apic.send_IPI_self = fake_send_IPI_self;
		apic = &fake_apic;
		ASSERT_EQ(arch_early_irq_init(), 0);
		// The clean-up vector is a system vector, never handed out;
		// this brings processor 0's vector space online.
		set_bit(IRQ_MOVE_CLEANUP_VECTOR, system_vectors);
		lapic_assign_system_vectors();
		// The other processors'.
		for (int cpu = 1; cpu < 4; cpu++) {
			set_cpu_online(cpu, true);
			on_cpu(cpu, [] {
				lock_vector_lock();
				lapic_online();
				unlock_vector_lock();
			});
		}
	}

	void SetUp() override
	{
		apic_regs.clear();
		ipis.clear();
		klog::clear();
		for (int cpu = 0; cpu < 4; cpu++)
			set_cpu_online(cpu, true);
	}

	void TearDown() override
	{
		for (unsigned int irq : irqs)
			irq_domain_free_irqs(irq, 1);
		irqs.clear();
		for (int cpu = 0; cpu < 4; cpu++)
			set_cpu_online(cpu, true);
	}

	// An interrupt of the vector domain with its vector on cpu.
	struct irq_data *irq_on(int cpu)
	{
		struct irq_alloc_info info;
		int virq;

		init_irq_alloc_info(&info, cpumask_of(cpu));
		with_descs([&] { virq = irq_domain_alloc_irqs(x86_vector_domain, 1, NUMA_NO_NODE, &info); });
		EXPECT_GT(virq, 0);
		if (virq <= 0)
			return nullptr;
		irqs.push_back((unsigned int)virq);
		struct irq_data *irqd = irq_domain_get_irq_data(x86_vector_domain, (unsigned int)virq);
		EXPECT_EQ(irq_domain_activate_irq(irqd, false), 0);
		return irqd;
	}

	int move(struct irq_data *irqd, int cpu)
	{
		return irqd->chip->irq_set_affinity(irqd, cpumask_of(cpu), false);
	}

	struct irq_desc *slot(int cpu, unsigned int vector) { return per_cpu(vector_irq, cpu)[vector]; }
};

TEST_F(Vectors, ArrivalOnTheNewVectorReleasesTheOldOneByIpi)
{
	struct irq_data *irqd = irq_on(1);
	ASSERT_NE(irqd, nullptr);
	struct irq_cfg *cfg = irqd_cfg(irqd);
	struct irq_desc *desc = irq_to_desc(irqd->irq);
	unsigned int old = cfg->vector;
	unsigned int on_cpu1 = allocated_on(1);

	ASSERT_EQ(move(irqd, 2), IRQ_SET_MASK_OK);
	unsigned int now = cfg->vector;
	EXPECT_EQ(slot(2, now), desc);
	EXPECT_EQ(slot(1, old), desc) << "the old vector stays bound";
	EXPECT_EQ(move(irqd, 3), -EBUSY) << "one move at a time";

	arrive(1, cfg, old);
	EXPECT_TRUE(ipis.empty()) << "an arrival on the old vector changes nothing";
	EXPECT_EQ(move(irqd, 3), -EBUSY);

	arrive(2, cfg, now);
	ASSERT_EQ(ipis.size(), 1u);
	EXPECT_EQ(ipis[0], std::make_pair(1, (int)IRQ_MOVE_CLEANUP_VECTOR));

	// Still pending on the old vector: the handler asks again.
	set_irr(old, true);
	cleanup_ipi(1);
	ASSERT_EQ(ipis.size(), 2u);
	EXPECT_EQ(ipis[1], std::make_pair(-1, (int)IRQ_MOVE_CLEANUP_VECTOR));
	EXPECT_EQ(slot(1, old), desc);

	set_irr(old, false);
	cleanup_ipi(1);
	EXPECT_EQ(ipis.size(), 2u);
	EXPECT_EQ(slot(1, old), nullptr);
	EXPECT_EQ(allocated_on(1), on_cpu1 - 1);
	EXPECT_EQ(move(irqd, 3), IRQ_SET_MASK_OK) << "the next move may start";
}

TEST_F(Vectors, OldProcessorOfflineGetsNoIpi)
{
	struct irq_data *irqd = irq_on(1);
	ASSERT_NE(irqd, nullptr);
	struct irq_cfg *cfg = irqd_cfg(irqd);
	struct irq_desc *desc = irq_to_desc(irqd->irq);
	unsigned int old = cfg->vector;

	ASSERT_EQ(move(irqd, 2), IRQ_SET_MASK_OK);
	set_cpu_online(1, false);
	arrive(2, cfg, cfg->vector);
	EXPECT_TRUE(ipis.empty());

	// Nothing left to release: a forced completion touches nothing.
	irq_force_complete_move(desc);
	EXPECT_EQ(slot(1, old), desc);
	EXPECT_EQ(klog::text, "");
	set_cpu_online(1, true);
	EXPECT_EQ(move(irqd, 3), IRQ_SET_MASK_OK);
}

TEST_F(Vectors, ForcedCompletionReportsAMoveStillInProgress)
{
	struct irq_data *irqd = irq_on(3);
	ASSERT_NE(irqd, nullptr);
	struct irq_cfg *cfg = irqd_cfg(irqd);
	unsigned int old = cfg->vector;

	ASSERT_EQ(move(irqd, 2), IRQ_SET_MASK_OK);
	irq_force_complete_move(irq_to_desc(irqd->irq));
	EXPECT_EQ(klog::text, "IRQ fixup: irq " + std::to_string(irqd->irq) +
				      " move in progress, old vector " + std::to_string(old) + "\n");
	EXPECT_EQ(slot(3, old), nullptr);
	EXPECT_TRUE(ipis.empty());
	EXPECT_EQ(move(irqd, 1), IRQ_SET_MASK_OK);
}

TEST_F(Vectors, ProcessorWithMoreVectorsThanTheOthersCanTakeStays)
{
	// Only processors 2 and 3 take part in the matrix.
	for (int cpu : { 0, 1 })
		on_cpu(cpu, [] { lapic_offline(); });

	std::vector<struct irq_data *> on2;
	for (int i = 0; i < 140; i++)
		on2.push_back(irq_on(2));
	for (int i = 0; i < 70; i++)
		irq_on(3);

	// Each processor has the vectors from 0x20 to the system vectors but
	// the clean-up vector and the 8259 cascade's; processor 3 has 70 of
	// them taken.
	unsigned int room = FIRST_SYSTEM_VECTOR - FIRST_EXTERNAL_VECTOR - 2 - 70;
	int ret = 0;
	on_cpu(2, [&] { ret = lapic_can_unplug_cpu(); });
	EXPECT_EQ(ret, -ENOSPC);
	EXPECT_EQ(klog::text, "CPU 2 has 140 vectors, " + std::to_string(room) +
				      " available. Cannot disable CPU\n");

	// Ten fewer on processor 2: processor 3's room is enough.
	for (int i = 0; i < 10; i++) {
		unsigned int irq = on2[i]->irq;

		irqs.erase(std::find(irqs.begin(), irqs.end(), irq));
		irq_domain_free_irqs(irq, 1);
	}
	klog::clear();
	on_cpu(2, [&] { ret = lapic_can_unplug_cpu(); });
	EXPECT_EQ(ret, 0);
	EXPECT_EQ(klog::text, "");

	for (int cpu : { 0, 1 })
		on_cpu(cpu, [] {
			lock_vector_lock();
			lapic_online();
			unlock_vector_lock();
		});
}

TEST_F(Vectors, OnlineInstallsOnlyThe8259sLegacyVectors)
{
	unsigned long saved = io_apic_irqs;

	with_descs([] { ASSERT_EQ(irq_alloc_descs(0, 0, 3, NUMA_NO_NODE), 0); });
	io_apic_irqs = ~0x5UL;  // lines 0 and 2 stay with the 8259
	on_cpu(1, [] {
		this_cpu_write(vector_irq[0x80], VECTOR_SHUTDOWN);
		lapic_offline();
		lock_vector_lock();
		lapic_online();
		unlock_vector_lock();
	});
	io_apic_irqs = saved;
	ASSERT_NE(irq_to_desc(2), nullptr);

	for (unsigned int v = 0; v < NR_VECTORS; v++) {
		struct irq_desc *want = nullptr;

		if (v == ISA_IRQ_VECTOR(0))
			want = irq_to_desc(0);
		if (v == ISA_IRQ_VECTOR(2))
			want = irq_to_desc(2);
		EXPECT_EQ(slot(1, v), want) << v;
	}
	irq_free_descs(0, 3);
}

} // namespace
