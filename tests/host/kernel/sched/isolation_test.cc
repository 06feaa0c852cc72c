// "isolcpus=" and "nohz_full=": the housekeeping set each sequence of
// options leaves, the messages of the rejected ones, and the queries'
// answers before and after housekeeping_init.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/klog_capture.h"

#include <tarel/cpumask.h>
#include <tarel/sched/isolation.h>
#include <tarel/start_kernel.h>

namespace {

constexpr unsigned int kCpus = 8;

class Housekeeping : public ::testing::Test {
protected:
	unsigned int saved_nr_cpu_ids = nr_cpu_ids;
	struct cpumask saved_possible = __cpu_possible_mask;
	struct cpumask saved_online = __cpu_online_mask;

	void SetUp() override { reset(); }
	void TearDown() override
	{
		reset();
		nr_cpu_ids = saved_nr_cpu_ids;
		__cpu_possible_mask = saved_possible;
		__cpu_online_mask = saved_online;
	}

	void reset()
	{
		klog::clear();
		housekeeping_flags = 0;
		cpumask_clear(&housekeeping_mask);
		static_branch_disable(&housekeeping_overriden);
		nr_cpu_ids = kCpus;
		cpumask_clear(&__cpu_possible_mask);
		cpumask_clear(&__cpu_online_mask);
		for (unsigned int cpu = 0; cpu < kCpus; cpu++) {
			cpumask_set_cpu(cpu, &__cpu_possible_mask);
			cpumask_set_cpu(cpu, &__cpu_online_mask);
		}
	}

	static int option(const std::string &word)
	{
		std::string copy = word;
		auto eq = copy.find('=');
		char *value = copy.data() + eq + 1;
		if (copy.compare(0, eq + 1, "isolcpus=") == 0)
			return housekeeping_isolcpus_setup(value);
		return housekeeping_nohz_full_setup(value);
	}

