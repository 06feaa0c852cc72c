/* VM statistics: zone, node and NUMA counters kept as per-CPU deltas that
 * fold into the shared atomics past a per-CPU threshold, per-CPU event
 * counts, the threshold formulas, folding, and the fragmentation index.
 *
 * A delta is a signed byte (the NUMA deltas 16 bits), changed only by its
 * own CPU.  Zones still on the boot per-CPU set share it with every other
 * zone, so their threshold stays 0: every update folds at once and the
 * shared deltas always read 0. */

#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/string.h>
#include <tarel/start_kernel.h>
#include <tarel/vmstat.h>
#include <asm/topology.h>

#include "internal.h"


extern "C" {
atomic_long_t vm_zone_stat[NR_VM_ZONE_STAT_ITEMS];
atomic_long_t vm_numa_stat[NR_VM_NUMA_STAT_ITEMS];
atomic_long_t vm_node_stat[NR_VM_NODE_STAT_ITEMS];
/* NUMA statistics are collected while this is 1 ("numa_stat"). */
int sysctl_vm_numa_stat = 1;
}

DEFINE_PER_CPU(struct vm_event_state, vm_event_states);

/* The NUMA deltas fold just below their 16-bit limit. */
#define NUMA_STATS_THRESHOLD (U16_MAX - 2)

extern "C" const char *const vmstat_text[] = {
	/* enum zone_stat_item */
	"nr_free_pages",
	"nr_zone_inactive_anon",
	"nr_zone_active_anon",
	"nr_zone_inactive_file",
	"nr_zone_active_file",
	"nr_zone_unevictable",
	"nr_zone_write_pending",
	"nr_mlock",
	"nr_page_table_pages",
	"nr_kernel_stack",
	"nr_bounce",
	"nr_zspages",
	"nr_free_cma",
	/* enum numa_stat_item */
	"numa_hit",
	"numa_miss",
	"numa_foreign",
	"numa_interleave",
	"numa_local",
	"numa_other",
	/* enum node_stat_item */
	"nr_inactive_anon",
	"nr_active_anon",
	"nr_inactive_file",
	"nr_active_file",
	"nr_unevictable",
	"nr_slab_reclaimable",
	"nr_slab_unreclaimable",
	"nr_isolated_anon",
	"nr_isolated_file",
	"workingset_refault",
	"workingset_activate",
	"workingset_nodereclaim",
	"nr_anon_pages",
	"nr_mapped",
	"nr_file_pages",
	"nr_dirty",
	"nr_writeback",
	"nr_writeback_temp",
	"nr_shmem",
	"nr_shmem_hugepages",
	"nr_shmem_pmdmapped",
	"nr_anon_transparent_hugepages",
	"nr_unstable",
	"nr_vmscan_write",
	"nr_vmscan_immediate_reclaim",
	"nr_dirtied",
	"nr_written",
	"", /* NR_INDIRECTLY_RECLAIMABLE_BYTES: not shown */
	/* the dirty thresholds */
	"nr_dirty_threshold",
	"nr_dirty_background_threshold",
	/* enum vm_event_item */
	"pgpgin",
	"pgpgout",
	"pswpin",
	"pswpout",
	"pgalloc_dma",
	"pgalloc_dma32",
	"pgalloc_normal",
	"pgalloc_movable",
	"allocstall_dma",
	"allocstall_dma32",
	"allocstall_normal",
	"allocstall_movable",
	"pgskip_dma",
	"pgskip_dma32",
	"pgskip_normal",
	"pgskip_movable",
	"pgfree",
	"pgactivate",
	"pgdeactivate",
	"pglazyfree",
	"pgfault",
	"pgmajfault",
	"pglazyfreed",
	"pgrefill",
	"pgsteal_kswapd",
	"pgsteal_direct",
	"pgscan_kswapd",
	"pgscan_direct",
	"pgscan_direct_throttle",
	"zone_reclaim_failed",
	"pginodesteal",
	"slabs_scanned",
	"kswapd_inodesteal",
	"kswapd_low_wmark_hit_quickly",
	"kswapd_high_wmark_hit_quickly",
	"pageoutrun",
	"pgrotated",
	"drop_pagecache",
	"drop_slab",
	"oom_kill",
	"numa_pte_updates",
	"numa_huge_pte_updates",
	"numa_hint_faults",
	"numa_hint_faults_local",
	"numa_pages_migrated",
	"pgmigrate_success",
	"pgmigrate_fail",
	"compact_migrate_scanned",
	"compact_free_scanned",
	"compact_isolated",
	"compact_stall",
	"compact_fail",
	"compact_success",
	"compact_daemon_wake",
	"compact_daemon_migrate_scanned",
	"compact_daemon_free_scanned",
	"htlb_buddy_alloc_success",
	"htlb_buddy_alloc_fail",
	"unevictable_pgs_culled",
	"unevictable_pgs_scanned",
	"unevictable_pgs_rescued",
	"unevictable_pgs_mlocked",
	"unevictable_pgs_munlocked",
	"unevictable_pgs_cleared",
	"unevictable_pgs_stranded",
	"balloon_inflate",
	"balloon_deflate",
	"balloon_migrate",
	"swap_ra",
	"swap_ra_hit",
};
static_assert(ARRAY_SIZE(vmstat_text) == 119);
static_assert(ARRAY_SIZE(vmstat_text) == (int)NR_VM_ZONE_STAT_ITEMS + (int)NR_VM_NUMA_STAT_ITEMS +
						 (int)NR_VM_NODE_STAT_ITEMS + 2 + (int)NR_VM_EVENT_ITEMS);

