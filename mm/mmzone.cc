/* Walking nodes and zones, and the last-CPU-and-PID field of page flags. */

#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/nodemask.h>

extern "C" {
/* Descriptors of the online nodes; set by the NUMA set-up. */
struct pglist_data *node_data[MAX_NUMNODES];
}

extern "C" struct pglist_data *first_online_pgdat(void)
{
	int nid = first_online_node;

	return nid < MAX_NUMNODES ? NODE_DATA(nid) : NULL;
}

extern "C" struct pglist_data *next_online_pgdat(struct pglist_data *pgdat)
{
	int nid = next_node(pgdat->node_id, node_states[N_ONLINE]);

	if (nid == MAX_NUMNODES)
		return NULL;
	return NODE_DATA(nid);
}

/* The next zone of the node, else the first zone of the next online node. */
extern "C" struct zone *next_zone(struct zone *zone)
{
	pg_data_t *pgdat = zone->zone_pgdat;

	if (zone < pgdat->node_zones + MAX_NR_ZONES - 1)
		return zone + 1;
	pgdat = next_online_pgdat(pgdat);
	return pgdat ? pgdat->node_zones : NULL;
}

/* Replaces the 17-bit field with one compare-exchange loop; returns the
 * old value. */
extern "C" int page_cpupid_xchg_last(struct page *page, int cpupid)
{
	unsigned long old_flags = __atomic_load_n(&page->flags, __ATOMIC_RELAXED);
	unsigned long flags;

	do {
		flags = old_flags & ~(LAST_CPUPID_MASK << LAST_CPUPID_PGSHIFT);
		flags |= ((unsigned long)cpupid & LAST_CPUPID_MASK) << LAST_CPUPID_PGSHIFT;
	} while (!__atomic_compare_exchange_n(&page->flags, &old_flags, flags, false,
					      __ATOMIC_SEQ_CST, __ATOMIC_RELAXED));
	return (int)((old_flags >> LAST_CPUPID_PGSHIFT) & LAST_CPUPID_MASK);
}
