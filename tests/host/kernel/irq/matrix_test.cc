// The vector matrix on a small fixture: a few processors (test threads
// become them for the operations that act on "this CPU"), and after every
// step the counting invariant: on each online processor
//   available = alloc_size - systembits_inalloc - managed - ordinary allocated
// with global_available their sum and total_allocated the online
// processors' allocations.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "../../lib/klog_capture.h"
#include "support/host_smp.h"

#include <tarel/bitmap.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/irq_matrix.h>
#include <tarel/slab.h>

extern "C" unsigned int tarel_host_warn_count;

namespace {

// Runs f as processor cpu.
void on_cpu(int cpu, const std::function<void()> &f)
{
	if (cpu == 0) {
		f();
		return;
	}
	std::thread t([&] {
		tarel_host_become_cpu(cpu, nullptr);
		f();
	});
	t.join();
}

struct cpumask mask_of(std::initializer_list<int> cpus)
{
	struct cpumask m;
	cpumask_clear(&m);
	for (int c : cpus)
		cpumask_set_cpu(c, &m);
	return m;
}

class Matrix : public ::testing::Test {
protected:
	struct irq_matrix *m = nullptr;
	static constexpr int kCpus = 3;

	// A matrix of 256 vectors with [start, start + size) allocatable, and
	// the given processors online.
	void make(unsigned int start, unsigned int size, std::initializer_list<int> online)
	{
		m = irq_alloc_matrix(256, start, start + size);
		ASSERT_NE(m, nullptr);
		for (int c : online)
			on_cpu(c, [&] { irq_matrix_online(m); });
		check();
	}

	void check()
	{
		unsigned int global = 0, total = 0;
		for (int c = 0; c < kCpus; c++) {
			struct cpumap *cm = &m->maps[c];
			unsigned int ordinary = cm->allocated - cm->managed_allocated;
			if (!cm->online)
				continue;
			EXPECT_EQ(cm->available,
				  m->alloc_size - m->systembits_inalloc - cm->managed - ordinary)
				<< "cpu " << c;
			EXPECT_EQ((unsigned)bitmap_weight(cm->alloc_map, 256), cm->allocated) << "cpu " << c;
			global += cm->available;
			total += cm->allocated;
		}
		EXPECT_EQ(m->global_available, global);
		EXPECT_EQ(m->total_allocated, total);
	}