/* ---------------------------------------------------------------------
 * Updates with preemption held off
 * --------------------------------------------------------------------- */

extern "C" void __mod_zone_page_state(struct zone *zone, enum zone_stat_item item, long delta)
{
	preempt_disable();
	struct per_cpu_pageset *pcp = this_cpu_ptr(zone->pageset);
	long x = delta + pcp->vm_stat_diff[item];
	long t = pcp->stat_threshold;

	if (unlikely(x > t || x < -t)) {
		zone_page_state_add(x, zone, item);
		x = 0;
	}
	pcp->vm_stat_diff[item] = (s8)x;
	preempt_enable();
}
EXPORT_SYMBOL(__mod_zone_page_state);

extern "C" void __mod_node_page_state(struct pglist_data *pgdat, enum node_stat_item item,
				      long delta)
{
	preempt_disable();
	struct per_cpu_nodestat *pcp = this_cpu_ptr(pgdat->per_cpu_nodestats);
	long x = delta + pcp->vm_node_stat_diff[item];
	long t = pcp->stat_threshold;

	if (unlikely(x > t || x < -t)) {
		node_page_state_add(x, pgdat, item);
		x = 0;
	}
	pcp->vm_node_stat_diff[item] = (s8)x;
	preempt_enable();
}

/* An increment that folds overshoots by half a threshold, leaving room
 * before the next fold; a decrement likewise in the other direction. */
extern "C" void __inc_zone_state(struct zone *zone, enum zone_stat_item item)
{
	preempt_disable();
	struct per_cpu_pageset *pcp = this_cpu_ptr(zone->pageset);
	long v = pcp->vm_stat_diff[item] + 1;
	long t = pcp->stat_threshold;

	if (unlikely(v > t)) {
		long overstep = t >> 1;

		zone_page_state_add(v + overstep, zone, item);
		v = -overstep;
	}
	pcp->vm_stat_diff[item] = (s8)v;
	preempt_enable();
}

extern "C" void __dec_zone_state(struct zone *zone, enum zone_stat_item item)
{
	preempt_disable();
	struct per_cpu_pageset *pcp = this_cpu_ptr(zone->pageset);
	long v = pcp->vm_stat_diff[item] - 1;
	long t = pcp->stat_threshold;

	if (unlikely(v < -t)) {
		long overstep = t >> 1;

		zone_page_state_add(v - overstep, zone, item);
		v = overstep;
	}
	pcp->vm_stat_diff[item] = (s8)v;
	preempt_enable();
}

