// The numbers that steer the allocator: per-CPU batch and high marks,
// watermarks, min_free_kbytes, lowmem reserves; the VM counters with their
// per-CPU deltas and thresholds; the fragmentation index; zone lists over
// several nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_zone.h"
#include "../lib/klog_capture.h"

extern "C" {
extern u8 *numa_distance;
extern int numa_distance_cnt;
extern int user_min_free_kbytes;
}

namespace {

TEST(ZoneTuning, BatchAndHighFromZoneSize)
{
	FakeNode node({ { ZONE_NORMAL, 0, 1024 } });
	struct zone *z = node.zone();
	struct {
		unsigned long managed;
		int fraction;
		int want_batch_size; // zone_batchsize
		int want_high, want_batch;
	} cases[] = {
		{ 100, 0, 0, 0, 1 },          // a tiny zone: batch 0 gives high 0, batch 1
		{ 8191, 0, 0, 0, 1 },         // below 32 MiB
		{ 8192, 0, 1, 6, 1 },
		{ 262144, 0, 63, 378, 63 },   // 1 GiB
		{ 1UL << 30, 0, 63, 378, 63 }, // capped at 1 MiB worth of pages
		{ 8000, 8, 0, 1000, 96 },     // the fraction: high / 4 capped at 96
		{ 800, 8, 0, 100, 25 },
	};
	per_cpu_pageset set;

	for (const auto &c : cases) {
		z->managed_pages = c.managed;
		percpu_pagelist_fraction = c.fraction;
		EXPECT_EQ(zone_batchsize(z), c.want_batch_size) << c.managed;
		pageset_init(&set);
		pageset_set_high_and_batch(z, &set);
		EXPECT_EQ(set.pcp.high, c.want_high) << c.managed << "/" << c.fraction;
		EXPECT_EQ(set.pcp.batch, c.want_batch) << c.managed << "/" << c.fraction;
	}
	percpu_pagelist_fraction = 0;
}

TEST(ZoneTuning, WatermarksAndMinFreeKbytes)
{
	FakeNode node({ { ZONE_NORMAL, 0, 1024 } });
	struct zone *z = node.zone();
	int saved_min = min_free_kbytes, saved_user = user_min_free_kbytes;

	// A zone of 1,000,000 pages with min 1000: the scale factor's gap wins.
	z->managed_pages = 1000000;
	min_free_kbytes = 4000;
	setup_per_zone_wmarks();
	EXPECT_EQ(z->watermark[WMARK_MIN], 1000u);
	EXPECT_EQ(z->watermark[WMARK_LOW], 2000u);
	EXPECT_EQ(z->watermark[WMARK_HIGH], 3000u);
	EXPECT_EQ(totalreserve_pages, 3000u);

	struct {
		unsigned long managed;
		int user;
		int want;
	} cases[] = {
		{ 1048576, -1, 8192 },      // 4 GiB: sqrt(4194304 * 16)
		{ 100, -1, 128 },           // tiny: raised to 128
		{ 1UL << 32, -1, 65536 },   // huge: capped
		{ 1048576, 10000, 10000 },  // a written value is kept
	};
	for (const auto &c : cases) {
		z->managed_pages = c.managed;
		for (auto &w : z->watermark)
			w = 0;
		min_free_kbytes = c.user > 0 ? c.user : 1024;
		user_min_free_kbytes = c.user;
		klog::clear();
		init_per_zone_wmark_min();
		EXPECT_EQ(min_free_kbytes, c.want) << c.managed;
		if (c.user > 0)
			EXPECT_NE(klog::text.find("min_free_kbytes is not updated to 8192 because user defined value 10000 is preferred"),
				  std::string::npos);
		// The min mark is this zone's whole share.
		EXPECT_EQ(z->watermark[WMARK_MIN], (unsigned long)c.want / 4) << c.managed;
	}
	min_free_kbytes = saved_min;
	user_min_free_kbytes = saved_user;
}

TEST(ZoneTuning, LowmemReserveFollowsThePagesAbove)
{
	FakeNode node({ { ZONE_DMA, 0, 1024 }, { ZONE_DMA32, 1024, 1024 }, { ZONE_NORMAL, 2048, 1024 } });
	pg_data_t *pgdat = node.pgdat;

	pgdat->node_zones[ZONE_DMA].managed_pages = 4000;
	pgdat->node_zones[ZONE_DMA32].managed_pages = 500000;
	pgdat->node_zones[ZONE_NORMAL].managed_pages = 3200000;
	setup_per_zone_lowmem_reserve();
	struct zone *dma = node.zone(ZONE_DMA), *dma32 = node.zone(ZONE_DMA32), *normal = node.zone(ZONE_NORMAL);
	EXPECT_EQ(dma->lowmem_reserve[ZONE_DMA], 0);
	EXPECT_EQ(dma->lowmem_reserve[ZONE_DMA32], 500000 / 256);
	EXPECT_EQ(dma->lowmem_reserve[ZONE_NORMAL], (500000 + 3200000) / 256);
	EXPECT_EQ(dma32->lowmem_reserve[ZONE_NORMAL], 3200000 / 256);
	EXPECT_EQ(normal->lowmem_reserve[ZONE_NORMAL], 0);
	EXPECT_EQ(dma32->lowmem_reserve[ZONE_MOVABLE], 3200000 / 256);
	// The total reserve: the largest reserve above each zone, capped at
	// its pages.
	EXPECT_EQ(pgdat->totalreserve_pages, 4000u + 3200000 / 256 + 0);
}

// --- Counters ------------------------------------------------------------

TEST(VmStat, DeltasFoldPastTheThreshold)
{
	FakeNode node({ { ZONE_NORMAL, 0, 1024 } });
	struct zone *z = node.zone();
	per_cpu_pageset *p = z->pageset;
	auto counter = [&] { return atomic_long_read(&z->vm_stat[NR_ZONE_ACTIVE_ANON]); };

	// 43 increments at threshold 42 fold 43 + 21 and leave -21.
	p->stat_threshold = 42;
	for (int i = 0; i < 43; i++)
		__inc_zone_state(z, NR_ZONE_ACTIVE_ANON);
	EXPECT_EQ(counter(), 64);
	EXPECT_EQ(p->vm_stat_diff[NR_ZONE_ACTIVE_ANON], -21);
	EXPECT_EQ(zone_page_state_snapshot(z, NR_ZONE_ACTIVE_ANON), 43u);

	// The same with the compare-exchange form at threshold 32.
	p->vm_stat_diff[NR_ZONE_ACTIVE_ANON] = 0;
	atomic_long_set(&z->vm_stat[NR_ZONE_ACTIVE_ANON], 0);
	p->stat_threshold = 32;
	for (int i = 0; i < 33; i++)
		inc_zone_page_state(node.page(0), NR_ZONE_ACTIVE_ANON);
	EXPECT_EQ(counter(), 49);
	EXPECT_EQ(p->vm_stat_diff[NR_ZONE_ACTIVE_ANON], -16);

	// A plain change by 40 folds all of it.
	p->vm_stat_diff[NR_ZONE_ACTIVE_ANON] = 0;
	atomic_long_set(&z->vm_stat[NR_ZONE_ACTIVE_ANON], 0);
	mod_zone_page_state(z, NR_ZONE_ACTIVE_ANON, 40);
	EXPECT_EQ(counter(), 40);
	EXPECT_EQ(p->vm_stat_diff[NR_ZONE_ACTIVE_ANON], 0);

	// Decrements overshoot the other way.
	for (int i = 0; i < 33; i++)
		dec_zone_page_state(node.page(0), NR_ZONE_ACTIVE_ANON);
	EXPECT_EQ(counter(), 40 - 49);
	EXPECT_EQ(p->vm_stat_diff[NR_ZONE_ACTIVE_ANON], 16);

	// Threshold 0 folds every update.
	p->stat_threshold = 0;
	p->vm_stat_diff[NR_ZONE_ACTIVE_ANON] = 0;
	atomic_long_set(&z->vm_stat[NR_ZONE_ACTIVE_ANON], 0);
	__dec_zone_state(z, NR_ZONE_ACTIVE_ANON);
	EXPECT_EQ(counter(), -1);
	EXPECT_EQ(zone_page_state(z, NR_ZONE_ACTIVE_ANON), 0u) << "negative reads as 0";
	EXPECT_EQ(p->vm_stat_diff[NR_ZONE_ACTIVE_ANON], 0);

	// Folding a CPU's deltas moves them into the counters.
	p->stat_threshold = 100;
	mod_zone_page_state(z, NR_ZONE_ACTIVE_ANON, 7);
	EXPECT_TRUE(need_update(0));
	cpu_vm_stats_fold(0);
	EXPECT_EQ(counter(), 6);
	EXPECT_FALSE(need_update(0));
}

TEST(VmStat, ThresholdsAndTheBootSet)
{
	FakeNode node({ { ZONE_NORMAL, 0, 1024 } });
	struct zone *z = node.zone();
	int cpus_fls = 0;
	for (unsigned int n = num_online_cpus(); n; n >>= 1)
		cpus_fls++;

	z->managed_pages = 262144; // 1 GiB: 8 units of 128 MiB, fls 4
	EXPECT_EQ(calculate_normal_threshold(z), 2 * cpus_fls * 5);
	z->managed_pages = 1UL << 40; // fls(2^25) = 26
	EXPECT_EQ(calculate_normal_threshold(z), std::min(125, 2 * cpus_fls * 27));
	z->watermark[WMARK_MIN] = 100;
	z->watermark[WMARK_LOW] = 100;
	EXPECT_EQ(calculate_pressure_threshold(z), 1);

	z->managed_pages = 262144;
	refresh_zone_stat_thresholds();
	EXPECT_EQ(z->pageset->stat_threshold, 2 * cpus_fls * 5);
	// A zone still on the shared boot set keeps threshold 0.
	z->pageset = &boot_pageset;
	boot_pageset.stat_threshold = 0;
	refresh_zone_stat_thresholds();
	EXPECT_EQ(boot_pageset.stat_threshold, 0);
}

TEST(VmStat, FragmentationIndex)
{
	struct contig_page_info info = { 8, 8, 0 };
	EXPECT_EQ(__fragmentation_index(2, &info), 625);
	info = { 16, 1, 1 };
	EXPECT_EQ(__fragmentation_index(2, &info), -1000);
	info = { 0, 0, 0 };
	EXPECT_EQ(__fragmentation_index(2, &info), 0);
	info = { 8, 8, 0 };
	EXPECT_EQ(__fragmentation_index(MAX_ORDER, &info), 0);

	FakeNode node({ { ZONE_NORMAL, 0, 1024 } });
	for (unsigned long pfn = 0; pfn < 16; pfn += 2)
		__free_pages(node.page(pfn), 0);
	EXPECT_EQ(fragmentation_index(node.zone(), 2), 625);
	EXPECT_EQ(fragmentation_index(node.zone(), 0), -1000);
}

TEST(VmStat, CounterNamesLineUpWithTheItems)
{
	EXPECT_STREQ(vmstat_text[NR_FREE_PAGES], "nr_free_pages");
	EXPECT_STREQ(vmstat_text[NR_VM_ZONE_STAT_ITEMS + NUMA_OTHER], "numa_other");
	EXPECT_STREQ(vmstat_text[NR_VM_ZONE_STAT_ITEMS + NR_VM_NUMA_STAT_ITEMS + NR_WRITTEN], "nr_written");
	int events = NR_VM_ZONE_STAT_ITEMS + NR_VM_NUMA_STAT_ITEMS + NR_VM_NODE_STAT_ITEMS + 2;
	EXPECT_STREQ(vmstat_text[events + PGALLOC_NORMAL], "pgalloc_normal");
	EXPECT_STREQ(vmstat_text[events + PGFREE], "pgfree");
	EXPECT_STREQ(vmstat_text[events + SWAP_RA_HIT], "swap_ra_hit");
}

// --- Zone lists over several nodes -----------------------------------------

// Extra nodes beside the fake node 0: descriptors with one populated
// normal zone each, no memory map (zone lists only look at the zones).
class Nodes {
public:
	Nodes(FakeNode &node0, int n, const std::vector<u8> &distances) : dist(distances)
	{
		saved_online = node_states[N_ONLINE];
		saved_memory = node_states[N_MEMORY];
		saved_nr_online = nr_online_nodes;
		for (int nid = 1; nid < n; nid++) {
			pg_data_t *pgdat = static_cast<pg_data_t *>(std::calloc(1, sizeof(pg_data_t)));
			pgdat->node_id = nid;
			for (int i = 0; i < MAX_NR_ZONES; i++) {
				zone_init_internals(&pgdat->node_zones[i], (enum zone_type)i, 0, 0);
				pgdat->node_zones[i].zone_pgdat = pgdat;
				pgdat->node_zones[i].node = nid;
			}
			pgdat->node_zones[ZONE_NORMAL].present_pages = 1024;
			pgdat->node_zones[ZONE_NORMAL].managed_pages = 1024;
			init_currently_empty_zone(&pgdat->node_zones[ZONE_NORMAL], 1UL << 30, 1024);
			node_data[nid] = pgdat;
			extra.push_back(pgdat);
		}
		for (int nid = 0; nid < n; nid++) {
			node_set_online(nid);
			node_set_state(nid, N_MEMORY);
		}
		numa_distance = dist.data();
		numa_distance_cnt = n;
		(void)node0;
	}
	~Nodes()
	{
		for (auto *p : extra) {
			node_data[p->node_id] = nullptr;
			std::free(p);
		}
		node_states[N_ONLINE] = saved_online;
		node_states[N_MEMORY] = saved_memory;
		nr_online_nodes = saved_nr_online;
		numa_distance = nullptr;
		numa_distance_cnt = 0;
	}

