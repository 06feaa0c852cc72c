// The sibling, core and last-level-cache maps of processors coming up and
// going down on synthetic topologies, checked against a model computed
// from the online set; dense package numbers; the node checks; favoured-
// core priorities; the play-dead MWAIT hint; the death wait's messages.
// The last case identifies QEMU's Nehalem of "-smp 8,sockets=2,cores=2,
// threads=2" from its CPUID leaves and builds the maps from that.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <thread>

#include "../../../lib/klog_capture.h"

#include <asm/cpumask.h>
#include <asm/processor.h>
#include <asm/topology.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/percpu.h>
#include <tarel/start_kernel.h>

#include "support/fake_cpu.h"
#include "support/host_smp.h"
#include "../../../../../arch/x86/kernel/cpu/cpu.h"

extern "C" {
int arch_asym_cpu_priority(int cpu);

// ---- What the steps under test call ----

unsigned int __max_smt_threads = 1;

int fake_can_unplug;
int lapic_offline_calls, fixup_irqs_calls, numa_removed = -1, local_apic_cleared;
bool vector_lock_held;
bool death_reported = true;

void lock_vector_lock(void) { vector_lock_held = true; }
void unlock_vector_lock(void) { vector_lock_held = false; }
int lapic_can_unplug_cpu(void) { return fake_can_unplug; }
void lapic_offline(void) { lapic_offline_calls++; }
void fixup_irqs(void) { fixup_irqs_calls++; }
void clear_local_APIC(void) { local_apic_cleared++; }
void numa_remove_cpu(int cpu)
{
	// The online bit goes under the same lock.
	EXPECT_TRUE(vector_lock_held);
	numa_removed = cpu;
}
bool cpu_wait_death(unsigned int cpu, int seconds)
{
	EXPECT_EQ(seconds, 5);
	return death_reported;
}
bool cpu_report_death(void) { return true; }
void idle_task_exit(void) {}

// The scheduler's generic level functions the tables name.
int cpu_smt_flags(void) { return 0x0080 | 0x0200; }
int cpu_core_flags(void) { return 0x0200; }
const struct cpumask *cpu_coregroup_mask(int cpu) { return cpu_llc_shared_mask(cpu); }
const struct cpumask *cpu_cpu_mask(int cpu) { return cpu_online_mask; }
}

namespace {

constexpr int NCPUS = 8;

// One CPU of a synthetic machine.
struct place {
	unsigned int pkg, core, node;
	u16 llc;
};

// Makes per-CPU copies for every processor of the machine.
void make_cpus()
{
	for (int cpu = 1; cpu < NCPUS; cpu++)
		std::thread([cpu] { tarel_host_become_cpu(cpu, nullptr); }).join();
}

std::set<int> mask_set(const struct cpumask *m)
{
	std::set<int> s;
	unsigned int cpu;

	for_each_cpu(cpu, m)
		s.insert((int)cpu);
	return s;
}

class Siblings : public ::testing::Test {
protected:
	place where[NCPUS];
	struct cpumask saved_possible, saved_online;

	void SetUp() override
	{
		make_cpus();
		cpumask_copy(&saved_possible, cpu_possible_mask);
		cpumask_copy(&saved_online, cpu_online_mask);
		cpumask_clear(&__cpu_possible_mask);
		cpumask_clear(&__cpu_online_mask);
		for (int cpu = 0; cpu < NCPUS; cpu++)
			cpumask_set_cpu(cpu, &__cpu_possible_mask);
		cpumask_clear(cpu_sibling_setup_mask);
		memset(&boot_cpu_data, 0, sizeof(boot_cpu_data));
		boot_cpu_data.x86_vendor = X86_VENDOR_INTEL;
		boot_cpu_data.x86 = 6;
		boot_cpu_data.x86_model = 0x4f;
		boot_cpu_data.x86_max_cores = 2;
		smp_num_siblings = 2;
		__max_smt_threads = 1;
		logical_packages = 0;
		x86_has_numa_in_package = false;
		fake_can_unplug = 0;
		death_reported = true;
		system_state = SYSTEM_RUNNING;
		// 2 packages x 2 cores x 2 threads, one cache per package.
		for (int cpu = 0; cpu < NCPUS; cpu++)
			where[cpu] = { (unsigned int)cpu / 4, ((unsigned int)cpu / 2) % 2, 0,
				       (u16)(cpu / 4) };
		apply();
		klog::clear();
	}