extern "C" void __inc_node_state(struct pglist_data *pgdat, enum node_stat_item item)
{
	preempt_disable();
	struct per_cpu_nodestat *pcp = this_cpu_ptr(pgdat->per_cpu_nodestats);
	long v = pcp->vm_node_stat_diff[item] + 1;
	long t = pcp->stat_threshold;

	if (unlikely(v > t)) {
		long overstep = t >> 1;

		node_page_state_add(v + overstep, pgdat, item);
		v = -overstep;
	}
	pcp->vm_node_stat_diff[item] = (s8)v;
	preempt_enable();
}

extern "C" void __dec_node_state(struct pglist_data *pgdat, enum node_stat_item item)
{
	preempt_disable();
	struct per_cpu_nodestat *pcp = this_cpu_ptr(pgdat->per_cpu_nodestats);
	long v = pcp->vm_node_stat_diff[item] - 1;
	long t = pcp->stat_threshold;

	if (unlikely(v < -t)) {
		long overstep = t >> 1;

		node_page_state_add(v - overstep, pgdat, item);
		v = overstep;
	}
	pcp->vm_node_stat_diff[item] = (s8)v;
	preempt_enable();
}

extern "C" void __inc_zone_page_state(struct page *page, enum zone_stat_item item)
{
	__inc_zone_state(page_zone(page), item);
}

extern "C" void __dec_zone_page_state(struct page *page, enum zone_stat_item item)
{
	__dec_zone_state(page_zone(page), item);
}

extern "C" void __inc_node_page_state(struct page *page, enum node_stat_item item)
{
	__inc_node_state(page_pgdat(page), item);
}

extern "C" void __dec_node_page_state(struct page *page, enum node_stat_item item)
{
	__dec_node_state(page_pgdat(page), item);
}

extern "C" void __inc_numa_state(struct zone *zone, enum numa_stat_item item)
{
	preempt_disable();
	struct per_cpu_pageset *pcp = this_cpu_ptr(zone->pageset);
	unsigned long v = pcp->vm_numa_stat_diff[item] + 1UL;

	if (unlikely(v > NUMA_STATS_THRESHOLD)) {
		zone_numa_state_add((long)v, zone, item);
		v = 0;
	}
	pcp->vm_numa_stat_diff[item] = (u16)v;
	preempt_enable();
}

/* ---------------------------------------------------------------------
 * Updates safe anywhere: CPU-local compare-exchange on the delta
 * --------------------------------------------------------------------- */

/* overstep_mode: 0 for a plain change, 1 after an increment, -1 after a
 * decrement.  A task that moved between reading the pointer and the
 * exchange updates the old CPU's delta atomically, which stays correct;
 * the threshold it used may be that CPU's, which the next update mends. */
static void mod_delta_state(s8 *diff, const s8 *threshold, long delta, int overstep_mode,
			    long *fold)
{
	s8 o = __atomic_load_n(diff, __ATOMIC_RELAXED);

	for (;;) {
		long z = 0;
		long t = READ_ONCE(*threshold);
		long n = delta + o;

		if (n > t || n < -t) {
			long os = overstep_mode * (t >> 1);

			z = n + os;
			n = -os;
		}
		if (__atomic_compare_exchange_n(diff, &o, (s8)n, false, __ATOMIC_RELAXED,
						__ATOMIC_RELAXED)) {
			*fold = z;
			return;
		}
	}
}

static void mod_zone_state(struct zone *zone, enum zone_stat_item item, long delta,
			   int overstep_mode)
{
	struct per_cpu_pageset *pcp = raw_cpu_ptr(zone->pageset);
	long z;

	mod_delta_state(&pcp->vm_stat_diff[item], &pcp->stat_threshold, delta, overstep_mode, &z);
	if (z)
		zone_page_state_add(z, zone, item);
}

static void mod_node_state(struct pglist_data *pgdat, enum node_stat_item item, long delta,
			   int overstep_mode)
{
	struct per_cpu_nodestat *pcp = raw_cpu_ptr(pgdat->per_cpu_nodestats);
	long z;

	mod_delta_state(&pcp->vm_node_stat_diff[item], &pcp->stat_threshold, delta, overstep_mode,
			&z);
	if (z)
		node_page_state_add(z, pgdat, item);
}