	static std::vector<int> fallback_nodes(pg_data_t *pgdat, int list = ZONELIST_FALLBACK)
	{
		std::vector<int> v;
		for (struct zoneref *z = pgdat->node_zonelists[list]._zonerefs; z->zone; z++)
			if (v.empty() || v.back() != z->zone->node)
				v.push_back(z->zone->node);
		return v;
	}

private:
	std::vector<u8> dist;
	std::vector<pg_data_t *> extra;
	nodemask_t saved_online, saved_memory;
	unsigned int saved_nr_online;
};

TEST(Zonelist, TwoNodesLocalFirst)
{
	FakeNode node({ { ZONE_DMA32, 0, 1024 }, { ZONE_NORMAL, 1024, 1024 } });
	Nodes nodes(node, 2, { 10, 20, 20, 10 });

	klog::clear();
	build_all_zonelists(nullptr);
	EXPECT_EQ(Nodes::fallback_nodes(NODE_DATA(0)), (std::vector<int>{ 0, 1 }));
	EXPECT_EQ(Nodes::fallback_nodes(NODE_DATA(1)), (std::vector<int>{ 1, 0 }));
	EXPECT_EQ(Nodes::fallback_nodes(NODE_DATA(0), ZONELIST_NOFALLBACK), (std::vector<int>{ 0 }));
	// Highest zone first within a node, terminator last.
	struct zoneref *z = NODE_DATA(0)->node_zonelists[ZONELIST_FALLBACK]._zonerefs;
	EXPECT_EQ(z[0].zone_idx, ZONE_NORMAL);
	EXPECT_EQ(z[1].zone_idx, ZONE_DMA32);
	EXPECT_EQ(z[2].zone->node, 1);
	EXPECT_EQ(z[3].zone, nullptr);
	EXPECT_NE(klog::text.find("Built 2 zonelists, mobility grouping on.  Total pages: 3072\n"), std::string::npos)
		<< klog::text;
	EXPECT_NE(klog::text.find("Policy zone: Normal\n"), std::string::npos);

	// A request bound to its node never leaves it.
	node.free_range(0, 2048);
	for (int i = 0; i < 3; i++) {
		struct page *p = __alloc_pages_nodemask(GFP_KERNEL | __GFP_THISNODE, 10, 0, nullptr);
		if (i < 2) {
			ASSERT_NE(p, nullptr);
			EXPECT_EQ(page_to_nid(p), 0);
		} else {
			EXPECT_EQ(p, nullptr) << "node 1 has memory, but the request is bound to node 0";
		}
	}
}

TEST(Zonelist, FirstRemoteNodeRotatesAtEqualDistance)
{
	FakeNode node({ { ZONE_NORMAL, 0, 1024 } });
	std::vector<u8> d(16, 20);
	for (int i = 0; i < 4; i++)
		d[i * 4 + i] = 10;
	Nodes nodes(node, 4, d);

	build_all_zonelists(nullptr);
	EXPECT_EQ(Nodes::fallback_nodes(NODE_DATA(0)), (std::vector<int>{ 0, 1, 2, 3 }));
	EXPECT_EQ(Nodes::fallback_nodes(NODE_DATA(1)), (std::vector<int>{ 1, 2, 3, 0 }));
	EXPECT_EQ(Nodes::fallback_nodes(NODE_DATA(2)), (std::vector<int>{ 2, 3, 0, 1 }));
	EXPECT_EQ(Nodes::fallback_nodes(NODE_DATA(3)), (std::vector<int>{ 3, 0, 1, 2 }));
}

TEST(Zonelist, SmallMemoryTurnsMobilityGroupingOff)
{
	FakeNode node({ { ZONE_NORMAL, 0, 2048 } });

	klog::clear();
	build_all_zonelists(nullptr);
	EXPECT_EQ(page_group_by_mobility_disabled, 1);
	EXPECT_NE(klog::text.find("Built 1 zonelists, mobility grouping off.  Total pages: 2048\n"),
		  std::string::npos);
	EXPECT_EQ(gfpflags_to_migratetype(GFP_HIGHUSER_MOVABLE), MIGRATE_UNMOVABLE);
	page_group_by_mobility_disabled = 0;
	EXPECT_EQ(gfpflags_to_migratetype(GFP_HIGHUSER_MOVABLE), MIGRATE_MOVABLE);
	EXPECT_EQ(gfp_zone(GFP_HIGHUSER_MOVABLE), ZONE_MOVABLE);
	EXPECT_EQ(gfp_zone(__GFP_MOVABLE), ZONE_NORMAL);
}

} // namespace
