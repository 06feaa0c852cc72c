// Cross-CPU function calls with test threads as processors: the
// cross-processor interrupt is a pending flag its target takes whenever it
// spins with interrupts on (support/smp_ops.cc).  And the three boot
// options that limit the processors.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/preempt.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/start_kernel.h>

#include "support/host_smp.h"
#include "khost.h"

namespace {

constexpr int NR_TEST_CPUS = 4;

// Processors 0 (the main thread) to 3 online; 1 to 3 are threads that
// spin with interrupts on until told to stop, unless a test holds their
// interrupts off.
class SmpCalls : public testing::Test {
protected:
	struct cpumask saved_online;
	unsigned int saved_nr_cpu_ids;
	std::atomic<bool> stop{ false };
	std::atomic<bool> irqs_off[NR_TEST_CPUS];
	std::atomic<int> ready{ 0 };
	std::vector<std::thread> threads;

	void SetUp() override
	{
		saved_online = __cpu_online_mask;
		saved_nr_cpu_ids = nr_cpu_ids;
		nr_cpu_ids = 8;
		for (int cpu = 0; cpu < NR_TEST_CPUS; cpu++) {
			cpumask_set_cpu(cpu, &__cpu_online_mask);
			irqs_off[cpu] = false;
		}
		call_function_init();
		// Each processor's per-CPU copy exists once its thread has
		// become it: prepare the call data from there.
		for (int cpu = 1; cpu < NR_TEST_CPUS; cpu++) {
			int ret = -1;

			std::thread([cpu, &ret] {
				tarel_host_become_cpu(cpu, nullptr);
				ret = smpcfd_prepare_cpu(cpu);
			}).join();
			ASSERT_EQ(ret, 0);
		}
	}

	void start_cpus()
	{
		for (int cpu = 1; cpu < NR_TEST_CPUS; cpu++)
			threads.emplace_back([this, cpu] { idle(cpu); });
		while (ready.load() != NR_TEST_CPUS - 1)
			std::this_thread::yield();
	}

	void idle(int cpu)
	{
		tarel_host_become_cpu(cpu, nullptr);
		ready++;
		while (!stop.load()) {
			if (irqs_off[cpu].load()) {
				local_irq_disable();
				while (irqs_off[cpu].load())
					std::this_thread::yield();
				local_irq_enable();
			}
			cpu_relax();
		}
	}

