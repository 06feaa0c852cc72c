/* In-image checks of bitmaps, bit search, population count through the
 * image's call sites, the text forms and CPU masks. */
#include <tarel/bitmap.h>
#include <tarel/bitops.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/nodemask.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

static void search_never_reports_the_tail(struct ktest_case *tc)
{
	unsigned long map[2] = { 1UL << 5, (1UL << 6) | (1UL << 40) };

	/* Bits 5 and 70 are in an 80-bit map; bit 104 is in the tail. */
	KTEST_EXPECT_EQ(tc, find_first_bit(map, 80), 5UL);
	KTEST_EXPECT_EQ(tc, find_next_bit(map, 80, 6), 70UL);
	KTEST_EXPECT_EQ(tc, find_next_bit(map, 80, 71), 80UL);
	KTEST_EXPECT_EQ(tc, find_last_bit(map, 80), 70UL);
	KTEST_EXPECT_EQ(tc, find_next_zero_bit(map, 80, 5), 6UL);
	KTEST_EXPECT_EQ(tc, find_last_bit(map, 0), 0UL);
	KTEST_EXPECT_EQ(tc, __bitmap_weight(map, 80), 2);
}

/* Every weight goes through the patched call site; the values around it
 * must survive, which only holds if the routine keeps every register. */
static void weight_call_site_keeps_registers(struct ktest_case *tc)
{
	unsigned long words[4] = { ~0UL, 0x8000000000000001UL, 0, 0xf0f0f0f0UL };
	unsigned long sum = 0, check = 0;
	unsigned int i;

	for (i = 0; i < 4; i++) {
		sum += hweight_long(words[i]) * (i + 1);
		check += i + 1;
	}
	KTEST_EXPECT_EQ(tc, sum, 64UL * 1 + 2 * 2 + 0 * 3 + 16 * 4);
	KTEST_EXPECT_EQ(tc, check, 10UL);
	KTEST_EXPECT_EQ(tc, hweight32(words[3] + i - 4), 16u);
	KTEST_EXPECT_EQ(tc, memweight(words, sizeof(words)), 82UL);
}

static void shifts_and_regions(struct ktest_case *tc)
{
	unsigned long map[2] = { 0x8000000000000001UL, 0x1 };
	unsigned long reg[1] = { 0 };

	__bitmap_shift_left(map, map, 4, 70);
	KTEST_EXPECT_EQ(tc, map[0], 0x10UL);
	KTEST_EXPECT_EQ(tc, map[1], 0x18UL);
	__bitmap_shift_right(map, map, 68, 70);
	KTEST_EXPECT_EQ(tc, map[0], 0x1UL);
	KTEST_EXPECT_EQ(tc, map[1], 0UL);

	KTEST_EXPECT_EQ(tc, bitmap_find_free_region(reg, 10, 2), 0);
	KTEST_EXPECT_EQ(tc, bitmap_find_free_region(reg, 10, 2), 4);
	KTEST_EXPECT_EQ(tc, bitmap_find_free_region(reg, 10, 2), -ENOMEM);
	KTEST_EXPECT_EQ(tc, bitmap_allocate_region(reg, 4, 2), -EBUSY);
}

static void text_forms_round_trip(struct ktest_case *tc)
{
	unsigned long map[2] = { 0 }, back[2] = { 0 };
	char buf[64];

	KTEST_ASSERT(tc, bitmap_parselist("0-2,5,7-9,64-65", map, 100) == 0);
	scnprintf(buf, sizeof(buf), "%*pbl", 100, map);
	KTEST_EXPECT(tc, strcmp(buf, "0-2,5,7-9,64-65") == 0);
	scnprintf(buf, sizeof(buf), "%*pb", 100, map);
	KTEST_EXPECT(tc, strcmp(buf, "0,00000003,00000000,000003a7") == 0);
	KTEST_EXPECT_EQ(tc, bitmap_parse(buf, strlen(buf), back, 100), 0);
	KTEST_EXPECT(tc, bitmap_equal(map, back, 100));

	KTEST_EXPECT_EQ(tc, bitmap_parselist("100", map, 100), -ERANGE);
	KTEST_EXPECT_EQ(tc, bitmap_parselist("3-1", map, 100), -EINVAL);
	KTEST_EXPECT_EQ(tc, bitmap_parse("1ff", 3, map, 8), -EOVERFLOW);
}

static void cpumask_walks(struct ktest_case *tc)
{
	cpumask_t m;
	int cpu, seen[4], n = 0;

	cpumask_clear(&m);
	cpumask_set_cpu(1, &m);
	cpumask_set_cpu(5, &m);
	cpumask_set_cpu(9, &m);
	for_each_cpu_wrap(cpu, &m, 5) {
		if (n < 4)
			seen[n] = cpu;
		n++;
	}
	KTEST_ASSERT(tc, n == 3);
	KTEST_EXPECT(tc, seen[0] == 5 && seen[1] == 9 && seen[2] == 1);

	cpumask_clear(&m);
	cpumask_set_cpu(3, &m);
	KTEST_EXPECT(tc, cpumask_any_but(&m, 3) >= (int)nr_cpu_ids);
	KTEST_EXPECT_EQ(tc, cpumask_any_but(&m, 0), 3);
	/* The boot processor is online. */
	KTEST_EXPECT(tc, cpu_online(0));
	KTEST_EXPECT_EQ(tc, cpumask_local_spread(0, NUMA_NO_NODE), 0u);
}

static void node_masks(struct ktest_case *tc)
{
	nodemask_t m;

	nodes_clear(m);
	KTEST_EXPECT_EQ(tc, node_random(&m), NUMA_NO_NODE);
	KTEST_EXPECT_EQ(tc, __next_node_in(0, &m), MAX_NUMNODES);
	node_set(2, m);
	node_set(5, m);
	KTEST_EXPECT_EQ(tc, __next_node_in(5, &m), 2);
	int picked = node_random(&m);
	KTEST_EXPECT(tc, picked == 2 || picked == 5);
}

static struct ktest_case bitmap_cases[] = {
	KTEST_CASE(search_never_reports_the_tail),
	KTEST_CASE(weight_call_site_keeps_registers),
	KTEST_CASE(shifts_and_regions),
	KTEST_CASE(text_forms_round_trip),
	KTEST_CASE(cpumask_walks),
	KTEST_CASE(node_masks),
};
KTEST_SUITE(bitmap, bitmap_cases);
