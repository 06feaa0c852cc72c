/* The memory summary: the allocator's free areas, then page totals over
 * every online node.  Each node is read under its resize lock so that a
 * zone's present and managed counts are taken from one moment. */
#include <tarel/atomic.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/printk.h>
#include <tarel/spinlock.h>

extern "C" void show_mem(unsigned int filter, nodemask_t *nodemask)
{
	unsigned long total = 0, reserved = 0;
	pg_data_t *pgdat;

	printk("Mem-Info:\n");
	show_free_areas(filter, nodemask);

	for_each_online_pgdat(pgdat) {
		spin_lock(&pgdat->node_size_lock);
		for (int zoneid = 0; zoneid < MAX_NR_ZONES; zoneid++) {
			struct zone *zone = &pgdat->node_zones[zoneid];

			if (!populated_zone(zone))
				continue;
			total += zone->present_pages;
			reserved += zone->present_pages - zone->managed_pages;
		}
		spin_unlock(&pgdat->node_size_lock);
	}

	printk("%lu pages RAM\n", total);
	/* No high memory on a 64-bit system. */
	printk("%lu pages HighMem/MovableOnly\n", 0UL);
	printk("%lu pages reserved\n", reserved);
	printk("%lu pages hwpoisoned\n", (unsigned long)atomic_long_read(&num_poisoned_pages));
}