	void TearDown() override
	{
		stop = true;
		for (auto &t : threads)
			t.join();
		for (int cpu = 1; cpu < NR_TEST_CPUS; cpu++)
			smpcfd_dead_cpu(cpu);
		__cpu_online_mask = saved_online;
		nr_cpu_ids = saved_nr_cpu_ids;
	}
};

struct where_ran {
	std::atomic<int> count[NR_TEST_CPUS];
	std::atomic<int> irqs_on;
};

void note_cpu(void *info)
{
	auto *w = static_cast<where_ran *>(info);

	w->count[smp_processor_id()]++;
	if (!irqs_disabled())
		w->irqs_on++;
}

TEST_F(SmpCalls, SelfCallRunsHereWithInterruptsOffAndNoInterrupt)
{
	for (int wait = 0; wait <= 1; wait++) {
		where_ran w{};
		int sent = tarel_host_ipis_sent(0);

		EXPECT_EQ(smp_call_function_single(0, note_cpu, &w, wait), 0);
		EXPECT_EQ(w.count[0].load(), 1) << "wait " << wait;
		EXPECT_EQ(w.irqs_on.load(), 0);
		EXPECT_EQ(tarel_host_ipis_sent(0), sent);
	}
}

TEST_F(SmpCalls, UnreachableTargetFailsAndLeavesTheRecordFree)
{
	const struct {
		const char *what;
		int cpu;
	} cases[] = {
		{ "offline", 5 },
		{ "beyond nr_cpu_ids", 8 },
		{ "beyond every mask", 600 },
		{ "negative", -1 },
	};
	where_ran w{};

	for (const auto &c : cases) {
		// Twice without waiting: the second would spin forever on this
		// processor's record if the first left it locked.
		EXPECT_EQ(smp_call_function_single(c.cpu, note_cpu, &w, 0), -ENXIO) << c.what;
		EXPECT_EQ(smp_call_function_single(c.cpu, note_cpu, &w, 0), -ENXIO) << c.what;
		EXPECT_EQ(smp_call_function_single(c.cpu, note_cpu, &w, 1), -ENXIO) << c.what;
	}
	for (int cpu = 0; cpu < NR_TEST_CPUS; cpu++)
		EXPECT_EQ(w.count[cpu].load(), 0);
}

struct order_log {
	std::atomic<int> next{ 0 };
	int seen[4];
};

struct logged_csd {
	call_single_data_t csd{};
	order_log *log;
	int id;
};

void log_order(void *info)
{
	auto *l = static_cast<logged_csd *>(info);

	l->log->seen[l->log->next++] = l->id;
}

TEST_F(SmpCalls, RecordsQueuedBeforeTheInterruptRunInOrderAfterOne)
{
	order_log log;
	logged_csd a{ {}, &log, 1 }, b{ {}, &log, 2 };

	start_cpus();
	irqs_off[1] = true;
	// Let processor 1 reach its interrupts-off loop.
	for (int i = 0; i < 1000; i++)
		std::this_thread::yield();
	int sent = tarel_host_ipis_sent(1);

	a.csd.func = b.csd.func = log_order;
	a.csd.info = &a;
	b.csd.info = &b;
	EXPECT_EQ(smp_call_function_single_async(1, &a.csd), 0);
	EXPECT_EQ(smp_call_function_single_async(1, &b.csd), 0);
	EXPECT_EQ(tarel_host_ipis_sent(1), sent + 1);
	EXPECT_EQ(log.next.load(), 0);

	irqs_off[1] = false;
	while (__atomic_load_n(&b.csd.flags, __ATOMIC_ACQUIRE) & CSD_FLAG_LOCK)
		std::this_thread::yield();
	while (log.next.load() != 2)
		std::this_thread::yield();
	EXPECT_EQ(log.seen[0], 1);
	EXPECT_EQ(log.seen[1], 2);
}

// Released before its function runs, an asynchronous record may be sent
// again from that function.
struct requeue {
	call_single_data_t csd{};
	std::atomic<int> runs{ 0 };
};

void requeue_self(void *info)
{
	auto *r = static_cast<requeue *>(info);

	if (++r->runs < 3)
		EXPECT_EQ(smp_call_function_single_async(smp_processor_id(), &r->csd), 0);
}

TEST_F(SmpCalls, AsynchronousRecordMayBeQueuedAgainByItsFunction)
{
	requeue r;

	start_cpus();
	r.csd.func = requeue_self;
	r.csd.info = &r;
	ASSERT_EQ(smp_call_function_single_async(2, &r.csd), 0);
	while (r.runs.load() != 3)
		std::this_thread::yield();
	EXPECT_EQ(__atomic_load_n(&r.csd.flags, __ATOMIC_ACQUIRE), 0U);
}

TEST_F(SmpCalls, EachCpuRunsOnceWithInterruptsOff)
{
	where_ran w{};
	struct cpumask only_me;

	start_cpus();
	EXPECT_EQ(on_each_cpu(note_cpu, &w, 1), 0);
	for (int cpu = 0; cpu < NR_TEST_CPUS; cpu++)
		EXPECT_EQ(w.count[cpu].load(), 1) << cpu;
	EXPECT_EQ(w.irqs_on.load(), 0);

	// A mask of this processor alone: no interrupt, run here.
	cpumask_clear(&only_me);
	cpumask_set_cpu(0, &only_me);
	int sent[NR_TEST_CPUS];
	for (int cpu = 0; cpu < NR_TEST_CPUS; cpu++)
		sent[cpu] = tarel_host_ipis_sent(cpu);
	on_each_cpu_mask(&only_me, note_cpu, &w, true);
	EXPECT_EQ(w.count[0].load(), 2);
	for (int cpu = 0; cpu < NR_TEST_CPUS; cpu++)
		EXPECT_EQ(tarel_host_ipis_sent(cpu), sent[cpu]);
}

bool odd_cpu(int cpu, void *info)
{
	return cpu & 1;
}

TEST_F(SmpCalls, ConditionChoosesTheCpus)
{
	where_ran w{};

	start_cpus();
	on_each_cpu_cond(odd_cpu, note_cpu, &w, true, 0);
	EXPECT_EQ(w.count[0].load(), 0);
	EXPECT_EQ(w.count[1].load(), 1);
	EXPECT_EQ(w.count[2].load(), 0);
	EXPECT_EQ(w.count[3].load(), 1);
}

TEST_F(SmpCalls, AnyCpuPrefersTheCaller)
{
	const struct {
		const char *what;
		std::vector<int> mask;
		int ran_on; // -1: -ENXIO
	} cases[] = {
		{ "caller in the mask", { 0, 2 }, 0 },
		{ "first online of the mask", { 2, 3 }, 2 },
		{ "offline ones skipped", { 5, 3 }, 3 },
		{ "none online", { 5, 6 }, -1 },
	};

	start_cpus();
	for (const auto &c : cases) {
		where_ran w{};
		struct cpumask m;

		cpumask_clear(&m);
		for (int cpu : c.mask)
			cpumask_set_cpu(cpu, &m);
		int ret = smp_call_function_any(&m, note_cpu, &w, 1);
		if (c.ran_on < 0) {
			EXPECT_EQ(ret, -ENXIO) << c.what;
			continue;
		}
		EXPECT_EQ(ret, 0) << c.what;
		EXPECT_EQ(w.count[c.ran_on].load(), 1) << c.what;
	}
}

// Every processor sends waiting many-CPU calls and non-waiting single
// calls to the others while serving theirs: each call runs exactly once,
// on its target, with interrupts off.
struct contention {
	std::atomic<long> ran[NR_TEST_CPUS][NR_TEST_CPUS];
	std::atomic<long> irqs_on;
};

struct from_to {
	contention *c;
	int from;
};

void count_call(void *info)
{
	auto *ft = static_cast<from_to *>(info);

	ft->c->ran[ft->from][smp_processor_id()]++;
	if (!irqs_disabled())
		ft->c->irqs_on++;
}

TEST_F(SmpCalls, CallsUnderContentionRunExactlyOnce)
{
	constexpr int ROUNDS = 2000;
	contention c{};
	std::atomic<int> done{ 0 };
	std::vector<std::thread> senders;
	from_to ft[NR_TEST_CPUS];

	for (int cpu = 0; cpu < NR_TEST_CPUS; cpu++)
		ft[cpu] = { &c, cpu };

	for (int cpu = 1; cpu < NR_TEST_CPUS; cpu++) {
		senders.emplace_back([&, cpu] {
			struct cpumask others;

			tarel_host_become_cpu(cpu, nullptr);
			cpumask_copy(&others, cpu_online_mask);
			for (int i = 0; i < ROUNDS; i++) {
				preempt_disable();
				smp_call_function_many(&others, count_call, &ft[cpu], true);
				preempt_enable();
				// A non-waiting call to the next processor.
				smp_call_function_single((cpu + 1) % NR_TEST_CPUS, count_call, &ft[cpu], 0);
			}
			done++;
			// Serve the others until all are done.
			while (done.load() != NR_TEST_CPUS - 1)
				cpu_relax();
			// Whatever is still queued here.
			for (int k = 0; k < 1000; k++)
				cpu_relax();
		});
	}
	while (done.load() != NR_TEST_CPUS - 1)
		cpu_relax();
	for (auto &t : senders)
		t.join();
	// Processor 0 takes what was sent to it last.
	tarel_host_take_ipi();

	for (int from = 1; from < NR_TEST_CPUS; from++) {
		int single_to = (from + 1) % NR_TEST_CPUS;

		for (int to = 0; to < NR_TEST_CPUS; to++) {
			long want = (to == from) ? 0 : ROUNDS;

			if (to == single_to)
				want += ROUNDS;
			EXPECT_EQ(c.ran[from][to].load(), want) << from << " -> " << to;
		}
	}
	EXPECT_EQ(c.irqs_on.load(), 0);
}

// The boot options that limit the processors.
TEST(SmpBootOptions, LimitProcessors)
{
	const struct {
		const char *line;
		unsigned int nr_cpu_ids_before;
		unsigned int max_cpus;
		unsigned int nr_cpu_ids;
		int smp_disabled;
	} cases[] = {
		{ "nosmp", 8, 0, 8, 1 },
		{ "maxcpus=2", 8, 2, 8, 0 },
		{ "maxcpus=0", 8, 0, 8, 1 },
		{ "maxcpus=abc", 8, NR_CPUS, 8, 0 },
		{ "maxcpus=-1", 8, NR_CPUS, 8, 0 },
		{ "nr_cpus=2", 8, NR_CPUS, 2, 0 },
		{ "nr_cpus=16", 8, NR_CPUS, 8, 0 },
		{ "nr_cpus=8", 8, NR_CPUS, 8, 0 },
		{ "nr_cpus=0", 8, NR_CPUS, 8, 0 },
		{ "nr_cpus=-3", 8, NR_CPUS, 8, 0 },
		{ "nr_cpus", 8, NR_CPUS, 8, 0 },
		{ "nr_cpus=2 maxcpus=1", 4, 1, 2, 0 },
	};
	unsigned int saved = nr_cpu_ids;

	for (const auto &c : cases) {
		char line[64];
		int disabled = tarel_host_smp_disabled();

		nr_cpu_ids = c.nr_cpu_ids_before;
		setup_max_cpus = NR_CPUS;
		k_strlcpy(line, c.line, sizeof(line));
		parse_early_options(line);
		EXPECT_EQ(setup_max_cpus, c.max_cpus) << c.line;
		EXPECT_EQ(nr_cpu_ids, c.nr_cpu_ids) << c.line;
		EXPECT_EQ(tarel_host_smp_disabled() - disabled, c.smp_disabled) << c.line;
	}
	nr_cpu_ids = saved;
	setup_max_cpus = NR_CPUS;
}

TEST(SmpBootOptions, NrCpuIdsFollowsTheHighestPossibleCpu)
{
	struct cpumask saved = __cpu_possible_mask;
	unsigned int saved_ids = nr_cpu_ids;

	cpumask_clear(&__cpu_possible_mask);
	cpumask_set_cpu(0, &__cpu_possible_mask);
	cpumask_set_cpu(5, &__cpu_possible_mask);
	setup_nr_cpu_ids();
	EXPECT_EQ(nr_cpu_ids, 6U);
	cpumask_set_cpu(NR_CPUS - 1, &__cpu_possible_mask);
	setup_nr_cpu_ids();
	EXPECT_EQ(nr_cpu_ids, (unsigned int)NR_CPUS);

	__cpu_possible_mask = saved;
	nr_cpu_ids = saved_ids;
}

} // namespace
