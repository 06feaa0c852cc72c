/* The per-CPU first chunk's unit layout: unit sizes, units per allocation
 * and the grouping of processors by node distance, with the layout record
 * taken from boot memory over a host buffer. */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#define SLAB_ENV_LOG_ONLY
#include "mm/slab_env.h"

#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/memblock.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>

#include "../../../mm/percpu-internal.h"
#include "support/host_services.h"

extern "C" {
alignas(4096) char __per_cpu_start[4096];
char __per_cpu_end[1];
char __per_cpu_load[1];
extern unsigned long page_offset_base;
}

namespace {

constexpr size_t K = 1024;

struct memblock_region *const init_memory = memblock.memory.regions;
struct memblock_region *const init_reserved = memblock.reserved.regions;

void reset_type(struct memblock_type &t, struct memblock_region *init)
{
	t.regions = init;
	t.max = INIT_MEMBLOCK_REGIONS;
	t.cnt = 1;
	t.total_size = 0;
	t.regions[0] = { 0, 0, MEMBLOCK_NONE, MAX_NUMNODES };
}

/* Processors 0 and 1 on node 0, 2 and 3 on node 1. */
int two_nodes(unsigned int from, unsigned int to)
{
	return (from / 2 == to / 2) ? 10 : 20;
}

int one_node(unsigned int, unsigned int)
{
	return 10;
}

class PercpuLayout : public ::testing::Test {
protected:
	void *arena = nullptr;

	void SetUp() override
	{
		// Host addresses are their own physical addresses; boot memory
		// is one aligned buffer, and the slab allocator is not running.
		page_offset_base = 0;
		tarel_host_slab_not_started = true;
		reset_type(memblock.memory, init_memory);
		reset_type(memblock.reserved, init_reserved);
		memblock.current_limit = MEMBLOCK_ALLOC_ANYWHERE;
		arena = aligned_alloc(1 << 20, 1 << 20);
		ASSERT_EQ(memblock_add((phys_addr_t)arena, 1 << 20), 0);

		saved_possible = __cpu_possible_mask;
		saved_nr_cpu_ids = nr_cpu_ids;
		cpumask_clear(&__cpu_possible_mask);
		for (unsigned int cpu = 0; cpu < 4; cpu++)
			cpumask_set_cpu(cpu, &__cpu_possible_mask);
		nr_cpu_ids = 4;
	}

	void TearDown() override
	{
		__cpu_possible_mask = saved_possible;
		nr_cpu_ids = saved_nr_cpu_ids;
		reset_type(memblock.memory, init_memory);
		reset_type(memblock.reserved, init_reserved);
		tarel_host_slab_not_started = false;
		free(arena);
	}

