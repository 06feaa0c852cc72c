/* Per-CPU chunks made at run time, over a host stand-in for their memory:
 * a second chunk when the first is full, population of the pages an
 * allocation touches in every unit, atomic requests limited to populated
 * pages, and the balance work that populates ahead and releases surplus
 * free chunks, with the page counters kept exact throughout. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#define SLAB_ENV_LOG_ONLY
#include "mm/slab_env.h"

#include <tarel/bitmap.h>
#include <tarel/cpumask.h>
#include <tarel/percpu.h>
#include <tarel/workqueue.h>

#include "../../../mm/percpu-internal.h"
#include "support/host_services.h"
#include "support/percpu_vm.h"

/* Two possible processors with units of 8 pages; the first chunk is one
 * page of unit 0's region, fully populated. */
#define UNIT_PAGES 8
#define UNIT_SIZE (UNIT_PAGES * 4096)
#define NR_UNITS 2

extern "C" {
alignas(4096) char __per_cpu_start[NR_UNITS * UNIT_SIZE];
char __per_cpu_end[1];
char __per_cpu_load[1];
}

namespace {

class PercpuChunks : public ::testing::Test {
protected:
	static inline unsigned long offsets[NR_CPUS];
	static inline int unit_map[NR_CPUS];
	static inline unsigned long group_offsets[1] = { 0 };
	static inline size_t group_sizes[1] = { NR_UNITS * UNIT_SIZE };
	static inline struct list_head slots[16];
	static inline struct pcpu_chunk *first;

	struct cpumask saved_possible;
	unsigned int saved_nr_cpu_ids;

	void SetUp() override
	{
		saved_possible = __cpu_possible_mask;
		saved_nr_cpu_ids = nr_cpu_ids;
		cpumask_clear(&__cpu_possible_mask);
		for (unsigned int cpu = 0; cpu < NR_UNITS; cpu++) {
			cpumask_set_cpu(cpu, &__cpu_possible_mask);
			unit_map[cpu] = (int)cpu;
			offsets[cpu] = cpu * UNIT_SIZE;
		}
		nr_cpu_ids = NR_UNITS;

		pcpu_unit_size = UNIT_SIZE;
		pcpu_unit_pages = UNIT_PAGES;
		pcpu_nr_units = NR_UNITS;
		pcpu_unit_map = unit_map;
		pcpu_unit_offsets = offsets;
		pcpu_low_unit_cpu = 0;
		pcpu_high_unit_cpu = NR_UNITS - 1;
		pcpu_nr_groups = 1;
		pcpu_group_offsets = group_offsets;
		pcpu_group_sizes = group_sizes;
		pcpu_atom_size = 4096;
		pcpu_chunk_struct_size = (int)(sizeof(struct pcpu_chunk) + sizeof(unsigned long));
		pcpu_nr_slots = pcpu_size_to_slot(UNIT_SIZE - 1) + 2;
		ASSERT_LE(pcpu_nr_slots, 16);
		for (int i = 0; i < pcpu_nr_slots; i++)
			INIT_LIST_HEAD(&slots[i]);
		pcpu_slot = slots;
		pcpu_base_addr = __per_cpu_start;
		pcpu_reserved_chunk = nullptr;

		first = (struct pcpu_chunk *)calloc(1, sizeof(*first) + sizeof(unsigned long));
		first->alloc_map = (unsigned long *)calloc(BITS_TO_LONGS(PCPU_BITMAP_BLOCK_BITS), sizeof(long));
		first->bound_map = (unsigned long *)calloc(BITS_TO_LONGS(PCPU_BITMAP_BLOCK_BITS + 1), sizeof(long));
		first->md_blocks = (struct pcpu_block_md *)calloc(1, sizeof(struct pcpu_block_md));
		INIT_LIST_HEAD(&first->list);
		first->nr_pages = 1;
		pcpu_init_md_blocks(first);
		first->base_addr = __per_cpu_start;
		first->nr_populated = 1;
		first->nr_empty_pop_pages = 1;
		first->populated[0] = 1;
		first->immutable = true;
		first->contig_bits = PCPU_BITMAP_BLOCK_BITS;
		first->free_bytes = 4096;
		pcpu_first_chunk = first;
		pcpu_chunk_relocate(first, -1);
		pcpu_nr_empty_pop_pages = 1;
		pcpu_nr_populated = 1;

		pcpu_async_enabled = true;
		tarel_host_pcpu_fail_create = false;
		tarel_host_pcpu_populate_fail_after = -1;
		tarel_host_pcpu_bad_depopulate = 0;
	}

