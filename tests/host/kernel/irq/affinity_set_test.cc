// Setting a line's affinity over a fake chip whose irq_set_affinity can be
// told to answer -EBUSY: changes applied at once, left pending for the
// next event, taken without the chip until activation, and the start-up
// choice among the default, the user's set and the line's node.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "lib/klog_capture.h"
#include "support/host_smp.h"

#include <asm/topology.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/irqflags.h>
#include <tarel/radix-tree.h>

#include "../../../../kernel/irq/internals.h"

namespace {

int chip_result;       // what the chip's irq_set_affinity answers
int chip_calls;
std::string last_mask; // the mask it was last asked for

std::string cpus_of(const struct cpumask *m)
{
	std::string s;
	unsigned int cpu;

	for_each_cpu(cpu, m) {
		if (!s.empty())
			s += ",";
		s += std::to_string(cpu);
	}
	return "{" + s + "}";
}

int fake_set_affinity(struct irq_data *d, const struct cpumask *mask, bool force)
{
	chip_calls++;
	last_mask = cpus_of(mask);
	if (chip_result >= 0)
		cpumask_copy(irq_data_get_effective_affinity_mask(d), mask);
	return chip_result;
}
void fake_mask(struct irq_data *d) {}
// As the APIC chip's acknowledgement does: a pending move is carried out.
void fake_ack(struct irq_data *d) { irq_move_irq(d); }

struct irq_chip affinity_chip = {
	.name = "fake-affinity",
	.irq_ack = fake_ack,
	.irq_mask = fake_mask,
	.irq_unmask = fake_mask,
	.irq_set_affinity = fake_set_affinity,
};

irqreturn_t handler(int irq, void *dev) { return IRQ_HANDLED; }

cpumask_t mask_of(std::initializer_list<unsigned int> cpus)
{
	cpumask_t m = {};
	for (unsigned int c : cpus)
		cpumask_set_cpu(c, &m);
	return m;
}

class Affinity : public ::testing::Test {
protected:
	unsigned int irq = 0;
	cpumask_t saved_online, saved_possible, saved_default, saved_node0, saved_node1;
	unsigned int saved_nr_node_ids;

	void SetUp() override
	{
		static bool once = [] {
			radix_tree_init();
			return true;
		}();
		(void)once;
		chip_result = IRQ_SET_MASK_OK;
		chip_calls = 0;
		last_mask.clear();
		klog::clear();
		// Four online CPUs; node 0 holds 0-1, node 1 holds 2-3.
		cpumask_copy(&saved_online, &__cpu_online_mask);
		cpumask_copy(&saved_possible, &__cpu_possible_mask);
		cpumask_copy(&saved_default, &irq_default_affinity);
		cpumask_copy(&saved_node0, &node_to_cpumask_map[0]);
		cpumask_copy(&saved_node1, &node_to_cpumask_map[1]);
		saved_nr_node_ids = nr_node_ids;
		__cpu_online_mask = mask_of({0, 1, 2, 3});
		__cpu_possible_mask = mask_of({0, 1, 2, 3});
		irq_default_affinity = mask_of({0, 1, 2, 3});
		node_to_cpumask_map[0] = mask_of({0, 1});
		node_to_cpumask_map[1] = mask_of({2, 3});
		nr_node_ids = 2;

		int n = irq_alloc_desc_from(200, -1);
		ASSERT_GE(n, 200);
		irq = (unsigned int)n;
		irq_set_chip_and_handler(irq, &affinity_chip, handle_edge_irq);
	}

	void TearDown() override
	{
		struct irq_desc *desc = irq_to_desc(irq);
		if (desc && desc->action)
			free_irq(irq, desc->action->dev_id);
		irq_free_desc(irq);
		cpumask_copy(&__cpu_online_mask, &saved_online);
		cpumask_copy(&__cpu_possible_mask, &saved_possible);
		cpumask_copy(&irq_default_affinity, &saved_default);
		cpumask_copy(&node_to_cpumask_map[0], &saved_node0);
		cpumask_copy(&node_to_cpumask_map[1], &saved_node1);
		nr_node_ids = saved_nr_node_ids;
	}

	struct irq_desc *desc() { return irq_to_desc(irq); }
	struct irq_data *data() { return irq_get_irq_data(irq); }
	std::string affinity() { return cpus_of(irq_data_get_affinity_mask(data())); }