	void TearDown() override
	{
		cpumask_copy(&__cpu_possible_mask, &saved_possible);
		cpumask_copy(&__cpu_online_mask, &saved_online);
		system_state = SYSTEM_BOOTING;
	}

	// Writes the places into the records, as identification would.
	void apply()
	{
		for (int cpu = 0; cpu < NCPUS; cpu++) {
			struct cpuinfo_x86 *c = &cpu_data(cpu);

			memset(c, 0, sizeof(*c));
			c->cpu_index = (u16)cpu;
			c->phys_proc_id = (u16)where[cpu].pkg;
			c->cpu_core_id = (u16)where[cpu].core;
			c->cu_id = 0xff;
			c->initialized = 1;
			per_cpu(cpu_llc_id, cpu) = where[cpu].llc;
			per_cpu(numa_node, cpu) = (int)where[cpu].node;
			cpumask_clear(topology_sibling_cpumask(cpu));
			cpumask_clear(topology_core_cpumask(cpu));
			cpumask_clear(cpu_llc_shared_mask(cpu));
		}
	}

	// Identification fills the record again on every bring-up.
	void up(int cpu)
	{
		cpu_data(cpu).phys_proc_id = (u16)where[cpu].pkg;
		cpu_data(cpu).cpu_core_id = (u16)where[cpu].core;
		set_cpu_sibling_map(cpu);
		set_cpu_online(cpu, true);
	}

	// cpu_disable_common runs on the dying processor.
	void down(int cpu)
	{
		std::thread([cpu] {
			tarel_host_become_cpu(cpu, nullptr);
			cpu_disable_common();
		}).join();
	}

	// Every map and count as the online set alone determines them.
	void expect_model(const std::string &when)
	{
		SCOPED_TRACE(when);
		unsigned int max_threads = 1;

		for (int cpu = 0; cpu < NCPUS; cpu++) {
			std::set<int> smt, pkg, cores;
			bool on = cpu_online(cpu);

			for (int o = 0; o < NCPUS; o++) {
				if (!on || !cpu_online(o))
					continue;
				if (where[o].pkg != where[cpu].pkg)
					continue;
				pkg.insert(o);
				cores.insert((int)where[o].core);
				if (where[o].core == where[cpu].core)
					smt.insert(o);
			}
			SCOPED_TRACE("cpu " + std::to_string(cpu));
			EXPECT_EQ(mask_set(topology_sibling_cpumask(cpu)), smt);
			EXPECT_EQ(mask_set(topology_core_cpumask(cpu)), pkg);
			EXPECT_EQ(mask_set(cpu_llc_shared_mask(cpu)), pkg);
			EXPECT_EQ(cpu_data(cpu).booted_cores, cores.size());
			EXPECT_EQ(cpumask_test_cpu(cpu, cpu_sibling_setup_mask), on);
			if (smt.size() > max_threads)
				max_threads = (unsigned int)smt.size();
		}
		EXPECT_EQ(__max_smt_threads, max_threads);
	}
};

TEST_F(Siblings, EveryBringUpOrderGivesTheSameMaps)
{
	const struct {
		const char *why;
		int order[NCPUS];
	} cases[] = {
		{ "in number order", { 0, 1, 2, 3, 4, 5, 6, 7 } },
		{ "first threads, then their siblings", { 0, 2, 4, 6, 1, 3, 5, 7 } },
		{ "packages interleaved, backwards", { 0, 7, 5, 3, 6, 4, 2, 1 } },
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.why);
		SetUp();
		for (int cpu : c.order)
			up(cpu);
		expect_model("all up");
		EXPECT_EQ(mask_set(topology_sibling_cpumask(0)), (std::set<int>{ 0, 1 }));
		EXPECT_EQ(mask_set(topology_core_cpumask(5)), (std::set<int>{ 4, 5, 6, 7 }));
		EXPECT_EQ(cpu_data(3).booted_cores, 2);
		EXPECT_EQ(__max_smt_threads, 2u);
		TearDown();
	}
}