	void TearDown() override
	{
		cancel_work_sync(&pcpu_balance_work);
		/* Give back what a test left in run-time chunks. */
		for (int slot = 0; slot < pcpu_nr_slots; slot++) {
			struct pcpu_chunk *chunk, *next;

			list_for_each_entry_safe(chunk, next, &slots[slot], list) {
				if (chunk == first)
					continue;
				for (int page = 0; page < chunk->nr_pages; page++)
					if (test_bit(page, chunk->populated))
						pcpu_depopulate_chunk(chunk, page, page + 1);
				list_del(&chunk->list);
				pcpu_destroy_chunk(chunk);
			}
		}
		EXPECT_EQ(tarel_host_pcpu_chunks_live(), 0u);
		EXPECT_EQ(tarel_host_pcpu_bad_depopulate, 0u);

		free(first->alloc_map);
		free(first->bound_map);
		free(first->md_blocks);
		free(first);
		pcpu_first_chunk = nullptr;
		pcpu_nr_groups = 0;
		pcpu_async_enabled = false;
		__cpu_possible_mask = saved_possible;
		nr_cpu_ids = saved_nr_cpu_ids;
	}

	/* The copy of processor cpu of a per-CPU pointer. */
	static unsigned char *copy(void *ptr, unsigned int cpu)
	{
		return (unsigned char *)((char *)ptr - __per_cpu_start + (char *)pcpu_base_addr + offsets[cpu]);
	}

	static struct pcpu_chunk *chunk_of(void *ptr)
	{
		return pcpu_chunk_addr_search(ptr);
	}

	/* The populated-page counters agree with the chunks' bitmaps. */
	static void expect_counters_exact()
	{
		unsigned long populated = 0;
		int empty = 0;

		for (int slot = 0; slot < pcpu_nr_slots; slot++) {
			struct pcpu_chunk *chunk;

			list_for_each_entry(chunk, &slots[slot], list) {
				EXPECT_EQ(chunk->nr_populated, bitmap_weight(chunk->populated, chunk->nr_pages));
				populated += chunk->nr_populated;
				empty += chunk->nr_empty_pop_pages;
			}
		}
		EXPECT_EQ(pcpu_nr_populated, populated);
		EXPECT_EQ(pcpu_nr_empty_pop_pages, empty);
		EXPECT_EQ(pcpu_nr_pages(), populated * NR_UNITS);
	}

	/* A sleeping allocation, then what it queued for the balance work,
	 * run as a worker would. */
	static void *alloc_settled(size_t size, size_t align)
	{
		void *p = __alloc_percpu(size, align);
		tarel_host_run_work();
		return p;
	}