	struct cpumask saved_possible;
	unsigned int saved_nr_cpu_ids;
};

TEST_F(PercpuLayout, UnitSizesAndUnitsPerAllocation)
{
	struct Case {
		const char *what;
		size_t dyn, atom;
		pcpu_fc_cpu_distance_fn_t *distance;
		size_t unit_size, upa, dyn_size;
	} const cases[] = {
		/* 8 units would fit one 2-MiB atom but leave 4 unused, more
		 * than a third of 4 processors: 4 units of 512 KiB. */
		{ "embedded, 2-MiB atom", 28 * K, 2048 * K, one_node, 524288, 4, 28 * K },
		{ "embedded, page atom", 28 * K, 4 * K, one_node, 139264, 1, 28 * K },
		/* The page layout asks for no dynamic space: widened to 12 KiB. */
		{ "page layout", 0, 4 * K, nullptr, 122880, 1, 12 * K },
		{ "small dynamic space widened", 4 * K, 4 * K, one_node, 122880, 1, 12 * K },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		struct pcpu_alloc_info *ai = pcpu_build_alloc_info_sized(102400, 8 * K, c.dyn, c.atom, c.distance);
		ASSERT_FALSE(IS_ERR_OR_NULL(ai));
		EXPECT_EQ(ai->static_size, 102400u);
		EXPECT_EQ(ai->reserved_size, 8 * K);
		EXPECT_EQ(ai->dyn_size, c.dyn_size);
		EXPECT_EQ(ai->unit_size, c.unit_size);
		EXPECT_EQ(ai->alloc_size / ai->unit_size, c.upa);
		EXPECT_EQ(ai->nr_groups, 1);
		EXPECT_EQ(ai->groups[0].nr_units, 4);
		for (int u = 0; u < 4; u++)
			EXPECT_EQ(ai->groups[0].cpu_map[u], (unsigned int)u);
		pcpu_free_alloc_info(ai);
	}
}

TEST_F(PercpuLayout, ProcessorsFartherThanLocalGoApart)
{
	struct pcpu_alloc_info *ai = pcpu_build_alloc_info_sized(102400, 8 * K, 28 * K, 4 * K, two_nodes);
	ASSERT_FALSE(IS_ERR_OR_NULL(ai));
	ASSERT_EQ(ai->nr_groups, 2);
	for (int g = 0; g < 2; g++) {
		SCOPED_TRACE(g);
		ASSERT_EQ(ai->groups[g].nr_units, 2);
		EXPECT_EQ(ai->groups[g].cpu_map[0], (unsigned int)(2 * g));
		EXPECT_EQ(ai->groups[g].cpu_map[1], (unsigned int)(2 * g + 1));
		/* Back to back until the first chunk places them. */
		EXPECT_EQ(ai->groups[g].base_offset, (unsigned long)(2 * g) * ai->unit_size);
	}
	pcpu_free_alloc_info(ai);
}

/* Two groups of two with a 2-MiB atom: four units per allocation would
 * waste half of each, so two are chosen. */
TEST_F(PercpuLayout, WasteDecidesUnitsPerAllocation)
{
	struct pcpu_alloc_info *ai = pcpu_build_alloc_info_sized(102400, 8 * K, 28 * K, 2048 * K, two_nodes);
	ASSERT_FALSE(IS_ERR_OR_NULL(ai));
	EXPECT_EQ(ai->nr_groups, 2);
	EXPECT_EQ(ai->alloc_size / ai->unit_size, 2u);
	EXPECT_EQ(ai->unit_size, 1024 * K);
	pcpu_free_alloc_info(ai);
}

/* The layout dump: one line of sizes, then the allocations with their
 * group and the processor of each unit, a dash for an unused unit (the
 * host log stamps every line with time 0). */
TEST_F(PercpuLayout, DumpNamesEveryUnit)
{
	struct Case {
		const char *what;
		unsigned int nr_cpus;
		pcpu_fc_cpu_distance_fn_t *distance;
		const char *dump;
	} const cases[] = {
		{ "two nodes, two units per allocation", 4, two_nodes,
		  "[    0.000000] pcpu-alloc: s102400 r8192 d28672 u1048576 alloc=1*2097152\n"
		  "[    0.000000] pcpu-alloc: [0] 0 1 [1] 2 3 \n" },
		/* Four units per allocation waste one unit of three: allowed. */
		{ "three processors, one unused unit", 3, one_node,
		  "[    0.000000] pcpu-alloc: s102400 r8192 d28672 u524288 alloc=1*2097152\n"
		  "[    0.000000] pcpu-alloc: [0] 0 1 2 - \n" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		cpumask_clear(&__cpu_possible_mask);
		for (unsigned int cpu = 0; cpu < c.nr_cpus; cpu++)
			cpumask_set_cpu(cpu, &__cpu_possible_mask);
		nr_cpu_ids = c.nr_cpus;

		struct pcpu_alloc_info *ai = pcpu_build_alloc_info_sized(102400, 8 * K, 28 * K, 2048 * K, c.distance);
		ASSERT_FALSE(IS_ERR_OR_NULL(ai));
		klog::clear();
		pcpu_dump_alloc_info(KERN_INFO, ai);
		EXPECT_EQ(klog::flushed(), c.dump);
		pcpu_free_alloc_info(ai);
	}
}

} // namespace