extern "C" void mod_zone_page_state(struct zone *zone, enum zone_stat_item item, long delta)
{
	mod_zone_state(zone, item, delta, 0);
}

extern "C" void inc_zone_page_state(struct page *page, enum zone_stat_item item)
{
	mod_zone_state(page_zone(page), item, 1, 1);
}

extern "C" void dec_zone_page_state(struct page *page, enum zone_stat_item item)
{
	mod_zone_state(page_zone(page), item, -1, -1);
}

extern "C" void mod_node_page_state(struct pglist_data *pgdat, enum node_stat_item item,
				    long delta)
{
	mod_node_state(pgdat, item, delta, 0);
}

extern "C" void inc_node_state(struct pglist_data *pgdat, enum node_stat_item item)
{
	mod_node_state(pgdat, item, 1, 1);
}

extern "C" void inc_node_page_state(struct page *page, enum node_stat_item item)
{
	mod_node_state(page_pgdat(page), item, 1, 1);
}

extern "C" void dec_node_page_state(struct page *page, enum node_stat_item item)
{
	mod_node_state(page_pgdat(page), item, -1, -1);
}

/* ---------------------------------------------------------------------
 * Reading
 * --------------------------------------------------------------------- */

extern "C" unsigned long node_page_state(struct pglist_data *pgdat, enum node_stat_item item)
{
	long x = atomic_long_read(&pgdat->vm_stat[item]);

	return x < 0 ? 0 : (unsigned long)x;
}

extern "C" unsigned long sum_zone_node_page_state(int node, enum zone_stat_item item)
{
	struct zone *zones = NODE_DATA(node)->node_zones;
	unsigned long count = 0;

	for (int i = 0; i < MAX_NR_ZONES; i++)
		count += zone_page_state(zones + i, item);
	return count;
}

extern "C" unsigned long sum_zone_numa_state(int node, enum numa_stat_item item)
{
	struct zone *zones = NODE_DATA(node)->node_zones;
	unsigned long count = 0;

	for (int i = 0; i < MAX_NR_ZONES; i++) {
		long x = atomic_long_read(&zones[i].vm_numa_stat[item]);
		unsigned int cpu;

		for_each_online_cpu(cpu)
			x += per_cpu_ptr(zones[i].pageset, cpu)->vm_numa_stat_diff[item];
		count += (unsigned long)x;
	}
	return count;
}

/* The counter plus every online CPU's unfolded delta. */
extern "C" unsigned long zone_page_state_snapshot(struct zone *zone, enum zone_stat_item item)
{
	long x = atomic_long_read(&zone->vm_stat[item]);
	unsigned int cpu;

	for_each_online_cpu(cpu)
		x += per_cpu_ptr(zone->pageset, cpu)->vm_stat_diff[item];
	return x < 0 ? 0 : (unsigned long)x;
}

extern "C" void sum_vm_events(unsigned long *ret)
{
	unsigned int cpu;

	memset(ret, 0, NR_VM_EVENT_ITEMS * sizeof(unsigned long));
	for_each_online_cpu(cpu) {
		struct vm_event_state *this_state = &per_cpu(vm_event_states, cpu);

		for (int i = 0; i < NR_VM_EVENT_ITEMS; i++)
			ret[i] += this_state->event[i];
	}
}

/* CPU hot-plug is held off by the caller until the hot-plug lock exists. */
extern "C" void all_vm_events(unsigned long *ret)
{
	sum_vm_events(ret);
}

extern "C" void vm_events_fold_cpu(int cpu)
{
	struct vm_event_state *fold_state = &per_cpu(vm_event_states, cpu);

	for (int i = 0; i < NR_VM_EVENT_ITEMS; i++) {
		count_vm_events((enum vm_event_item)i, (long)fold_state->event[i]);
		fold_state->event[i] = 0;
	}
}