	/* Fills the first chunk's one page. */
	static void *fill_first()
	{
		void *p = alloc_settled(4096, 4096);
		EXPECT_EQ(chunk_of(p), first);
		return p;
	}
};

TEST_F(PercpuChunks, SecondChunkServesEveryUnit)
{
	/* The first chunk's last populated free page goes: the balance work
	 * makes a chunk and populates four of its pages ahead. */
	void *full = fill_first();
	EXPECT_EQ(tarel_host_pending_work(), 0u);
	ASSERT_EQ(tarel_host_pcpu_chunks_live(), 1u);
	EXPECT_EQ(pcpu_nr_empty_pop_pages, 4);

	void *p = alloc_settled(64, 8);
	ASSERT_NE(p, nullptr);
	struct pcpu_chunk *chunk = chunk_of(p);
	ASSERT_NE(chunk, nullptr);
	EXPECT_NE(chunk, first);
	EXPECT_FALSE(chunk->immutable);
	EXPECT_EQ(chunk->nr_populated, 4);

	/* Cleared in both units, over the poison that fresh pages hold; each
	 * processor's copy is its own. */
	for (unsigned int cpu = 0; cpu < NR_UNITS; cpu++) {
		SCOPED_TRACE(cpu);
		EXPECT_TRUE(tarel_host_pcpu_mapped(copy(p, cpu)));
		for (int i = 0; i < 64; i++)
			EXPECT_EQ(copy(p, cpu)[i], 0) << i;
		copy(p, cpu)[0] = (unsigned char)(0x10 + cpu);
	}
	EXPECT_EQ(copy(p, 1) - copy(p, 0), UNIT_SIZE);
	EXPECT_EQ(copy(p, 0)[0], 0x10);
	EXPECT_EQ(copy(p, 1)[0], 0x11);

	/* Pages 1-4: page 4 is populated for the request itself, in both
	 * units.  No populated page is left empty, so the balance work
	 * populates the chunk's last three pages and one of a new chunk. */
	void *q = alloc_settled(4 * 4096, 4096);
	ASSERT_NE(q, nullptr);
	EXPECT_EQ(chunk_of(q), chunk);
	EXPECT_EQ(copy(q, 0) - copy(p, 0), 4096);
	EXPECT_TRUE(tarel_host_pcpu_mapped(copy(q, 1) + 3 * 4096));
	EXPECT_EQ(copy(q, 1)[4 * 4096 - 1], 0);
	EXPECT_EQ(chunk->nr_populated, UNIT_PAGES);
	EXPECT_EQ(tarel_host_pcpu_chunks_live(), 2u);
	EXPECT_EQ(pcpu_nr_empty_pop_pages, 4);
	expect_counters_exact();

	free_percpu(q);
	free_percpu(p);
	free_percpu(full);
	expect_counters_exact();
}

/* Of entirely free chunks the balance work keeps the one at the head of
 * the last slot (the one freed last) and gives back the others with all
 * their pages. */
TEST_F(PercpuChunks, BalanceReleasesSurplusFreeChunks)
{
	void *full = fill_first();
	void *a = alloc_settled(UNIT_SIZE, 4096);
	void *b = alloc_settled(UNIT_SIZE, 4096);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	struct pcpu_chunk *ca = chunk_of(a), *cb = chunk_of(b);
	ASSERT_NE(ca, cb);
	/* Each full chunk made the balance work prepare the next one. */
	EXPECT_EQ(tarel_host_pcpu_chunks_live(), 3u);
	EXPECT_EQ(ca->nr_populated, UNIT_PAGES);
	expect_counters_exact();

	/* Queued by the first free (another free chunk exists), run by the
	 * worker. */
	free_percpu(a);
	EXPECT_EQ(tarel_host_pending_work(), 1u);
	free_percpu(b);
	EXPECT_EQ(tarel_host_run_work(), 1u);

	EXPECT_EQ(tarel_host_pcpu_chunks_live(), 1u);
	ASSERT_FALSE(list_empty(&slots[pcpu_nr_slots - 1]));
	EXPECT_EQ(list_first_entry(&slots[pcpu_nr_slots - 1], struct pcpu_chunk, list), cb);
	EXPECT_EQ(cb->nr_empty_pop_pages, UNIT_PAGES);
	EXPECT_EQ(pcpu_nr_populated, 1UL + UNIT_PAGES);
	expect_counters_exact();

	/* The kept chunk serves the next request without a new one. */
	void *c = __alloc_percpu(8, 8);
	EXPECT_EQ(chunk_of(c), cb);
	EXPECT_EQ(tarel_host_pcpu_chunks_live(), 1u);
	free_percpu(c);
	free_percpu(full);
}

/* Atomic requests never populate: with no populated free page they fail,
 * and the balance work then makes a chunk and populates four pages, which
 * serve exactly four page-sized atomic requests. */
TEST_F(PercpuChunks, AtomicRequestsUseOnlyPopulatedPages)
{
	tarel_host_pcpu_fail_create = true;
	void *full = fill_first();
	tarel_host_pcpu_fail_create = false;
	std::vector<void *> got;

	klog::clear();
	EXPECT_EQ(__alloc_percpu_gfp(8, 8, GFP_NOWAIT), nullptr);
	EXPECT_EQ(klog::flushed(), "");
	EXPECT_EQ(tarel_host_pcpu_chunks_live(), 0u);
	EXPECT_EQ(tarel_host_pending_work(), 1u);
	tarel_host_run_work();
	ASSERT_EQ(tarel_host_pcpu_chunks_live(), 1u);
	EXPECT_EQ(pcpu_nr_empty_pop_pages, 4);

	for (void *p; (p = __alloc_percpu_gfp(4096, 4096, GFP_NOWAIT)); )
		got.push_back(p);
	ASSERT_EQ(got.size(), 4u);
	struct pcpu_chunk *chunk = chunk_of(got[0]);
	for (void *p : got) {
		EXPECT_EQ(chunk_of(p), chunk);
		EXPECT_TRUE(tarel_host_pcpu_mapped(copy(p, 0)));
		EXPECT_TRUE(tarel_host_pcpu_mapped(copy(p, 1)));
		EXPECT_EQ(copy(p, 1)[4095], 0);
	}
	/* The failed fifth request asks for four pages: the rest of the
	 * chunk. */
	tarel_host_run_work();
	EXPECT_EQ(chunk->nr_populated, UNIT_PAGES);
	EXPECT_EQ(pcpu_nr_empty_pop_pages, 4);
	expect_counters_exact();

	for (void *q : got)
		free_percpu(q);
	free_percpu(full);
	expect_counters_exact();
}

TEST_F(PercpuChunks, FailuresLeaveNothingBehind)
{
	tarel_host_pcpu_fail_create = true;
	void *full = fill_first();

	struct {
		const char *what;
		bool fail_create;
		long populate_fail_after;
		const char *report;
	} const cases[] = {
		{ "no chunk", true, -1, "size=64 align=8 atomic=0, failed to allocate new chunk" },
		{ "no page", false, 0, "size=64 align=8 atomic=0, failed to populate" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		tarel_host_pcpu_fail_create = c.fail_create;
		tarel_host_pcpu_populate_fail_after = c.populate_fail_after;
		klog::clear();
		EXPECT_EQ(__alloc_percpu(64, 8), nullptr);
		EXPECT_NE(klog::flushed().find(c.report), std::string::npos) << klog::flushed();
		tarel_host_pcpu_fail_create = false;
		tarel_host_pcpu_populate_fail_after = -1;
	}

	/* The chunk made for the failed population is whole again and
	 * serves the next request from its start. */
	ASSERT_EQ(tarel_host_pcpu_chunks_live(), 1u);
	void *p = alloc_settled(64, 8);
	ASSERT_NE(p, nullptr);
	struct pcpu_chunk *chunk = chunk_of(p);
	EXPECT_EQ((char *)copy(p, 0) - (char *)chunk->base_addr, 0);
	EXPECT_EQ(chunk->free_bytes, UNIT_SIZE - 64);
	expect_counters_exact();
	free_percpu(p);
	free_percpu(full);
}

} // namespace