	void SetUp() override { klog::clear(); }
	void TearDown() override
	{
		if (m) {
			kfree(m->maps);
			kfree(m);
		}
	}
};

TEST_F(Matrix, OrdinaryAllocationSpreadsOverTheFreestProcessor)
{
	make(0x20, 150, {0, 1});
	struct cpumask both = mask_of({0, 1});
	unsigned int cpu = 99;

	// Equal counts: the first processor of the mask; then the other one,
	// which has more left.
	int v = irq_matrix_alloc(m, &both, false, &cpu);
	EXPECT_EQ(v, 0x20);
	EXPECT_EQ(cpu, 0u);
	check();
	v = irq_matrix_alloc(m, &both, false, &cpu);
	EXPECT_EQ(v, 0x20);
	EXPECT_EQ(cpu, 1u);
	check();
	// Lowest free vector first on the chosen processor.
	v = irq_matrix_alloc(m, &both, false, &cpu);
	EXPECT_EQ(v, 0x21);
	EXPECT_EQ(cpu, 0u);
	check();

	struct cpumask none = mask_of({});
	EXPECT_EQ(irq_matrix_alloc(m, &none, false, &cpu), -EINVAL);
	struct cpumask offline = mask_of({2});
	EXPECT_EQ(irq_matrix_alloc(m, &offline, false, &cpu), -ENOSPC);
	check();
}

TEST_F(Matrix, ExhaustionAndSystemVectors)
{
	// System vectors are marked while no processor is online yet; one
	// inside the range is never handed out and is not available.
	make(0x20, 4, {});
	irq_matrix_assign_system(m, 0x21, false);
	irq_matrix_assign_system(m, 0xf0, false);
	EXPECT_EQ(m->systembits_inalloc, 1u);
	irq_matrix_online(m);
	EXPECT_EQ(m->maps[0].available, 3u);
	struct cpumask c0 = mask_of({0});
	unsigned int cpu;
	int got[3];
	for (int &g : got)
		g = irq_matrix_alloc(m, &c0, false, &cpu);
	EXPECT_EQ(got[0], 0x20);
	EXPECT_EQ(got[1], 0x22);
	EXPECT_EQ(got[2], 0x23);
	EXPECT_EQ(irq_matrix_alloc(m, &c0, false, &cpu), -ENOSPC);
	check();
	on_cpu(1, [&] { irq_matrix_online(m); });
	EXPECT_EQ(m->maps[1].available, 3u);
	check();
}

TEST_F(Matrix, ManagedAllocationPicksTheLastOfEqualProcessors)
{
	make(0x20, 150, {0, 1});
	struct cpumask both = mask_of({0, 1});
	unsigned int cpu = 99;

	ASSERT_EQ(irq_matrix_reserve_managed(m, &both), 0);
	EXPECT_EQ(m->maps[0].managed, 1u);
	EXPECT_EQ(m->global_available, 298u);
	check();
	int v = irq_matrix_alloc_managed(m, &both, &cpu);
	EXPECT_EQ(v, 0x20);
	EXPECT_EQ(cpu, 1u);
	// The reservation already counted: available does not move.
	EXPECT_EQ(m->global_available, 298u);
	check();
	v = irq_matrix_alloc_managed(m, &both, &cpu);
	EXPECT_EQ(cpu, 0u);
	// Both reservations are used now.
	EXPECT_EQ(irq_matrix_alloc_managed(m, &both, &cpu), -ENOSPC);
	check();

	// Freeing a managed vector keeps its reservation; removing it then
	// gives the vector back.
	irq_matrix_free(m, 0, (unsigned)v, true);
	EXPECT_EQ(m->maps[0].managed, 1u);
	EXPECT_EQ(m->maps[0].managed_allocated, 0u);
	check();
	struct cpumask c0 = mask_of({0});
	irq_matrix_remove_managed(m, &c0);
	EXPECT_EQ(m->maps[0].managed, 0u);
	EXPECT_EQ(m->maps[0].available, 150u);
	check();
}

TEST_F(Matrix, FailedManagedReservationUndoesTheEarlierProcessors)
{
	make(0x20, 4, {0, 1, 2});
	struct cpumask c2 = mask_of({2});
	for (int i = 0; i < 4; i++)
		ASSERT_EQ(irq_matrix_reserve_managed(m, &c2), 0);
	unsigned int before = m->global_available;

	struct cpumask all = mask_of({0, 1, 2});
	EXPECT_EQ(irq_matrix_reserve_managed(m, &all), -ENOSPC);
	EXPECT_EQ(m->maps[0].managed, 0u);
	EXPECT_EQ(m->maps[1].managed, 0u);
	EXPECT_TRUE(bitmap_empty(m->maps[0].managed_map, 256));
	EXPECT_TRUE(bitmap_empty(m->maps[1].managed_map, 256));
	EXPECT_EQ(m->maps[2].managed, 4u);
	EXPECT_EQ(m->global_available, before);
	check();
}

TEST_F(Matrix, MisuseWarnsOnceAndChangesNothing)
{
	make(0x20, 10, {0});
	struct cpumask c0 = mask_of({0});
	unsigned int cpu;
	ASSERT_EQ(irq_matrix_alloc(m, &c0, false, &cpu), 0x20);
	struct irq_matrix before = *m;
	struct cpumap map_before = m->maps[0];

	unsigned int warns = tarel_host_warn_count;
	irq_matrix_free(m, 0, 0x25, false); // not allocated
	EXPECT_EQ(tarel_host_warn_count, warns + 1);
	irq_matrix_free(m, 0, 0x25, false); // the same site: once
	EXPECT_EQ(tarel_host_warn_count, warns + 1);
	EXPECT_EQ(m->global_available, before.global_available);
	EXPECT_EQ(m->total_allocated, before.total_allocated);
	EXPECT_EQ(m->maps[0].available, map_before.available);
	EXPECT_EQ(m->maps[0].allocated, map_before.allocated);
	check();

	// Assigning an allocated vector is refused the same way; a fresh one
	// counts like an allocation.
	irq_matrix_assign(m, 0x20);
	EXPECT_EQ(m->maps[0].allocated, 1u);
	irq_matrix_assign(m, 0x22);
	EXPECT_EQ(m->maps[0].allocated, 2u);
	check();
}

TEST_F(Matrix, AvailableWithoutThisProcessor)
{
	make(0x20, 80, {0, 1});
	struct cpumask c1 = mask_of({1});
	unsigned int cpu;
	for (int i = 0; i < 60; i++)
		ASSERT_GE(irq_matrix_alloc(m, &c1, false, &cpu), 0);
	EXPECT_EQ(irq_matrix_available(m, false), 100u);
	unsigned int without = 0;
	on_cpu(1, [&] { without = irq_matrix_available(m, true); });
	EXPECT_EQ(without, 80u);
	// Offline, the processor's share leaves the total and comes back
	// unchanged.
	on_cpu(1, [&] { irq_matrix_offline(m); });
	EXPECT_EQ(m->global_available, 80u);
	on_cpu(1, [&] { irq_matrix_online(m); });
	EXPECT_EQ(m->global_available, 100u);
	check();
}

TEST_F(Matrix, OverReservationIsLoggedOnceAndStillCounted)
{
	make(0x20, 2, {0});
	irq_matrix_reserve(m);
	irq_matrix_reserve(m);
	EXPECT_EQ(klog::text.find("Interrupt reservation exceeds"), std::string::npos);
	irq_matrix_reserve(m);
	EXPECT_NE(klog::text.find("Interrupt reservation exceeds available resources\n"),
		  std::string::npos);
	klog::clear();
	irq_matrix_reserve(m);
	EXPECT_EQ(klog::text, "");
	EXPECT_EQ(irq_matrix_reserved(m), 4u);

	// An allocation that held a reservation gives it up.
	struct cpumask c0 = mask_of({0});
	unsigned int cpu;
	ASSERT_GE(irq_matrix_alloc(m, &c0, true, &cpu), 0);
	EXPECT_EQ(irq_matrix_reserved(m), 3u);
	irq_matrix_remove_reserved(m);
	EXPECT_EQ(irq_matrix_reserved(m), 2u);
	check();
}

} // namespace