TEST_F(Siblings, BootedCoresFollowTakeDowns)
{
	for (int cpu = 0; cpu < NCPUS; cpu++)
		up(cpu);

	down(1);
	expect_model("one of two threads gone");
	EXPECT_EQ(cpu_data(0).booted_cores, 2) << "core 0 still has a thread";
	EXPECT_TRUE(cpumask_empty(topology_sibling_cpumask(1)));
	EXPECT_EQ(cpu_data(1).booted_cores, 0);
	EXPECT_FALSE(cpu_online(1));
	EXPECT_EQ(numa_removed, 1);
	EXPECT_FALSE(vector_lock_held);

	down(0);
	expect_model("the last thread of core 0 gone");
	EXPECT_EQ(cpu_data(2).booted_cores, 1);
	EXPECT_EQ(cpu_data(3).booted_cores, 1);
	EXPECT_EQ(cpu_data(4).booted_cores, 2) << "the other package is untouched";

	up(1);
	expect_model("a thread of core 0 back");
	up(0);
	expect_model("all back");
}

TEST_F(Siblings, RandomDownUpCyclesMatchTheModel)
{
	std::mt19937 rng(26);

	for (int cpu = 0; cpu < NCPUS; cpu++)
		up(cpu);
	for (int step = 0; step < 200; step++) {
		int cpu = 1 + (int)(rng() % (NCPUS - 1));  // CPU 0 stays, as in the kernel

		if (cpu_online(cpu))
			down(cpu);
		else
			up(cpu);
		expect_model("step " + std::to_string(step));
		if (HasFailure())
			break;
	}
}

TEST_F(Siblings, WithoutThreadsOrCoresEachCpuIsAlone)
{
	smp_num_siblings = 1;
	boot_cpu_data.x86_max_cores = 1;
	up(0);
	up(1);
	EXPECT_EQ(mask_set(topology_sibling_cpumask(1)), (std::set<int>{ 1 }));
	EXPECT_EQ(mask_set(topology_core_cpumask(1)), (std::set<int>{ 1 }));
	EXPECT_EQ(mask_set(cpu_llc_shared_mask(1)), (std::set<int>{ 1 }));
	EXPECT_EQ(cpu_data(1).booted_cores, 1);
}

// The node check, once in the life of the system, so one case.
TEST_F(Siblings, CrossNodeCachesSplitOnSncAndWarnOnceElsewhere)
{
	// CPU 1 is a second core of package 0 on node 1.
	where[1] = { 0, 1, 1, 0 };
	apply();

	boot_cpu_data.x86_model = 0x55;  // the processor whose L3 spans two nodes
	up(0);
	up(1);
	EXPECT_EQ(mask_set(cpu_llc_shared_mask(0)), (std::set<int>{ 0 }));
	EXPECT_EQ(mask_set(cpu_llc_shared_mask(1)), (std::set<int>{ 1 }));
	EXPECT_EQ(mask_set(topology_core_cpumask(0)), (std::set<int>{ 0, 1 }));
	EXPECT_TRUE(x86_has_numa_in_package);
	EXPECT_EQ(klog::text, "") << "a split cache is no firmware error there";

	down(1);
	boot_cpu_data.x86_model = 0x4f;
	up(1);
	EXPECT_EQ(mask_set(cpu_llc_shared_mask(1)), (std::set<int>{ 1 }));
	EXPECT_EQ(klog::text,
		  "sched: CPU #1's llc-sibling CPU #0 is not on the same node! [node: 1 != 0]. Ignoring dependency.\n");

	klog::clear();
	where[2] = { 0, 1, 2, 0 };
	per_cpu(numa_node, 2) = 2;
	up(2);
	EXPECT_EQ(klog::text, "") << "warned once only";
}

