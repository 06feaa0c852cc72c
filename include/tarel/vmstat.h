/* Memory counters: zone, node and NUMA counters with per-CPU deltas that
 * fold into shared atomics past a threshold, and per-CPU event counts.
 *
 * Readers of zone, node and global counters may see values that lag by up
 * to the sum of all CPUs' deltas and may be briefly negative; readers that
 * need a count clamp at 0. */
#ifndef _TAREL_VMSTAT_H
#define _TAREL_VMSTAT_H

#include <tarel/atomic.h>
#include <tarel/mmzone.h>
#include <tarel/percpu-defs.h>
#include <tarel/types.h>

#define FOR_ALL_ZONES(x) x##_DMA, x##_DMA32, x##_NORMAL, x##_MOVABLE

enum vm_event_item {
	PGPGIN,
	PGPGOUT,
	PSWPIN,
	PSWPOUT,
	FOR_ALL_ZONES(PGALLOC),
	FOR_ALL_ZONES(ALLOCSTALL),
	FOR_ALL_ZONES(PGSCAN_SKIP),
	PGFREE,
	PGACTIVATE,
	PGDEACTIVATE,
	PGLAZYFREE,
	PGFAULT,
	PGMAJFAULT,
	PGLAZYFREED,
	PGREFILL,
	PGSTEAL_KSWAPD,
	PGSTEAL_DIRECT,
	PGSCAN_KSWAPD,
	PGSCAN_DIRECT,
	PGSCAN_DIRECT_THROTTLE,
	PGSCAN_ZONE_RECLAIM_FAILED,
	PGINODESTEAL,
	SLABS_SCANNED,
	KSWAPD_INODESTEAL,
	KSWAPD_LOW_WMARK_HIT_QUICKLY,
	KSWAPD_HIGH_WMARK_HIT_QUICKLY,
	PAGEOUTRUN,
	PGROTATED,
	DROP_PAGECACHE,
	DROP_SLAB,
	OOM_KILL,
	NUMA_PTE_UPDATES,
	NUMA_HUGE_PTE_UPDATES,
	NUMA_HINT_FAULTS,
	NUMA_HINT_FAULTS_LOCAL,
	NUMA_PAGE_MIGRATE,
	PGMIGRATE_SUCCESS,
	PGMIGRATE_FAIL,
	COMPACTMIGRATE_SCANNED,
	COMPACTFREE_SCANNED,
	COMPACTISOLATED,
	COMPACTSTALL,
	COMPACTFAIL,
	COMPACTSUCCESS,
	KCOMPACTD_WAKE,
	KCOMPACTD_MIGRATE_SCANNED,
	KCOMPACTD_FREE_SCANNED,
	HTLB_BUDDY_PGALLOC,
	HTLB_BUDDY_PGALLOC_FAIL,
	UNEVICTABLE_PGCULLED,
	UNEVICTABLE_PGSCANNED,
	UNEVICTABLE_PGRESCUED,
	UNEVICTABLE_PGMLOCKED,
	UNEVICTABLE_PGMUNLOCKED,
	UNEVICTABLE_PGCLEARED,
	UNEVICTABLE_PGSTRANDED,
	BALLOON_INFLATE,
	BALLOON_DEFLATE,
	BALLOON_MIGRATE,
	SWAP_RA,
	SWAP_RA_HIT,
	NR_VM_EVENT_ITEMS
};
static_assert(NR_VM_EVENT_ITEMS == 70);

struct vm_event_state {
	unsigned long event[NR_VM_EVENT_ITEMS];
};

DECLARE_PER_CPU(struct vm_event_state, vm_event_states);

/* Event counts: only this CPU's copy is touched; a lost update across a
 * migration is accepted. */
static inline void __count_vm_event(enum vm_event_item item)
{
	__this_cpu_inc(vm_event_states.event[item]);
}
static inline void count_vm_event(enum vm_event_item item)
{
	this_cpu_inc(vm_event_states.event[item]);
}
static inline void __count_vm_events(enum vm_event_item item, long delta)
{
	__this_cpu_add(vm_event_states.event[item], delta);
}
static inline void count_vm_events(enum vm_event_item item, long delta)
{
	this_cpu_add(vm_event_states.event[item], delta);
}

