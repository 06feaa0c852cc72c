/* The memory summary against the nodes' own totals. */
#include <tarel/atomic.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/sprintf.h>

namespace {

/* RAM is every online node's present pages, reserved what the allocator
 * does not manage of them; the poisoned count is read as it is now. */
void summary_counts_every_node(struct ktest_case *tc)
{
	unsigned long ram = 0, managed = 0;
	pg_data_t *pgdat;
	char line[80];

	for_each_online_pgdat(pgdat) {
		ram += pgdat->node_present_pages;
		for (int z = 0; z < MAX_NR_ZONES; z++)
			managed += pgdat->node_zones[z].managed_pages;
	}
	KTEST_ASSERT(tc, ram > 0);

	const long saved = atomic_long_read(&num_poisoned_pages);
	atomic_long_set(&num_poisoned_pages, 3);
	ktest_log_start();
	show_mem(0, nullptr);
	ktest_log_stop();
	atomic_long_set(&num_poisoned_pages, saved);

	KTEST_EXPECT(tc, ktest_log_has("Mem-Info:\n"));
	snprintf(line, sizeof(line), "] %lu pages RAM\n", ram);
	KTEST_EXPECT(tc, ktest_log_has(line));
	KTEST_EXPECT(tc, ktest_log_has("] 0 pages HighMem/MovableOnly\n"));
	snprintf(line, sizeof(line), "] %lu pages reserved\n", ram - managed);
	KTEST_EXPECT(tc, ktest_log_has(line));
	KTEST_EXPECT(tc, ktest_log_has("] 3 pages hwpoisoned\n"));
}

struct ktest_case show_mem_cases[] = {
	KTEST_CASE(summary_counts_every_node),
};

} // namespace

KTEST_SUITE(show_mem, show_mem_cases);