TEST_F(Siblings, PackagesAreNumberedDensely)
{
	for (int cpu = 0; cpu < NCPUS; cpu++)
		cpu_data(cpu).initialized = 0;
	const struct {
		unsigned int cpu, phys, logical;
		const char *message;
	} steps[] = {
		{ 0, 0, 0, "" },
		{ 1, 0, 0, "" },
		{ 2, 3, 1, "smpboot: CPU 2 Converting physical 3 to logical package 1\n" },
		{ 3, 3, 1, "" },
		{ 4, 1, 2, "smpboot: CPU 4 Converting physical 1 to logical package 2\n" },
	};

	for (const auto &s : steps) {
		SCOPED_TRACE(s.cpu);
		klog::clear();
		cpu_data(s.cpu).phys_proc_id = (u16)s.phys;
		topology_update_package_map(s.phys, s.cpu);
		cpu_data(s.cpu).initialized = 1;
		EXPECT_EQ(cpu_data(s.cpu).logical_proc_id, s.logical);
		EXPECT_EQ(klog::text, s.message);
	}
	EXPECT_EQ(topology_phys_to_logical_pkg(3), 1);
	EXPECT_EQ(topology_phys_to_logical_pkg(1), 2);
	EXPECT_EQ(topology_phys_to_logical_pkg(2), -1);
	EXPECT_EQ(logical_packages, 3u);
}

TEST_F(Siblings, FavouredCorePriorityHalvesForTheSecondThread)
{
	up(0);
	up(1);
	sched_set_itmt_core_prio(7, 0);
	EXPECT_EQ(arch_asym_cpu_priority(0), 14);
	EXPECT_EQ(arch_asym_cpu_priority(1), 7);
}

TEST_F(Siblings, DisableRefusedByTheVectorLayerChangesNothing)
{
	for (int cpu = 0; cpu < NCPUS; cpu++)
		up(cpu);
	fake_can_unplug = -ENOSPC;
	local_apic_cleared = 0;

	int ret = 0;
	std::thread([&ret] {
		tarel_host_become_cpu(3, nullptr);
		ret = native_cpu_disable();
	}).join();
	EXPECT_EQ(ret, -ENOSPC);
	EXPECT_EQ(local_apic_cleared, 0);
	EXPECT_TRUE(cpu_online(3));
	expect_model("refused");

	fake_can_unplug = 0;
	lapic_offline_calls = fixup_irqs_calls = 0;
	std::thread([&ret] {
		tarel_host_become_cpu(3, nullptr);
		ret = native_cpu_disable();
	}).join();
	EXPECT_EQ(ret, 0);
	EXPECT_EQ(local_apic_cleared, 1);
	EXPECT_EQ(fixup_irqs_calls, 1);
	EXPECT_EQ(lapic_offline_calls, 1);
	expect_model("allowed");
}

TEST_F(Siblings, DeathWaitReportsTheOutcome)
{
	EXPECT_EQ(common_cpu_die(3), 0);
	EXPECT_EQ(klog::text, "smpboot: CPU 3 is now offline\n");

	klog::clear();
	system_state = SYSTEM_BOOTING;
	EXPECT_EQ(common_cpu_die(3), 0);
	EXPECT_EQ(klog::text, "") << "quiet until the system runs";

	death_reported = false;
	EXPECT_EQ(common_cpu_die(3), -1);
	EXPECT_EQ(klog::text, "smpboot: CPU 3 didn't die...\n");
}

TEST(PlayDead, MwaitHintOfTheDeepestStateWithSubStates)
{
	const struct {
		const char *why;
		u32 ecx, edx, hint;
	} cases[] = {
		{ "without the extensions", 0x0, 0x00001120, 0x00 },
		{ "C1 x2, C2 x1, C3 x1: C3's only sub-state", 0x1, 0x00001120, 0x20 },
		{ "only C1, two sub-states", 0x1, 0x00000020, 0x01 },
		{ "a gap below C5", 0x1, 0x01000020, 0x50 },
		{ "the seventh field (C7) counts", 0x1, 0x30000000, 0x62 },
		{ "extensions but no sub-state above C0: hint 0, not all ones", 0x1, 0x00000001, 0x00 },
		{ "extensions and no state at all", 0x3, 0x0, 0x00 },
	};

	for (const auto &c : cases)
		EXPECT_EQ(mwait_play_dead_hint(c.ecx, c.edx), c.hint) << c.why;
}

