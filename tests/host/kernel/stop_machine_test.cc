/* The stop-machine rendezvous with test threads as processors: the
 * function runs only once every participant has arrived and turned its
 * interrupts off, on the active processors only, and nobody leaves before
 * it returned.  Each thread's interrupt flag is read by the function
 * through a pointer the thread published before it entered. */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <asm/irqflags.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/irqflags.h>
#include <tarel/smp.h>

#include "../../../kernel/cpu_stop.h"
#include "support/host_smp.h"

namespace {

constexpr int NR = 4;

struct Rendezvous {
	struct multi_stop_data msdata;
	std::atomic<int> arrived{ 0 };
	std::atomic<int> left{ 0 };
	std::atomic<int> runs{ 0 };
	std::atomic<int> ran_on[NR];
	/* Violations seen by the function. */
	std::atomic<int> early{ 0 };
	std::atomic<int> irqs_on_elsewhere{ 0 };
	unsigned long *eflags_of[NR];
};

int check_quiet(void *arg)
{
	auto *r = static_cast<Rendezvous *>(arg);
	int me = smp_processor_id();

	r->runs++;
	r->ran_on[me]++;
	if (r->arrived.load() != NR || r->left.load() != 0)
		r->early++;
	for (int cpu = 0; cpu < NR; cpu++) {
		if (__atomic_load_n(r->eflags_of[cpu], __ATOMIC_RELAXED) & X86_EFLAGS_IF)
			r->irqs_on_elsewhere++;
	}
	/* Still nobody gone at the end. */
	for (int i = 0; i < 2000; i++)
		__builtin_ia32_pause();
	if (r->left.load() != 0)
		r->early++;
	return 10 + me;
}

/* One request over NR processors; returns each one's result. */
std::vector<int> rendezvous(Rendezvous &r, const struct cpumask *active, unsigned seed)
{
	std::vector<int> ret(NR, -1);
	std::vector<std::thread> threads;

	r.msdata = {};
	r.msdata.fn = check_quiet;
	r.msdata.data = &r;
	r.msdata.num_threads = NR;
	r.msdata.active_cpus = active;
	atomic_set(&r.msdata.thread_ack, NR);
	r.msdata.state = MULTI_STOP_PREPARE;

	for (int cpu = NR - 1; cpu >= 0; cpu--) {
		auto body = [&, cpu] {
			std::mt19937 rng(seed * NR + cpu);

			tarel_host_become_cpu(cpu, nullptr);
			r.eflags_of[cpu] = &tarel_host_eflags;
			/* Arrive in a scrambled order. */
			for (unsigned i = rng() % 20000; i; i--)
				__builtin_ia32_pause();
			r.arrived++;
			ret[cpu] = multi_cpu_stop(&r.msdata);
			r.left++;
			EXPECT_FALSE(irqs_disabled());
		};
		if (cpu)
			threads.emplace_back(body);
		else
			body();
	}
	for (auto &t : threads)
		t.join();
	return ret;
}

class StopMachine : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (int cpu = 0; cpu < NR; cpu++)
			set_cpu_online(cpu, true);
	}
	void TearDown() override
	{
		for (int cpu = 1; cpu < NR; cpu++)
			set_cpu_online(cpu, false);
	}
};

TEST_F(StopMachine, FirstOnlineCpuRunsAloneWhileAllOthersSpinWithInterruptsOff)
{
	for (unsigned round = 0; round < 200; round++) {
		Rendezvous r;
		std::vector<int> ret;

		for (auto &n : r.ran_on)
			n = 0;
		ret = rendezvous(r, nullptr, round);
		ASSERT_EQ(r.runs.load(), 1) << "round " << round;
		EXPECT_EQ(r.ran_on[0].load(), 1);
		EXPECT_EQ(r.early.load(), 0) << "round " << round;
		EXPECT_EQ(r.irqs_on_elsewhere.load(), 0) << "round " << round;
		EXPECT_EQ(ret, (std::vector<int>{ 10, 0, 0, 0 }));
	}
}

TEST_F(StopMachine, ActiveMaskChoosesWhoRuns)
{
	struct cpumask active;

	cpumask_clear(&active);
	cpumask_set_cpu(1, &active);
	cpumask_set_cpu(3, &active);
	for (unsigned round = 0; round < 50; round++) {
		Rendezvous r;

		for (auto &n : r.ran_on)
			n = 0;
		std::vector<int> ret = rendezvous(r, &active, round);
		EXPECT_EQ(r.runs.load(), 2);
		EXPECT_EQ(r.ran_on[1].load(), 1);
		EXPECT_EQ(r.ran_on[3].load(), 1);
		EXPECT_EQ(r.early.load(), 0);
		EXPECT_EQ(r.irqs_on_elsewhere.load(), 0);
		EXPECT_EQ(ret, (std::vector<int>{ 0, 11, 0, 13 }));
	}
}

} // namespace
