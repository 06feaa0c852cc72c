// Load weights from priorities and the default scheduler feature word.
#include <gtest/gtest.h>

#include <cstring>

#include "../../../../kernel/sched/sched.h"

namespace {

struct WeightCase {
	const char *what;
	int nice;
	unsigned int policy;
	bool update_load;
	unsigned long weight;
	u32 inv_weight;
};

TEST(LoadWeight, FollowsNiceAndPolicy)
{
	const WeightCase cases[] = {
		{ "nice -20", -20, SCHED_NORMAL, false, 88761UL << 10, 48388 },
		{ "nice 0", 0, SCHED_NORMAL, false, 1024UL << 10, 4194304 },
		{ "nice 19", 19, SCHED_NORMAL, false, 15UL << 10, 286331153 },
		{ "batch takes the table too", 5, SCHED_BATCH, false, 335UL << 10, 12820798 },
		// Whatever the nice value: the lowest weight there is.
		{ "idle policy", -20, SCHED_IDLE, false, 3072, 0x55555555 },
		{ "idle policy, re-weighting asked", 19, SCHED_IDLE, true, 3072, 0x55555555 },
		// Only a queued fair task is re-weighted by its class.
		{ "re-weighting outside the fair class", 0, SCHED_NORMAL, true, 1024UL << 10,
		  4194304 },
	};

	for (const auto &c : cases) {
		struct task_struct p;

		memset(&p, 0, sizeof(p));
		p.static_prio = NICE_TO_PRIO(c.nice);
		p.policy = c.policy;
		set_load_weight(&p, c.update_load);
		EXPECT_EQ(p.se.load.weight, c.weight) << c.what;
		EXPECT_EQ(p.se.load.inv_weight, c.inv_weight) << c.what;
	}
}

TEST(LoadWeight, InverseTableMatchesWeights)
{
	for (int i = 0; i < 40; i++) {
		u64 product = (u64)sched_prio_to_weight[i] * sched_prio_to_wmult[i];

		// 2^32 / weight, rounded: the product is 2^32 within one weight.
		EXPECT_LE(product > (1ULL << 32) ? product - (1ULL << 32) : (1ULL << 32) - product,
			  (u64)sched_prio_to_weight[i])
			<< "nice " << i - 20;
	}
}

TEST(SchedFeatures, DefaultWordFoldsFromTable)
{
	EXPECT_EQ(__SCHED_FEAT_NR, 23);
	EXPECT_EQ(sched_features_default(), 0x7dab3bU);
	EXPECT_EQ(sysctl_sched_features, 0x7dab3bU);
	EXPECT_TRUE(sched_feat(PREEMPT_LAZY));
	EXPECT_FALSE(sched_feat(TTWU_QUEUE));
	EXPECT_FALSE(sched_feat(HRTICK));
}

} // namespace