/* ---------------------------------------------------------------------
 * Thresholds
 * --------------------------------------------------------------------- */

static int fls_ul(unsigned long x)
{
	return x ? (int)__fls(x) + 1 : 0;
}

/* 2 * fls(CPUs) * (1 + fls(managed / 128 MiB)), at most 125. */
extern "C" int calculate_normal_threshold(struct zone *zone)
{
	unsigned long mem = zone->managed_pages >> (27 - PAGE_SHIFT);
	int threshold = 2 * fls_ul(num_online_cpus()) * (1 + fls_ul(mem));

	return min(125, threshold);
}

/* Small enough that the drift of all CPUs cannot cross the min watermark
 * unseen while the reclaim thread is active. */
extern "C" int calculate_pressure_threshold(struct zone *zone)
{
	unsigned long tolerate_drift = low_wmark_pages(zone) - min_wmark_pages(zone);
	int threshold = (int)(tolerate_drift / num_online_cpus());

	threshold = max(1, threshold);
	return min(125, threshold);
}

static bool zone_on_boot_pageset(struct zone *zone)
{
	return zone->pageset == &boot_pageset;
}

extern "C" void refresh_zone_stat_thresholds(void)
{
	struct pglist_data *pgdat;
	struct zone *zone;
	unsigned int cpu;

	for_each_online_pgdat(pgdat) {
		if (pgdat->per_cpu_nodestats == &boot_nodestats)
			continue;
		for_each_online_cpu(cpu)
			per_cpu_ptr(pgdat->per_cpu_nodestats, cpu)->stat_threshold = 0;
	}

	for_each_populated_zone(zone) {
		/* The boot set is shared by every zone: it keeps threshold 0. */
		if (zone_on_boot_pageset(zone))
			continue;
		struct pglist_data *zpgdat = zone->zone_pgdat;
		int threshold = calculate_normal_threshold(zone);

		for_each_online_cpu(cpu) {
			per_cpu_ptr(zone->pageset, cpu)->stat_threshold = (s8)threshold;
			if (zpgdat->per_cpu_nodestats != &boot_nodestats) {
				struct per_cpu_nodestat *ns = per_cpu_ptr(zpgdat->per_cpu_nodestats, cpu);

				if (ns->stat_threshold < threshold)
					ns->stat_threshold = (s8)threshold;
			}
		}

		unsigned long tolerate_drift = low_wmark_pages(zone) - min_wmark_pages(zone);
		unsigned long max_drift = num_online_cpus() * (unsigned long)threshold;
		if (max_drift > tolerate_drift)
			zone->percpu_drift_mark = high_wmark_pages(zone) + max_drift;
	}
}

extern "C" void set_pgdat_percpu_threshold(pg_data_t *pgdat,
					   int (*calculate_pressure)(struct zone *))
{
	for (int i = 0; i < MAX_NR_ZONES; i++) {
		struct zone *zone = &pgdat->node_zones[i];
		unsigned int cpu;

		if (!zone->percpu_drift_mark || zone_on_boot_pageset(zone))
			continue;
		int threshold = calculate_pressure(zone);
		for_each_online_cpu(cpu)
			per_cpu_ptr(zone->pageset, cpu)->stat_threshold = (s8)threshold;
	}
}

/* ---------------------------------------------------------------------
 * Folding
 * --------------------------------------------------------------------- */

extern "C" int fold_diff(int *zone_diff, int *numa_diff, int *node_diff)
{
	int changes = 0;

	for (int i = 0; i < NR_VM_ZONE_STAT_ITEMS; i++)
		if (zone_diff[i]) {
			atomic_long_add(zone_diff[i], &vm_zone_stat[i]);
			changes++;
		}
	for (int i = 0; i < NR_VM_NUMA_STAT_ITEMS; i++)
		if (numa_diff[i]) {
			atomic_long_add(numa_diff[i], &vm_numa_stat[i]);
			changes++;
		}
	for (int i = 0; i < NR_VM_NODE_STAT_ITEMS; i++)
		if (node_diff[i]) {
			atomic_long_add(node_diff[i], &vm_node_stat[i]);
			changes++;
		}
	return changes;
}

