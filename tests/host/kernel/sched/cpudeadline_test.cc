// The deadline heap of a root domain: its edge cases, and random runs of
// set and clear compared with a brute-force maximum, checking the heap
// order, every back-link and the free set after each step.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include <tarel/sched.h>

#include "../../../../kernel/sched/cpudeadline.h"

namespace {

constexpr int kCpus = 8;

struct FakeHeap {
	struct cpudl cp;
	struct task_struct task = {};

	FakeHeap()
	{
		for (int cpu = 0; cpu < kCpus; cpu++) {
			cpumask_set_cpu(cpu, &__cpu_possible_mask);
			cpumask_set_cpu(cpu, &__cpu_present_mask);
		}
		EXPECT_EQ(cpudl_init(&cp), 0);
		for (int cpu = 0; cpu < kCpus; cpu++)
			cpudl_set_freecpu(&cp, cpu);
		task.cpus_ptr = &task.cpus_mask;
		for (int cpu = 0; cpu < kCpus; cpu++)
			cpumask_set_cpu(cpu, &task.cpus_mask);
	}
	~FakeHeap() { cpudl_cleanup(&cp); }

	// The heap order, each processor's back-link, and the free set
	// holding exactly the processors outside the heap.
	::testing::AssertionResult consistent(const std::map<int, u64> &model) const
	{
		if (cp.size != (int)model.size())
			return ::testing::AssertionFailure() << "size " << cp.size;
		for (int i = 1; i < cp.size; i++) {
			if (dl_time_before(cp.elements[(i - 1) / 2].dl, cp.elements[i].dl))
				return ::testing::AssertionFailure() << "order at " << i;
		}
		for (int cpu = 0; cpu < kCpus; cpu++) {
			auto it = model.find(cpu);
			int idx = cp.elements[cpu].idx;

			if (it == model.end()) {
				if (idx != IDX_INVALID)
					return ::testing::AssertionFailure() << "cpu " << cpu << " linked";
				if (!cpumask_test_cpu(cpu, &cp.free_cpus))
					return ::testing::AssertionFailure() << "cpu " << cpu << " not free";
				continue;
			}
			if (idx < 0 || idx >= cp.size || cp.elements[idx].cpu != cpu ||
			    cp.elements[idx].dl != it->second)
				return ::testing::AssertionFailure() << "cpu " << cpu << " back-link";
			if (cpumask_test_cpu(cpu, &cp.free_cpus))
				return ::testing::AssertionFailure() << "cpu " << cpu << " free";
		}
		return ::testing::AssertionSuccess();
	}

	int find(u64 deadline, cpumask_t *mask)
	{
		task.dl.deadline = deadline;
		return cpudl_find(&cp, &task, mask);
	}
};

TEST(Cpudl, FreeProcessorsComeFirst)
{
	FakeHeap h;
	cpumask_t mask;

	cpudl_set(&h.cp, 0, 100);
	cpudl_set(&h.cp, 1, 300);
	// Six free processors: with a mask, any of them, whatever the
	// deadline.
	cpumask_clear(&mask);
	EXPECT_EQ(h.find(1000, &mask), 1);
	EXPECT_EQ(cpumask_weight(&mask), 6U);
	EXPECT_FALSE(cpumask_test_cpu(0, &mask));
	// Allowed only on the busy ones: the root, when earlier than it.
	cpumask_clear(&h.task.cpus_mask);
	cpumask_set_cpu(0, &h.task.cpus_mask);
	cpumask_set_cpu(1, &h.task.cpus_mask);
	cpumask_clear(&mask);
	EXPECT_EQ(h.find(200, &mask), 1);
	EXPECT_TRUE(cpumask_equal(&mask, cpumask_of(1)));
	EXPECT_EQ(h.find(300, &mask), 0);
	// The root not allowed: nothing, though processor 0 is later.
	cpumask_clear_cpu(1, &h.task.cpus_mask);
	EXPECT_EQ(h.find(50, nullptr), 0);
}

TEST(Cpudl, EdgeCases)
{
	FakeHeap h;
	std::map<int, u64> model;

	// Equal deadlines: the sift-down keeps the left child.
	cpudl_set(&h.cp, 3, 500);
	cpudl_set(&h.cp, 4, 200);
	cpudl_set(&h.cp, 5, 200);
	model = { { 3, 500 }, { 4, 200 }, { 5, 200 } };
	ASSERT_TRUE(h.consistent(model));
	cpudl_set(&h.cp, 3, 100);
	model[3] = 100;
	ASSERT_TRUE(h.consistent(model));
	EXPECT_EQ(h.cp.elements[0].cpu, 4);

	// A later deadline for the root keeps it there; an earlier one
	// sinks below every later child.
	cpudl_set(&h.cp, 4, 900);
	model[4] = 900;
	ASSERT_TRUE(h.consistent(model));
	EXPECT_EQ(h.cp.elements[0].cpu, 4);
	cpudl_set(&h.cp, 4, 50);
	model[4] = 50;
	ASSERT_TRUE(h.consistent(model));
	EXPECT_EQ(h.cp.elements[0].cpu, 5);

	// Clearing what is not there changes nothing.
	cpudl_clear(&h.cp, 7);
	ASSERT_TRUE(h.consistent(model));
	for (int cpu : { 3, 4, 5 }) {
		cpudl_clear(&h.cp, cpu);
		model.erase(cpu);
		ASSERT_TRUE(h.consistent(model));
	}
	EXPECT_EQ(h.cp.size, 0);

	// An empty heap still answers from position 0: the last item that
	// stood there, a valid processor.
	EXPECT_EQ(h.cp.elements[0].cpu, 5);
	cpumask_clear(&h.task.cpus_mask);
	cpumask_set_cpu(5, &h.task.cpus_mask);
	EXPECT_EQ(h.find(100, nullptr), 1);
	EXPECT_EQ(h.find(300, nullptr), 0);
}

TEST(Cpudl, RandomRunsMatchBruteForceMaximum)
{
	std::mt19937_64 rng(42);

	for (int run = 0; run < 20; run++) {
		FakeHeap h;
		std::map<int, u64> model;

		for (int step = 0; step < 500; step++) {
			int cpu = (int)(rng() % kCpus);

			if (rng() % 3 == 0) {
				cpudl_clear(&h.cp, cpu);
				model.erase(cpu);
			} else {
				// Deadlines near a wrap of the clock, compared
				// by their difference.
				u64 dl = ~0ULL - 1000 + rng() % 2000;

				cpudl_set(&h.cp, cpu, dl);
				model[cpu] = dl;
			}
			ASSERT_TRUE(h.consistent(model)) << "run " << run << " step " << step;
			if (model.empty())
				continue;
			auto latest = model.begin();
			for (auto it = model.begin(); it != model.end(); ++it)
				if (dl_time_before(latest->second, it->second))
					latest = it;
			EXPECT_EQ(h.cp.elements[0].dl, latest->second);
		}
	}
}

} // namespace