	void event()
	{
		unsigned long flags;
		local_irq_save(flags);
		generic_handle_irq(irq);
		local_irq_restore(flags);
	}
};

TEST_F(Affinity, AppliedAtOnceWhenTheChipMayBeMovedNow)
{
	irqd_set(data(), IRQD_MOVE_PCNTXT);
	cpumask_t m = mask_of({2});
	ASSERT_EQ(__irq_set_affinity(irq, &m, false), 0);
	EXPECT_EQ(affinity(), "{2}");
	EXPECT_EQ(chip_calls, 1);
	EXPECT_TRUE(irqd_is_set(data(), IRQD_AFFINITY_SET));
	EXPECT_FALSE(irqd_is_set(data(), IRQD_SETAFFINITY_PENDING));
}

// The chip is busy: an unforced change waits with its mask for the next
// event, whose acknowledgement carries it out.
TEST_F(Affinity, BusyChipLeavesTheChangePendingForTheNextEvent)
{
	ASSERT_EQ(request_irq(irq, handler, IRQR_NO_THREAD, "aff", &irq), 0);
	irqd_set(data(), IRQD_MOVE_PCNTXT);
	chip_result = -EBUSY;
	chip_calls = 0;
	cpumask_t m = mask_of({1, 3});

	ASSERT_EQ(__irq_set_affinity(irq, &m, false), 0);
	EXPECT_TRUE(irqd_is_set(data(), IRQD_SETAFFINITY_PENDING));
	EXPECT_EQ(cpus_of(desc()->pending_mask), "{1,3}");

	// Still busy at the next event: the change stays pending.
	event();
	EXPECT_TRUE(irqd_is_set(data(), IRQD_SETAFFINITY_PENDING));
	EXPECT_EQ(cpus_of(desc()->pending_mask), "{1,3}");

	chip_result = IRQ_SET_MASK_OK;
	event();
	EXPECT_FALSE(irqd_is_set(data(), IRQD_SETAFFINITY_PENDING));
	EXPECT_EQ(affinity(), "{1,3}");
	EXPECT_EQ(last_mask, "{1,3}");
	EXPECT_TRUE(cpumask_empty(desc()->pending_mask));

	// A forced change is not deferred: the chip's answer is returned.
	chip_result = -EBUSY;
	EXPECT_EQ(__irq_set_affinity(irq, &m, true), -EBUSY);
	EXPECT_FALSE(irqd_is_set(data(), IRQD_SETAFFINITY_PENDING));
}

// Without process-context moves every change waits for an event.
TEST_F(Affinity, WithoutProcessContextMovesEveryChangeWaits)
{
	cpumask_t m = mask_of({3});
	ASSERT_EQ(__irq_set_affinity(irq, &m, false), 0);
	EXPECT_EQ(chip_calls, 0);
	EXPECT_TRUE(irqd_is_set(data(), IRQD_SETAFFINITY_PENDING));
	EXPECT_TRUE(irqd_is_set(data(), IRQD_AFFINITY_SET));
}

TEST_F(Affinity, InactiveLineTakesTheMaskAtActivation)
{
	irqd_set(data(), IRQD_AFFINITY_ON_ACTIVATE);
	cpumask_t m = mask_of({2, 3});
	ASSERT_EQ(__irq_set_affinity(irq, &m, false), 0);
	EXPECT_EQ(chip_calls, 0);
	EXPECT_EQ(affinity(), "{2,3}");
	EXPECT_EQ(cpus_of(irq_data_get_effective_affinity_mask(data())), "{2,3}");
	EXPECT_TRUE(irqd_is_set(data(), IRQD_AFFINITY_SET));
}

TEST_F(Affinity, ChipWithoutAffinityRefuses)
{
	cpumask_t m = mask_of({1});
	EXPECT_EQ(__irq_set_affinity(99999, &m, false), -EINVAL);
	affinity_chip.irq_set_affinity = nullptr;
	EXPECT_EQ(__irq_set_affinity(irq, &m, false), -EINVAL);
	EXPECT_FALSE(irq_can_set_affinity(irq));
	affinity_chip.irq_set_affinity = fake_set_affinity;
	EXPECT_TRUE(irq_can_set_affinity(irq));
	irqd_set(data(), IRQD_AFFINITY_MANAGED);
	EXPECT_FALSE(irq_can_set_affinity_usr(irq));
	irqd_clear(data(), IRQD_AFFINITY_MANAGED);
}

TEST_F(Affinity, HintIsKeptAndItsResultNotReported)
{
	irqd_set(data(), IRQD_MOVE_PCNTXT);
	chip_result = -ENOSPC;
	cpumask_t m = mask_of({2});
	EXPECT_EQ(irq_set_affinity_hint(irq, &m), 0);
	EXPECT_EQ(desc()->affinity_hint, &m);
	EXPECT_EQ(chip_calls, 1);
	EXPECT_EQ(irq_set_affinity_hint(irq, nullptr), 0);
	EXPECT_EQ(desc()->affinity_hint, nullptr);
	EXPECT_EQ(chip_calls, 1);
	EXPECT_EQ(irq_set_affinity_hint(99999, &m), -EINVAL);
}

// The start-up choice: (base set) ∩ online, narrowed to the line's node
// only when that leaves CPUs.
TEST_F(Affinity, StartupAffinity)
{
	const struct {
		const char *what;
		std::initializer_list<unsigned int> user; // empty: no user set
		int node;
		const char *want;
		bool keeps_user_flag;
	} cases[] = {
		{"default, no node", {}, NUMA_NO_NODE, "{0,1,2,3}", false},
		{"default, narrowed to node 1", {}, 1, "{2,3}", false},
		{"user set meets the node", {1, 2}, 1, "{2}", true},
		{"user set misses the node: kept whole", {0, 1}, 1, "{0,1}", true},
		{"user set with no online CPU: the default", {5, 6}, NUMA_NO_NODE, "{0,1,2,3}", false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		irqd_clear(data(), IRQD_AFFINITY_SET);
		cpumask_copy(irq_data_get_affinity_mask(data()), &irq_default_affinity);
		if (c.user.size()) {
			cpumask_t m = mask_of(c.user);
			cpumask_copy(irq_data_get_affinity_mask(data()), &m);
			irqd_set(data(), IRQD_AFFINITY_SET);
		}
		data()->common->node = (unsigned int)c.node;
		{
			scoped_guard<raw_spinlock_t, irqsave> g(&desc()->lock);
			EXPECT_EQ(irq_setup_affinity(desc()), 0);
		}
		EXPECT_EQ(affinity(), c.want);
		EXPECT_EQ(irqd_is_set(data(), IRQD_AFFINITY_SET), c.keeps_user_flag);
	}
}

// CPU 0 (this test's processor) goes away: a line set to {0} is sent to
// the online CPUs and reported; a managed one is shut down silently and
// started again when CPU 0 returns.
TEST_F(Affinity, LinesFollowTheOutgoingAndReturningCpu)
{
	irqd_set(data(), IRQD_MOVE_PCNTXT);
	cpumask_t only0 = mask_of({0});
	cpumask_copy(irq_data_get_affinity_mask(data()), &only0);
	irqd_set(data(), IRQD_AFFINITY_SET);
	ASSERT_EQ(request_irq(irq, handler, IRQR_NO_THREAD, "aff", &irq), 0);
	ASSERT_EQ(affinity(), "{0}");

	int m = irq_alloc_desc_from(300, -1);
	ASSERT_GE(m, 300);
	unsigned int managed = (unsigned int)m;
	irq_set_chip_and_handler(managed, &affinity_chip, handle_edge_irq);
	struct irq_data *md = irq_get_irq_data(managed);
	irqd_set(md, IRQD_AFFINITY_MANAGED | IRQD_MOVE_PCNTXT);
	cpumask_copy(irq_data_get_affinity_mask(md), &only0);
	ASSERT_EQ(request_irq(managed, handler, IRQR_NO_THREAD, "managed", &managed), 0);
	ASSERT_TRUE(irqd_is_started(md));

	klog::clear();
	__cpu_online_mask = mask_of({1, 2, 3});
	{
		unsigned long flags;
		local_irq_save(flags);
		irq_migrate_all_off_this_cpu();
		local_irq_restore(flags);
	}
	EXPECT_EQ(affinity(), "{1,2,3}");
	EXPECT_NE(klog::text.find("IRQ " + std::to_string(irq) + ": no longer affine to CPU0"),
		  std::string::npos)
		<< klog::text;
	EXPECT_TRUE(irqd_is_set(md, IRQD_MANAGED_SHUTDOWN));
	EXPECT_FALSE(irqd_is_started(md));
	EXPECT_EQ(cpus_of(irq_data_get_affinity_mask(md)), "{0}");
	EXPECT_EQ(klog::text.find("IRQ " + std::to_string(managed)), std::string::npos);

	__cpu_online_mask = mask_of({0, 1, 2, 3});
	EXPECT_EQ(irq_affinity_online_cpu(0), 0);
	EXPECT_FALSE(irqd_is_set(md, IRQD_MANAGED_SHUTDOWN));
	EXPECT_TRUE(irqd_is_started(md));

	free_irq(managed, &managed);
	irq_free_desc(managed);
}

} // namespace