static long xchg_s8(s8 *p)
{
	return __atomic_exchange_n(p, (s8)0, __ATOMIC_RELAXED);
}

static long xchg_u16(u16 *p)
{
	return __atomic_exchange_n(p, (u16)0, __ATOMIC_RELAXED);
}

extern "C" int refresh_cpu_vm_stats(bool do_pagesets)
{
	struct pglist_data *pgdat;
	struct zone *zone;
	int global_zone_diff[NR_VM_ZONE_STAT_ITEMS] = {};
	int global_numa_diff[NR_VM_NUMA_STAT_ITEMS] = {};
	int global_node_diff[NR_VM_NODE_STAT_ITEMS] = {};
	int changes = 0;

	migrate_disable();
	for_each_populated_zone(zone) {
		struct per_cpu_pageset *p = this_cpu_ptr(zone->pageset);

		for (int i = 0; i < NR_VM_ZONE_STAT_ITEMS; i++) {
			long v = xchg_s8(&p->vm_stat_diff[i]);
			if (v) {
				atomic_long_add(v, &zone->vm_stat[i]);
				global_zone_diff[i] += (int)v;
				/* Three more passes before a remote list drains. */
				p->expire = 3;
			}
		}
		for (int i = 0; i < NR_VM_NUMA_STAT_ITEMS; i++) {
			long v = xchg_u16(&p->vm_numa_stat_diff[i]);
			if (v) {
				atomic_long_add(v, &zone->vm_numa_stat[i]);
				global_numa_diff[i] += (int)v;
				p->expire = 3;
			}
		}
		if (!do_pagesets || !p->expire || !p->pcp.count)
			continue;
		/* Local lists are never drained here. */
		if (zone_to_nid(zone) == numa_node_id()) {
			p->expire = 0;
			continue;
		}
		if (--p->expire)
			continue;
		if (p->pcp.count) {
			drain_zone_pages(zone, &p->pcp);
			changes++;
		}
	}

	for_each_online_pgdat(pgdat) {
		struct per_cpu_nodestat *p = this_cpu_ptr(pgdat->per_cpu_nodestats);

		for (int i = 0; i < NR_VM_NODE_STAT_ITEMS; i++) {
			long v = xchg_s8(&p->vm_node_stat_diff[i]);
			if (v) {
				atomic_long_add(v, &pgdat->vm_stat[i]);
				global_node_diff[i] += (int)v;
			}
		}
	}
	migrate_enable();
	changes += fold_diff(global_zone_diff, global_numa_diff, global_node_diff);
	return changes;
}

/* Folds every delta of a CPU that went away. */
extern "C" void cpu_vm_stats_fold(int cpu)
{
	struct pglist_data *pgdat;
	struct zone *zone;
	int global_zone_diff[NR_VM_ZONE_STAT_ITEMS] = {};
	int global_numa_diff[NR_VM_NUMA_STAT_ITEMS] = {};
	int global_node_diff[NR_VM_NODE_STAT_ITEMS] = {};

	for_each_populated_zone(zone) {
		struct per_cpu_pageset *p = per_cpu_ptr(zone->pageset, cpu);

		for (int i = 0; i < NR_VM_ZONE_STAT_ITEMS; i++)
			if (p->vm_stat_diff[i]) {
				int v = p->vm_stat_diff[i];

				p->vm_stat_diff[i] = 0;
				atomic_long_add(v, &zone->vm_stat[i]);
				global_zone_diff[i] += v;
			}
		for (int i = 0; i < NR_VM_NUMA_STAT_ITEMS; i++)
			if (p->vm_numa_stat_diff[i]) {
				int v = p->vm_numa_stat_diff[i];

				p->vm_numa_stat_diff[i] = 0;
				atomic_long_add(v, &zone->vm_numa_stat[i]);
				global_numa_diff[i] += v;
			}
	}
	for_each_online_pgdat(pgdat) {
		struct per_cpu_nodestat *p = per_cpu_ptr(pgdat->per_cpu_nodestats, cpu);

		for (int i = 0; i < NR_VM_NODE_STAT_ITEMS; i++)
			if (p->vm_node_stat_diff[i]) {
				int v = p->vm_node_stat_diff[i];

				p->vm_node_stat_diff[i] = 0;
				atomic_long_add(v, &pgdat->vm_stat[i]);
				global_node_diff[i] += v;
			}
	}
	fold_diff(global_zone_diff, global_numa_diff, global_node_diff);
}

