// The processor priority map: which processors a task may be pushed to,
// the index mapping at its edges, allowed masks, and the order of an
// update as a lock-free searcher sees it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <tarel/sched.h>

#include "../../../../kernel/sched/cpupri.h"

namespace {

constexpr int kCpus = 4;

// A map of four processors, all present and possible, with one task whose
// priority and mask the cases set.
struct FakeMap {
	struct cpupri cp;
	struct task_struct task = {};

	FakeMap()
	{
		for (int cpu = 0; cpu < kCpus; cpu++) {
			cpumask_set_cpu(cpu, &__cpu_possible_mask);
			cpumask_set_cpu(cpu, &__cpu_present_mask);
		}
		EXPECT_EQ(cpupri_init(&cp), 0);
		task.cpus_ptr = &task.cpus_mask;
		for (int cpu = 0; cpu < kCpus; cpu++)
			cpumask_set_cpu(cpu, &task.cpus_mask);
	}
	~FakeMap() { cpupri_cleanup(&cp); }

	int find(int prio, cpumask_t *mask)
	{
		task.prio = prio;
		return cpupri_find(&cp, &task, mask);
	}
};

TEST(Cpupri, IndexMappingAndInvalidEntries)
{
	FakeMap m;

	// Possible processors start invalid; none is in any level.
	for (int cpu = 0; cpu < kCpus; cpu++)
		EXPECT_EQ(m.cp.cpu_to_pri[cpu], CPUPRI_INVALID);
	EXPECT_EQ(m.find(0, nullptr), 0);

	const struct {
		const char *what;
		int prio, index;
	} cases[] = {
		{ "idle level", 140, CPUPRI_IDLE },
		{ "nice 0", 120, CPUPRI_NORMAL },
		{ "nice -20", 100, CPUPRI_NORMAL },
		{ "real-time 99", 99, 2 },
		{ "real-time 0", 0, 101 },
	};
	for (const auto &c : cases) {
		cpupri_set(&m.cp, 2, c.prio);
		EXPECT_EQ(m.cp.cpu_to_pri[2], c.index) << c.what;
		EXPECT_EQ(atomic_read(&m.cp.pri_to_cpu[c.index].count), 1) << c.what;
		EXPECT_TRUE(cpumask_test_cpu(2, &m.cp.pri_to_cpu[c.index].mask)) << c.what;
	}
	// Leaving the map empties every level.
	cpupri_set(&m.cp, 2, CPUPRI_INVALID);
	for (int idx = 0; idx < CPUPRI_NR_PRIORITIES; idx++) {
		EXPECT_EQ(atomic_read(&m.cp.pri_to_cpu[idx].count), 0) << idx;
		EXPECT_TRUE(cpumask_empty(&m.cp.pri_to_cpu[idx].mask)) << idx;
	}
}

TEST(Cpupri, FindsLessUrgentProcessorsItMayRunOn)
{
	FakeMap m;
	cpumask_t mask;

	// 0 idle, 1 fair, 2 running real-time 50 (index 51), 3 real-time 0.
	cpupri_set(&m.cp, 0, 140);
	cpupri_set(&m.cp, 1, 120);
	cpupri_set(&m.cp, 2, 50);
	cpupri_set(&m.cp, 3, 0);

	const struct {
		const char *what;
		int prio;
		int found;
		unsigned int first; // of the mask when found
	} cases[] = {
		// Index 101 looks at all 101 lower indices; the least urgent
		// level wins.
		{ "priority 0", 0, 1, 0 },
		{ "priority 49", 49, 1, 0 },
		// A fair task finds only idle processors.
		{ "fair task", 120, 1, 0 },
		{ "idle level", 140, 0, 0 },
		{ "invalid", -1, 0, 0 },
	};
	for (const auto &c : cases) {
		cpumask_clear(&mask);
		EXPECT_EQ(m.find(c.prio, &mask), c.found) << c.what;
		if (c.found) {
			EXPECT_EQ(cpumask_first(&mask), c.first) << c.what;
			EXPECT_EQ(cpumask_weight(&mask), 1U) << c.what;
		}
	}

	// Without the idle processor, a fair task finds nothing and a
	// real-time one the fair processor.
	cpupri_set(&m.cp, 0, 60);
	EXPECT_EQ(m.find(120, &mask), 0);
	EXPECT_EQ(m.find(10, &mask), 1);
	EXPECT_TRUE(cpumask_equal(&mask, cpumask_of(1)));
	// Equal priority is not less urgent: 50 finds only the fair one...
	EXPECT_EQ(m.find(50, &mask), 1);
	EXPECT_TRUE(cpumask_equal(&mask, cpumask_of(1)));
	// ...and priority 99 (index 2) nothing but index 0 and 1 levels.
	cpupri_set(&m.cp, 1, 60);
	EXPECT_EQ(m.find(99, nullptr), 0);
}

TEST(Cpupri, AllowedMaskFiltersEveryLevel)
{
	FakeMap m;
	cpumask_t mask;

	cpupri_set(&m.cp, 0, 140);
	cpupri_set(&m.cp, 1, 120);
	cpupri_set(&m.cp, 2, 120);
	cpupri_set(&m.cp, 3, 10);

	// Not allowed on the idle processor: the fair level instead, only
	// the allowed one of it.
	cpumask_clear(&m.task.cpus_mask);
	cpumask_set_cpu(2, &m.task.cpus_mask);
	cpumask_set_cpu(3, &m.task.cpus_mask);
	EXPECT_EQ(m.find(20, &mask), 1);
	EXPECT_TRUE(cpumask_equal(&mask, cpumask_of(2)));
	// Allowed only where something more urgent runs.
	cpumask_clear(&m.task.cpus_mask);
	cpumask_set_cpu(3, &m.task.cpus_mask);
	EXPECT_EQ(m.find(20, &mask), 0);
	EXPECT_EQ(m.find(20, nullptr), 0);
}

// An update adds the processor to its new level before it leaves the old
// one.  While the processor only climbs, a searcher that scans the levels
// upwards (as cpupri_find does) therefore always meets it: by the time a
// level it already passed was left, the next one was entered.
TEST(Cpupri, ClimbingProcessorIsNeverMissed)
{
	FakeMap m;
	std::atomic<unsigned> seq{ 0 }; // odd while the processor climbs
	std::atomic<bool> done{ false };
	std::atomic<long> missing{ 0 }, scans{ 0 };

	std::thread searcher([&] {
		while (!done.load()) {
			unsigned before = seq.load();
			bool seen = false;

			if (!(before & 1))
				continue;
			for (int idx = 0; idx < CPUPRI_NR_PRIORITIES && !seen; idx++) {
				const struct cpupri_vec *vec = &m.cp.pri_to_cpu[idx];

				seen = atomic_read(&vec->count) && cpumask_test_cpu(1, &vec->mask);
			}
			if (seq.load() == before) {
				scans++;
				if (!seen)
					missing++;
			}
		}
	});
	for (unsigned round = 0; round < 30000 || scans.load() < 30000; round++) {
		cpupri_set(&m.cp, 1, 99);
		seq.store(2 * round + 1);
		for (int prio = 98; prio >= 0; prio--)
			cpupri_set(&m.cp, 1, prio);
		seq.store(2 * round + 2);
	}
	done = true;
	searcher.join();
	EXPECT_EQ(missing.load(), 0);
}

} // namespace