	static std::string mask_text(const struct cpumask *m)
	{
		std::string s;
		for (unsigned int cpu = 0; cpu < kCpus; cpu++)
			s += cpumask_test_cpu(cpu, m) ? '1' : '0';
		return s;
	}
};

TEST_F(Housekeeping, OptionSequences)
{
	struct Case {
		const char *what;
		std::vector<std::string> options;
		std::vector<int> accepted;
		unsigned int flags;
		const char *mask; // CPUs 0..7, when flags != 0
		const char *log;
	} cases[] = {
		{ "bare list isolates from domains only",
		  { "isolcpus=2-3" }, { 1 }, HK_FLAG_DOMAIN, "11001111", "" },
		{ "domain word has the same effect",
		  { "isolcpus=domain,2-3" }, { 1 }, HK_FLAG_DOMAIN, "11001111", "" },
		{ "unknown word is refused",
		  { "isolcpus=foo,2" }, { 0 }, 0, nullptr, "isolcpus: Error, unknown flag\n" },
		{ "nohz word needs tickless-full support",
		  { "isolcpus=nohz,domain,1" }, { 0 }, 0, nullptr,
		  "Housekeeping: nohz unsupported. Build with CONFIG_NO_HZ_FULL\n" },
		{ "nohz_full= is refused here",
		  { "nohz_full=0" }, { 0 }, 0, nullptr,
		  "Housekeeping: nohz unsupported. Build with CONFIG_NO_HZ_FULL\n" },
		{ "CPU past the possible ids",
		  { "isolcpus=8" }, { 0 }, 0, nullptr,
		  "Housekeeping: nohz_full= or isolcpus= incorrect CPU range\n" },
		{ "CPU past the mask's bits",
		  { "isolcpus=1000" }, { 0 }, 0, nullptr,
		  "Housekeeping: nohz_full= or isolcpus= incorrect CPU range\n" },
		{ "malformed list",
		  { "isolcpus=3-1" }, { 0 }, 0, nullptr,
		  "Housekeeping: nohz_full= or isolcpus= incorrect CPU range\n" },
		{ "every CPU named leaves the boot CPU",
		  { "isolcpus=0-7" }, { 1 }, HK_FLAG_DOMAIN, "10000000", "" },
		{ "a second option must leave the same set",
		  { "isolcpus=2", "nohz_full=3" }, { 1, 0 }, HK_FLAG_DOMAIN, "11011111",
		  "Housekeeping: nohz_full= must match isolcpus=\n" },
		{ "the same set again is refused only for the tick",
		  { "isolcpus=2", "nohz_full=2" }, { 1, 0 }, HK_FLAG_DOMAIN, "11011111",
		  "Housekeeping: nohz unsupported. Build with CONFIG_NO_HZ_FULL\n" },
		{ "a refused nohz_full= leaves no trace for a later isolcpus=",
		  { "nohz_full=1", "isolcpus=5" }, { 0, 1 }, HK_FLAG_DOMAIN, "11111011",
		  "Housekeeping: nohz unsupported. Build with CONFIG_NO_HZ_FULL\n" },
	};
	for (auto &c : cases) {
		reset();
		for (size_t i = 0; i < c.options.size(); i++)
			EXPECT_EQ(option(c.options[i]), c.accepted[i]) << c.what << ": " << c.options[i];
		EXPECT_EQ(housekeeping_flags, c.flags) << c.what;
		if (c.mask)
			EXPECT_EQ(mask_text(&housekeeping_mask), c.mask) << c.what;
		EXPECT_EQ(klog::text, c.log) << c.what;
	}
}

TEST_F(Housekeeping, UnrestrictedWithoutOptions)
{
	housekeeping_init();
	EXPECT_FALSE(static_key_enabled(&housekeeping_overriden));
	EXPECT_EQ(housekeeping_cpumask(HK_FLAG_DOMAIN), cpu_possible_mask);
	EXPECT_EQ(housekeeping_any_cpu(HK_FLAG_TIMER), smp_processor_id());
	for (unsigned int cpu = 0; cpu < kCpus; cpu++) {
		EXPECT_TRUE(housekeeping_cpu((int)cpu, HK_FLAG_DOMAIN));
		EXPECT_TRUE(housekeeping_test_cpu((int)cpu, HK_FLAG_WQ));
	}
}

TEST_F(Housekeeping, QueriesAfterIsolation)
{
	ASSERT_EQ(option("isolcpus=0-2"), 1);
	// Until housekeeping_init nothing is restricted.
	EXPECT_TRUE(housekeeping_cpu(0, HK_FLAG_DOMAIN));
	housekeeping_init();
	EXPECT_TRUE(static_key_enabled(&housekeeping_overriden));

	// Domain membership is restricted; timers are not.
	EXPECT_EQ(housekeeping_cpumask(HK_FLAG_DOMAIN), &housekeeping_mask);
	EXPECT_EQ(housekeeping_cpumask(HK_FLAG_TIMER), cpu_possible_mask);
	EXPECT_FALSE(housekeeping_cpu(1, HK_FLAG_DOMAIN));
	EXPECT_TRUE(housekeeping_cpu(3, HK_FLAG_DOMAIN));
	EXPECT_TRUE(housekeeping_cpu(1, HK_FLAG_TIMER));
	EXPECT_FALSE(housekeeping_cpu(2, HK_FLAG_DOMAIN | HK_FLAG_TIMER));

	// The first housekeeping CPU that is online; none online gives nr_cpu_ids.
	EXPECT_EQ(housekeeping_any_cpu(HK_FLAG_DOMAIN), 3);
	cpumask_clear_cpu(3, &__cpu_online_mask);
	EXPECT_EQ(housekeeping_any_cpu(HK_FLAG_DOMAIN), 4);
	for (unsigned int cpu = 4; cpu < kCpus; cpu++)
		cpumask_clear_cpu(cpu, &__cpu_online_mask);
	EXPECT_EQ(housekeeping_any_cpu(HK_FLAG_DOMAIN), (int)nr_cpu_ids);
}

} // namespace