/* Folds one per-CPU set's deltas (the set is going away). */
extern "C" void drain_zonestat(struct zone *zone, struct per_cpu_pageset *pset)
{
	for (int i = 0; i < NR_VM_ZONE_STAT_ITEMS; i++)
		if (pset->vm_stat_diff[i]) {
			int v = pset->vm_stat_diff[i];

			pset->vm_stat_diff[i] = 0;
			atomic_long_add(v, &zone->vm_stat[i]);
			atomic_long_add(v, &vm_zone_stat[i]);
		}
	for (int i = 0; i < NR_VM_NUMA_STAT_ITEMS; i++)
		if (pset->vm_numa_stat_diff[i]) {
			int v = pset->vm_numa_stat_diff[i];

			pset->vm_numa_stat_diff[i] = 0;
			atomic_long_add(v, &zone->vm_numa_stat[i]);
			atomic_long_add(v, &vm_numa_stat[i]);
		}
}

/* Does this CPU hold any zone or NUMA delta?  Node deltas are not looked
 * at. */
extern "C" bool need_update(int cpu)
{
	struct zone *zone;

	for_each_populated_zone(zone) {
		struct per_cpu_pageset *p = per_cpu_ptr(zone->pageset, cpu);

		for (int i = 0; i < NR_VM_ZONE_STAT_ITEMS; i++)
			if (p->vm_stat_diff[i])
				return true;
		for (int i = 0; i < NR_VM_NUMA_STAT_ITEMS; i++)
			if (p->vm_numa_stat_diff[i])
				return true;
	}
	return false;
}

/* The periodic fold runs as per-CPU work once workqueues start; a CPU
 * entering tickless idle folds its deltas without draining lists. */
extern "C" void quiet_vmstat(void)
{
	if (system_state != SYSTEM_RUNNING)
		return;
	if (!need_update((int)raw_smp_processor_id()))
		return;
	refresh_cpu_vm_stats(false);
}

/* Marks the nodes that have processors.  The periodic fold, its
 * workqueue and the proc files join it with workqueues and procfs. */
extern "C" void init_mm_internals(void)
{
	int node;

	for_each_online_node(node) {
		if (!cpumask_empty(cpumask_of_node(node)))
			node_set_state(node, N_CPU);
	}
}

/* ---------------------------------------------------------------------
 * Fragmentation index
 * --------------------------------------------------------------------- */

static void fill_contig_page_info(struct zone *zone, unsigned int suitable_order,
				  struct contig_page_info *info)
{
	info->free_pages = 0;
	info->free_blocks_total = 0;
	info->free_blocks_suitable = 0;
	for (unsigned int order = 0; order < MAX_ORDER; order++) {
		unsigned long blocks = zone->free_area[order].nr_free;

		info->free_blocks_total += blocks;
		info->free_pages += blocks << order;
		if (order >= suitable_order)
			info->free_blocks_suitable += blocks << (order - suitable_order);
	}
}

extern "C" int __fragmentation_index(unsigned int order, struct contig_page_info *info)
{
	unsigned long requested = 1UL << order;

	if (WARN_ON_ONCE(order >= MAX_ORDER))
		return 0;
	if (!info->free_blocks_total)
		return 0;
	/* The request would succeed. */
	if (info->free_blocks_suitable)
		return -1000;
	return 1000 - (int)((1000 + (info->free_pages * 1000 / requested)) / info->free_blocks_total);
}

extern "C" int fragmentation_index(struct zone *zone, unsigned int order)
{
	struct contig_page_info info;

	fill_contig_page_info(zone, order, &info);
	return __fragmentation_index(order, &info);
}