// QEMU's Nehalem with "-smp 8,sockets=2,cores=2,threads=2": APIC ids 0-7,
// leaf 0xB with a one-bit thread and a one-bit core field, leaf 4 with
// per-core L1/L2 and a per-socket L3.
void program_nehalem_cpu(unsigned int apicid)
{
	fake_cpu_reset();
	fake_cpu_set_cpuid(0xb, 0, 1, 2, 0x100, apicid);
	fake_cpu_set_cpuid(0xb, 1, 2, 4, 0x201, apicid);
	fake_cpu_set_cpuid(0xb, 2, 0, 0, 0x002, apicid);
	// EAX: type, level, self-init, threads sharing - 1, cores - 1;
	// EBX: ways - 1 << 22 | line - 1; ECX: sets - 1.
	fake_cpu_set_cpuid(4, 0, 0x04004121, (7u << 22) | 63, 63, 1);
	fake_cpu_set_cpuid(4, 1, 0x04004122, (7u << 22) | 63, 63, 1);
	fake_cpu_set_cpuid(4, 2, 0x04004143, (15u << 22) | 63, 4095, 1);
	fake_cpu_set_cpuid(4, 3, 0x0400c163, (15u << 22) | 63, 16383, 6);
}

TEST_F(Siblings, QemuNehalemTwoSocketsTwoCoresTwoThreads)
{
	for (unsigned int cpu = 0; cpu < NCPUS; cpu++) {
		struct cpuinfo_x86 *c = &cpu_data((int)cpu);

		memset(c, 0, sizeof(*c));
		c->cpu_index = (u16)cpu;
		c->x86_vendor = X86_VENDOR_INTEL;
		c->x86 = 6;
		c->x86_model = 0x1a;
		c->cpuid_level = 11;
		c->cu_id = 0xff;
		per_cpu(cpu_llc_id, cpu) = 0xffff;
		per_cpu(numa_node, cpu) = 0;
		cpumask_clear(topology_sibling_cpumask((int)cpu));
		cpumask_clear(topology_core_cpumask((int)cpu));
		cpumask_clear(cpu_llc_shared_mask((int)cpu));

		program_nehalem_cpu(cpu);
		ASSERT_EQ(detect_extended_topology(c), 0);
		init_intel_cacheinfo(c);
		c->initialized = 1;
		if (cpu == 0) {
			boot_cpu_data = *c;
			EXPECT_EQ(c->x86_cache_size, 16384u) << "the L3";
			EXPECT_EQ(c->x86_max_cores, 2);
			EXPECT_EQ(smp_num_siblings, 2);
		}
	}
	for (int cpu = 0; cpu < NCPUS; cpu++)
		up(cpu);

	EXPECT_EQ(mask_set(topology_sibling_cpumask(0)), (std::set<int>{ 0, 1 }));
	EXPECT_EQ(mask_set(cpu_llc_shared_mask(0)), (std::set<int>{ 0, 1, 2, 3 }));
	EXPECT_EQ(mask_set(topology_core_cpumask(0)), (std::set<int>{ 0, 1, 2, 3 }));
	EXPECT_EQ(mask_set(topology_sibling_cpumask(6)), (std::set<int>{ 6, 7 }));
	EXPECT_EQ(mask_set(cpu_llc_shared_mask(5)), (std::set<int>{ 4, 5, 6, 7 }));
	EXPECT_EQ(cpu_data(5).phys_proc_id, 1);
	EXPECT_EQ(cpu_data(5).cpu_core_id, 0);
	EXPECT_EQ(cpu_data(7).cpu_core_id, 1);
	EXPECT_EQ(cpu_data(0).booted_cores, 2);
	EXPECT_EQ(__max_smt_threads, 2u);
}

} // namespace
