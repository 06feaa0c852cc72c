// CPU and node masks: the wrap-around walk, the searches that stop at
// nr_cpu_ids, spreading over nodes, node masks, and CPU-mask text.
#include <asm/topology.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/nodemask.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "khost.h"

static bool operator==(const cpumask_t &a, const cpumask_t &b)
{
	return cpumask_equal(&a, &b);
}

namespace {

cpumask_t mask_of(std::initializer_list<unsigned int> cpus)
{
	cpumask_t m;
	cpumask_clear(&m);
	for (unsigned int c : cpus)
		cpumask_set_cpu(c, &m);
	return m;
}

// The global masks and nr_cpu_ids are shared: each test sets its own
// machine and puts the original back.
class CpuMask : public ::testing::Test {
protected:
	void SetUp() override
	{
		saved_online = __cpu_online_mask;
		saved_ids = nr_cpu_ids;
		memcpy(saved_nodes, node_to_cpumask_map, sizeof(saved_nodes));
	}
	void TearDown() override
	{
		__cpu_online_mask = saved_online;
		nr_cpu_ids = saved_ids;
		memcpy(node_to_cpumask_map, saved_nodes, sizeof(saved_nodes));
	}
	cpumask_t saved_online;
	unsigned int saved_ids;
	cpumask_t saved_nodes[MAX_NUMNODES];
};

std::vector<int> walk_wrap(const cpumask_t &m, int start)
{
	std::vector<int> seen;
	int cpu;
	for_each_cpu_wrap(cpu, &m, start) {
		seen.push_back(cpu);
		if (seen.size() > 600)
			break; // never ends: reported by the caller's comparison
	}
	return seen;
}

TEST_F(CpuMask, NextWrapWalksEveryCpuOnceFromStart)
{
	cpumask_t m = mask_of({ 1, 5, 9 });

	// The calls spelled out: 5, 9, 1, then the end.
	EXPECT_EQ(cpumask_next_wrap(4, &m, 5, false), 5);
	EXPECT_EQ(cpumask_next_wrap(5, &m, 5, true), 9);
	EXPECT_EQ(cpumask_next_wrap(9, &m, 5, true), 1);
	EXPECT_EQ(cpumask_next_wrap(1, &m, 5, true), 512);

	struct {
		std::initializer_list<unsigned int> cpus;
		int start;
		std::vector<int> want;
	} cases[] = {
		{ { 1, 5, 9 }, 5, { 5, 9, 1 } },
		{ { 1, 5, 9 }, 0, { 1, 5, 9 } },
		{ { 1, 5, 9 }, 6, { 9, 1, 5 } },
		{ { 1, 5, 9 }, 10, { 1, 5, 9 } },
		{ { 0, 511 }, 511, { 511, 0 } },
		{ { 0, 511 }, 1, { 511, 0 } },
		{ { 7 }, 7, { 7 } },
		{ { 7 }, 3, { 7 } },
		{ {}, 0, {} },
		{ {}, 100, {} },
		// A start past the last CPU: the walk still ends.
		{ { 3 }, 600, { 3 } },
		{ {}, 600, {} },
		{ { 3 }, -4, { 3 } },
	};
	for (const auto &c : cases)
		EXPECT_EQ(walk_wrap(mask_of(c.cpus), c.start), c.want) << "start " << c.start;
}

TEST_F(CpuMask, SearchesStopAtNrCpuIds)
{
	cpumask_t m = mask_of({ 3 });
	nr_cpu_ids = 8;
	EXPECT_GE(cpumask_any_but(&m, 3), (int)nr_cpu_ids);
	EXPECT_EQ(cpumask_any_but(&m, 2), 3);

	m = mask_of({ 3, 20 });
	EXPECT_GE(cpumask_any_but(&m, 3), (int)nr_cpu_ids) << "20 is not a valid CPU";

	std::vector<int> seen;
	int cpu;
	for_each_cpu(cpu, &m)
		seen.push_back(cpu);
	EXPECT_EQ(seen, std::vector<int>{ 3 });

	cpumask_t a = mask_of({ 1, 2, 5, 7 }), b = mask_of({ 2, 3, 7 });
	seen.clear();
	for_each_cpu_and(cpu, &a, &b)
		seen.push_back(cpu);
	EXPECT_EQ(seen, (std::vector<int>{ 2, 7 }));
	EXPECT_EQ(cpumask_next(7, &a), 512u) << "the bit search covers all 512 bits";
	EXPECT_EQ(cpumask_next(-1, &a), 1u);
}

TEST_F(CpuMask, LocalSpreadCountsTheNodeFirst)
{
	nr_cpu_ids = 8;
	__cpu_online_mask = mask_of({ 0, 1, 2, 3, 4, 5 });
	node_to_cpumask_map[1] = mask_of({ 4, 5, 6 }); // 6 is offline

	const unsigned int want_node1[] = { 4, 5, 0, 1, 2, 3, 4, 5 };
	for (unsigned int i = 0; i < 8; i++)
		EXPECT_EQ(cpumask_local_spread(i, 1), want_node1[i]) << i;

	const unsigned int want_none[] = { 0, 1, 2, 3, 4, 5, 0 };
	for (unsigned int i = 0; i < 7; i++) {
		EXPECT_EQ(cpumask_local_spread(i, NUMA_NO_NODE), want_none[i]) << i;
		EXPECT_EQ(cpumask_local_spread(i, MAX_NUMNODES), want_none[i])
			<< "a node outside the range means no preference";
	}
}

TEST_F(CpuMask, TextRoundTripsOverTheFullWidth)
{
	cpumask_t m = mask_of({ 0, 1, 2, 3, 8 });
	char buf[256];

	k_snprintf(buf, sizeof(buf), "%*pbl", nr_cpumask_bits, cpumask_bits(&m));
	EXPECT_STREQ(buf, "0-3,8");
	k_snprintf(buf, sizeof(buf), "%*pb", nr_cpumask_bits, cpumask_bits(&m));
	std::string want;
	for (int i = 0; i < 15; i++)
		want += "00000000,";
	want += "0000010f";
	EXPECT_EQ(std::string(buf), want) << "16 chunks of 8 digits";

	cpumask_t back;
	ASSERT_EQ(cpumask_parse(buf, &back), 0);
	EXPECT_TRUE(cpumask_equal(&back, &m));
	ASSERT_EQ(cpulist_parse("0-3,8\n", &back), 0);
	EXPECT_TRUE(cpumask_equal(&back, &m));
	EXPECT_EQ(cpulist_parse("512", &back), -ERANGE);
	EXPECT_EQ(cpumask_parse("1,00000000,00000000,00000000,00000000,00000000,00000000,"
				"00000000,00000000,00000000,00000000,00000000,00000000,"
				"00000000,00000000,00000000,00000000",
				&back),
		  -EOVERFLOW);
}

TEST_F(CpuMask, MaskOperationsUseTheFullWidth)
{
	cpumask_t a = mask_of({ 1, 300, 511 }), b = mask_of({ 300 }), d;
	EXPECT_EQ(cpumask_weight(&a), 3u);
	EXPECT_TRUE(cpumask_subset(&b, &a));
	EXPECT_TRUE(cpumask_intersects(&a, &b));
	EXPECT_TRUE(cpumask_andnot(&d, &a, &b));
	EXPECT_EQ(d, mask_of({ 1, 511 }));
	cpumask_complement(&d, &a);
	EXPECT_EQ(cpumask_weight(&d), 509u);
	cpumask_setall(&d);
	EXPECT_TRUE(cpumask_full(&d));
	EXPECT_EQ(cpumask_first(&b), 300u);
}

// ---- Node masks ----

TEST(NodeMask, NextInWrapsAndRandomPicksOnlySetNodes)
{
	nodemask_t m;
	nodes_clear(m);
	EXPECT_EQ(__next_node_in(5, &m), MAX_NUMNODES);
	EXPECT_EQ(node_random(&m), NUMA_NO_NODE);

	node_set(2, m);
	node_set(5, m);
	EXPECT_EQ(__next_node_in(5, &m), 2);
	EXPECT_EQ(__next_node_in(2, &m), 5);
	EXPECT_EQ(__next_node_in(-1, &m), 2);
	EXPECT_EQ(__next_node_in(63, &m), 2);

	node_set(63, m);
	bool seen[MAX_NUMNODES] = {};
	for (int i = 0; i < 300; i++) {
		int n = node_random(&m);
		ASSERT_TRUE(n == 2 || n == 5 || n == 63) << n;
		seen[n] = true;
	}
	EXPECT_TRUE(seen[2] && seen[5] && seen[63]);
}

} // namespace