#define __count_zid_vm_events(item, zid, delta)                                  \
	__count_vm_events((enum vm_event_item)(item##_DMA + (zid)), (delta))

extern "C" {
extern atomic_long_t vm_zone_stat[NR_VM_ZONE_STAT_ITEMS];
extern atomic_long_t vm_numa_stat[NR_VM_NUMA_STAT_ITEMS];
extern atomic_long_t vm_node_stat[NR_VM_NODE_STAT_ITEMS];
/* Names of the counters as users see them: zone, NUMA, node, the two dirty
 * thresholds, then the events. */
extern const char *const vmstat_text[];
extern int sysctl_vm_numa_stat;

void all_vm_events(unsigned long *ret);
void sum_vm_events(unsigned long *ret);
void vm_events_fold_cpu(int cpu);

/* The __ forms fold this CPU's delta with preemption held off for the
 * update; the plain forms use a CPU-local compare-exchange and may run
 * anywhere. */
void __mod_zone_page_state(struct zone *zone, enum zone_stat_item item, long delta);
void __inc_zone_state(struct zone *zone, enum zone_stat_item item);
void __dec_zone_state(struct zone *zone, enum zone_stat_item item);
void __inc_zone_page_state(struct page *page, enum zone_stat_item item);
void __dec_zone_page_state(struct page *page, enum zone_stat_item item);
void __mod_node_page_state(struct pglist_data *pgdat, enum node_stat_item item, long delta);
void __inc_node_state(struct pglist_data *pgdat, enum node_stat_item item);
void __dec_node_state(struct pglist_data *pgdat, enum node_stat_item item);
void __inc_node_page_state(struct page *page, enum node_stat_item item);
void __dec_node_page_state(struct page *page, enum node_stat_item item);
void __inc_numa_state(struct zone *zone, enum numa_stat_item item);

void mod_zone_page_state(struct zone *zone, enum zone_stat_item item, long delta);
void inc_zone_page_state(struct page *page, enum zone_stat_item item);
void dec_zone_page_state(struct page *page, enum zone_stat_item item);
void mod_node_page_state(struct pglist_data *pgdat, enum node_stat_item item, long delta);
void inc_node_page_state(struct page *page, enum node_stat_item item);
void dec_node_page_state(struct page *page, enum node_stat_item item);
void inc_node_state(struct pglist_data *pgdat, enum node_stat_item item);

unsigned long node_page_state(struct pglist_data *pgdat, enum node_stat_item item);
unsigned long sum_zone_node_page_state(int node, enum zone_stat_item item);
unsigned long sum_zone_numa_state(int node, enum numa_stat_item item);
unsigned long zone_page_state_snapshot(struct zone *zone, enum zone_stat_item item);

int calculate_normal_threshold(struct zone *zone);
int calculate_pressure_threshold(struct zone *zone);
void refresh_zone_stat_thresholds(void);
void set_pgdat_percpu_threshold(pg_data_t *pgdat, int (*calculate_pressure)(struct zone *));
int refresh_cpu_vm_stats(bool do_pagesets);
void cpu_vm_stats_fold(int cpu);
void drain_zonestat(struct zone *zone, struct per_cpu_pageset *pset);
int fold_diff(int *zone_diff, int *numa_diff, int *node_diff);
bool need_update(int cpu);
void quiet_vmstat(void);
void init_mm_internals(void);

/* Fragmentation: thousandths, near 0 means "no memory", near 1000 means
 * "fragmented"; -1000 when a block of the order is free. */
struct contig_page_info {
	unsigned long free_pages;
	unsigned long free_blocks_total;
	unsigned long free_blocks_suitable;
};
int __fragmentation_index(unsigned int order, struct contig_page_info *info);
int fragmentation_index(struct zone *zone, unsigned int order);
}

static inline unsigned long global_zone_page_state(enum zone_stat_item item)
{
	long x = atomic_long_read(&vm_zone_stat[item]);

	return x < 0 ? 0 : (unsigned long)x;
}

static inline unsigned long global_node_page_state(enum node_stat_item item)
{
	long x = atomic_long_read(&vm_node_stat[item]);

	return x < 0 ? 0 : (unsigned long)x;
}

/* The zone counter, 0 when it has drifted negative. */
static inline unsigned long zone_page_state(struct zone *zone, enum zone_stat_item item)
{
	long x = atomic_long_read(&zone->vm_stat[item]);

	return x < 0 ? 0 : (unsigned long)x;
}

static inline void zone_page_state_add(long x, struct zone *zone, enum zone_stat_item item)
{
	atomic_long_add(x, &zone->vm_stat[item]);
	atomic_long_add(x, &vm_zone_stat[item]);
}

static inline void node_page_state_add(long x, struct pglist_data *pgdat, enum node_stat_item item)
{
	atomic_long_add(x, &pgdat->vm_stat[item]);
	atomic_long_add(x, &vm_node_stat[item]);
}

static inline void zone_numa_state_add(long x, struct zone *zone, enum numa_stat_item item)
{
	atomic_long_add(x, &zone->vm_numa_stat[item]);
	atomic_long_add(x, &vm_numa_stat[item]);
}

static inline void __mod_zone_freepage_state(struct zone *zone, int nr_pages, int migratetype)
{
	(void)migratetype;
	__mod_zone_page_state(zone, NR_FREE_PAGES, nr_pages);
}

#endif
