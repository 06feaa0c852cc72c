// Scheduling domains over fake topologies: the hierarchy each CPU
// attaches (levels, spans, groups, the values of each kind of level),
// degenerate levels dropped, the NUMA levels from distance tables,
// repartitioning, and the debug report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/klog_capture.h"

#include "../../../../kernel/sched/sched.h"
#include <tarel/mutex.h>
#include <tarel/nodemask.h>
#include <tarel/rcupdate.h>
#include <tarel/slab.h>
#include "support/host_smp.h"

namespace {
// The node distances the test sets; none: 10 within a node, 20 across.
std::vector<int> fake_distance;
int fake_nodes;
} // namespace

extern "C" {
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
}

extern "C" int __node_distance(int from, int to)
{
	if (fake_distance.empty())
		return from == to ? LOCAL_DISTANCE : REMOTE_DISTANCE;
	return fake_distance[(size_t)(from * fake_nodes + to)];
}

namespace {

constexpr int kMaxCpus = 8;

// A machine of packages × cores × threads, CPUs numbered thread first
// (CPUs 0-1 share a core), each package a node unless nodes says more.
struct Shape {
	int packages, cores, threads;
};

struct cpumask smt_masks[kMaxCpus], mc_masks[kMaxCpus];

const struct cpumask *fake_smt(int cpu) { return &smt_masks[cpu]; }
const struct cpumask *fake_mc(int cpu) { return &mc_masks[cpu]; }

int wrong_flags(void) { return 0x1 | SD_BALANCE_WAKE | SD_SHARE_PKG_RESOURCES; }

struct sched_domain_topology_level fake_topology[] = {
	{ .mask = fake_smt, .sd_flags = cpu_smt_flags, .name = "SMT" },
	{ .mask = fake_mc, .sd_flags = cpu_core_flags, .name = "MC" },
	{ .mask = cpu_cpu_mask, .name = "DIE" },
	{},
};

std::string list(const struct cpumask *m)
{
	char buf[128];

	k_snprintf(buf, sizeof(buf), "%*pbl", cpumask_pr_args(m));
	return buf;
}

class Domains : public ::testing::Test {
protected:
	unsigned int saved_nr_cpu_ids = nr_cpu_ids;
	unsigned int saved_nr_node_ids = nr_node_ids;
	int ncpus = 0;

	void SetUp() override
	{
		klog::clear();
		sched_domain_topology = fake_topology;
		sched_debug_enabled = false;
		default_relax_domain_level = -1;
		fake_distance.clear();
		static bool def_rd_ready = (init_defrootdomain(), true);
		(void)def_rd_ready;
	}

	void TearDown() override
	{
		// Everything attached goes back to the default root domain and
		// the old hierarchies are freed.
		for (int cpu = 0; cpu < ncpus; cpu++) {
			mutex_lock(&sched_domains_mutex);
			cpu_attach_domain(nullptr, &def_root_domain, cpu);
			mutex_unlock(&sched_domains_mutex);
		}
		rcu_barrier();
		free_numa_levels();
		sched_domain_topology = fake_topology;
		nr_cpu_ids = saved_nr_cpu_ids;
		nr_node_ids = saved_nr_node_ids;
	}

	void free_numa_levels()
	{
		if (!sched_domains_numa_levels)
			return;
		for (int i = 0; i < sched_domains_numa_levels; i++) {
			for (unsigned int j = 0; j < nr_node_ids; j++)
				kfree(sched_domains_numa_masks[i][j]);
			kfree(sched_domains_numa_masks[i]);
		}
		kfree(sched_domains_numa_masks);
		kfree(sched_domains_numa_distance);
		kfree(sched_domain_topology);
		sched_domains_numa_levels = 0;
		sched_domains_numa_masks = nullptr;
		sched_domains_numa_distance = nullptr;
		sched_domain_topology = fake_topology;
	}

	// Run queues, masks and nodes of the machine: one node, or with numa
	// one node per package.
	void machine(Shape s, bool numa = false)
	{
		ncpus = s.packages * s.cores * s.threads;
		nr_cpu_ids = (unsigned int)ncpus;
		int nnodes = numa ? s.packages : 1;
		nr_node_ids = (unsigned int)nnodes;
		nodes_clear(node_states[N_POSSIBLE]);
		nodes_clear(node_states[N_ONLINE]);
		for (int n = 0; n < nnodes; n++) {
			node_set(n, node_states[N_POSSIBLE]);
			node_set(n, node_states[N_ONLINE]);
			cpumask_clear(&node_to_cpumask_map[n]);
		}
		cpumask_clear(&__cpu_possible_mask);
		cpumask_clear(&__cpu_online_mask);
		cpumask_clear(&__cpu_active_mask);
		cpumask_clear(&def_root_domain.span);
		cpumask_clear(&def_root_domain.online);
		for (int cpu = ncpus - 1; cpu >= 0; cpu--)
			tarel_host_become_cpu(cpu, nullptr);
		for (int cpu = 0; cpu < ncpus; cpu++) {
			int core = cpu / s.threads, package = core / s.cores;
			int node = numa ? package : 0;

			cpumask_set_cpu(cpu, &__cpu_possible_mask);
			cpumask_set_cpu(cpu, &__cpu_online_mask);
			cpumask_set_cpu(cpu, &__cpu_active_mask);
			cpumask_clear(&smt_masks[cpu]);
			cpumask_clear(&mc_masks[cpu]);
			for (int t = 0; t < s.threads; t++)
				cpumask_set_cpu(core * s.threads + t, &smt_masks[cpu]);
			for (int c = 0; c < s.cores * s.threads; c++)
				cpumask_set_cpu(package * s.cores * s.threads + c, &mc_masks[cpu]);
			per_cpu(numa_node, cpu) = node;
			cpumask_set_cpu(cpu, &node_to_cpumask_map[node]);

			struct rq *rq = cpu_rq(cpu);
			memset(rq, 0, sizeof(*rq));
			raw_spin_lock_init(&rq->lock);
			rq->cpu = cpu;
			rq->cpu_capacity = rq->cpu_capacity_orig = 1024;
			rq_attach_root(rq, &def_root_domain);
		}
	}

	void build(struct sched_domain_attr *attr = nullptr)
	{
		struct cpumask all;

		cpumask_copy(&all, cpu_active_mask);
		mutex_lock(&sched_domains_mutex);
		ASSERT_EQ(build_sched_domains(&all, attr), 0);
		mutex_unlock(&sched_domains_mutex);
	}

	// "NAME span groups/..." for each level of cpu's hierarchy, lowest
	// first: "SMT 0-1 {0}{1}".
	static std::string hierarchy(int cpu)
	{
		std::string out;

		for (struct sched_domain *sd = cpu_rq(cpu)->sd; sd; sd = sd->parent) {
			if (!out.empty())
				out += " / ";
			out += std::string(sd->name) + " " + list(sched_domain_span(sd)) + " ";
			struct sched_group *sg = sd->groups;
			do {
				out += "{" + list(sched_group_span(sg)) + "}";
				sg = sg->next;
			} while (sg != sd->groups);
		}
		return out.empty() ? "none" : out;
	}
};

TEST_F(Domains, HierarchiesOfFakeMachines)
{
	struct Case {
		const char *what;
		Shape shape;
		int cpu;
		const char *want;
	} cases[] = {
		{ "one CPU attaches nothing", { 1, 1, 1 }, 0, "none" },
		{ "two threads of one core", { 1, 1, 2 }, 1, "SMT 0-1 {1}{0}" },
		{ "groups start at the CPU's own", { 1, 4, 1 }, 2, "MC 0-3 {2}{3}{0}{1}" },
		{ "two packages of two cores", { 2, 2, 1 }, 0, "MC 0-1 {0}{1} / DIE 0-3 {0-1}{2-3}" },
		{ "four cores: the first level spans all", { 1, 4, 1 }, 0, "MC 0-3 {0}{1}{2}{3}" },
		{ "eight CPUs: threads, cores, packages", { 2, 2, 2 }, 5,
		  "SMT 4-5 {5}{4} / MC 4-7 {4-5}{6-7} / DIE 0-7 {4-7}{0-3}" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		SetUp();
		machine(c.shape);
		build();
		EXPECT_EQ(hierarchy(c.cpu), c.want);
		TearDown();
	}
}

TEST_F(Domains, EachKindOfLevelGetsItsValues)
{
	machine({ 2, 2, 2 });
	build();

	struct sched_domain *smt = cpu_rq(0)->sd, *mc = smt->parent, *die = mc->parent;
	ASSERT_NE(die, nullptr);
	EXPECT_EQ(die->parent, nullptr);

	struct Want {
		struct sched_domain *sd;
		int level;
		unsigned int imbalance_pct, smt_gain, cache_nice_tries, busy_idx, idle_idx;
		int flags;
	} wants[] = {
		{ smt, 0, 110, 1178, 0, 0, 0,
		  0x2f | SD_SHARE_CPUCAPACITY | SD_SHARE_PKG_RESOURCES | SD_PREFER_SIBLING },
		{ mc, 1, 117, 0, 1, 2, 0, 0x2f | SD_SHARE_PKG_RESOURCES },
		{ die, 2, 125, 0, 1, 2, 1, 0x2f | SD_PREFER_SIBLING },
	};
	for (const Want &w : wants) {
		SCOPED_TRACE(w.sd->name);
		unsigned int weight = cpumask_weight(sched_domain_span(w.sd));

		EXPECT_EQ(w.sd->level, w.level);
		EXPECT_EQ(w.sd->imbalance_pct, w.imbalance_pct);
		EXPECT_EQ(w.sd->smt_gain, w.smt_gain);
		EXPECT_EQ(w.sd->cache_nice_tries, w.cache_nice_tries);
		EXPECT_EQ(w.sd->busy_idx, w.busy_idx);
		EXPECT_EQ(w.sd->idle_idx, w.idle_idx);
		EXPECT_EQ(w.sd->flags, w.flags);
		EXPECT_EQ(w.sd->span_weight, weight);
		EXPECT_EQ(w.sd->min_interval, weight);
		EXPECT_EQ(w.sd->max_interval, 2 * weight);
		EXPECT_EQ(w.sd->balance_interval, weight);
		EXPECT_EQ(w.sd->busy_factor, 32u);
	}

	// Hardware threads share the core's capacity; groups add up.
	EXPECT_EQ(cpu_rq(0)->cpu_capacity_orig, 589u);
	EXPECT_EQ(smt->groups->sgc->capacity, 589u);
	EXPECT_EQ(mc->groups->sgc->capacity, 1178u);
	EXPECT_EQ(die->groups->sgc->capacity, 2356u);
	EXPECT_EQ(cpu_rq(0)->rd->max_cpu_capacity, 589u);

	// The cache pointers: the MC level, shared by the package.
	EXPECT_EQ(per_cpu(sd_llc, 0), mc);
	EXPECT_EQ(per_cpu(sd_llc_size, 6), 4);
	EXPECT_EQ(per_cpu(sd_llc_id, 6), 4);
	EXPECT_EQ(per_cpu(sd_llc_shared, 1), per_cpu(sd_llc_shared, 3));
	EXPECT_NE(per_cpu(sd_llc_shared, 1), per_cpu(sd_llc_shared, 4));
	EXPECT_EQ(atomic_read(&per_cpu(sd_llc_shared, 0)->nr_busy_cpus), 4);
	EXPECT_EQ(per_cpu(sd_numa, 0), nullptr);

	// One root domain for all; the old default one keeps its own reference.
	for (int cpu = 0; cpu < 8; cpu++)
		EXPECT_EQ(cpu_rq(cpu)->rd, cpu_rq(0)->rd);
	EXPECT_EQ(list(&cpu_rq(0)->rd->span), "0-7");
	EXPECT_EQ(list(&def_root_domain.span), "");
	EXPECT_EQ(atomic_read(&cpu_rq(0)->rd->refcount), 8);
}

TEST_F(Domains, ForeignFlagsOfALevelAreDropped)
{
	struct sched_domain_topology_level odd[] = {
		{ .mask = fake_mc, .sd_flags = wrong_flags, .name = "MC" },
		{ .mask = cpu_cpu_mask, .name = "DIE" },
		{},
	};

	machine({ 2, 2, 1 });
	sched_domain_topology = odd;
	unsigned int warnings = tarel_host_warn_count;
	build();
	// Warned once, though every CPU's MC level met the flags.
	ASSERT_EQ(tarel_host_warn_count, warnings + 1);
	EXPECT_STREQ(tarel_host_warn_text[warnings % 16], "wrong sd_flags in topology description\n");
	struct sched_domain *mc = cpu_rq(0)->sd;
	EXPECT_STREQ(mc->name, "MC");
	EXPECT_FALSE(mc->flags & SD_BALANCE_WAKE);
	EXPECT_TRUE(mc->flags & SD_SHARE_PKG_RESOURCES) << "an allowed flag stays";
}

TEST_F(Domains, RelaxLevelLimitsIdleAndWakeBalancing)
{
	struct sched_domain_attr attr = { .relax_domain_level = 0 };

	machine({ 2, 2, 2 });
	build(&attr);
	const int idle_wake = SD_BALANCE_NEWIDLE | SD_BALANCE_WAKE;
	struct sched_domain *sd = cpu_rq(3)->sd;
	EXPECT_EQ(sd->flags & idle_wake, idle_wake) << "level 0";
	EXPECT_EQ(sd->parent->flags & idle_wake, 0) << "level 1";
	EXPECT_EQ(sd->parent->parent->flags & idle_wake, 0) << "level 2";
}

TEST_F(Domains, DegenerateTable)
{
	struct sched_group one = {}, a = {}, b = {};
	struct sched_domain sd = {};

	one.next = &one;
	a.next = &b;
	b.next = &a;
	struct Case {
		const char *what;
		int weight;
		struct sched_group *groups;
		int flags, want;
	} cases[] = {
		{ "one CPU", 1, &a, SD_LOAD_BALANCE | SD_WAKE_AFFINE, 1 },
		{ "balancing over two groups", 2, &a, SD_LOAD_BALANCE, 0 },
		{ "shared cache over two groups", 2, &a, SD_SHARE_PKG_RESOURCES, 0 },
		{ "balancing with one group", 2, &one, SD_LOAD_BALANCE | SD_BALANCE_NEWIDLE, 1 },
		{ "wake-affine with one group", 2, &one, SD_LOAD_BALANCE | SD_WAKE_AFFINE, 0 },
		{ "two groups, no group flag, no affine", 2, &a, SD_PREFER_SIBLING, 1 },
	};
	for (const Case &c : cases) {
		cpumask_clear(&sd.span);
		for (int i = 0; i < c.weight; i++)
			cpumask_set_cpu(i, &sd.span);
		sd.groups = c.groups;
		sd.flags = c.flags;
		EXPECT_EQ(sd_degenerate(&sd), c.want) << c.what;
	}
}

// A node per package: DIE spans what MC spans and is dropped, its
// preference for balancing across siblings moving down to MC.
TEST_F(Domains, EqualMcAndDieLeaveMcWithPreferSibling)
{
	machine({ 2, 2, 1 }, true);
	build();
	struct sched_domain *sd = cpu_rq(0)->sd;
	EXPECT_EQ(hierarchy(0), "MC 0-1 {0}{1}");
	EXPECT_TRUE(sd->flags & SD_PREFER_SIBLING);
	EXPECT_EQ(sd->child, nullptr);
}

TEST_F(Domains, DebugReportOfEachCpu)
{
	machine({ 2, 2, 1 });
	sched_debug_enabled = true;
	klog::clear();
	build();
	const char *lines[] = {
		"CPU0 attaching sched-domain(s):\n",
		" domain-0: span=0-1 level=MC\n",
		"  groups: 0:{ span=0 }, 1:{ span=1 }\n",
		"  domain-1: span=0-3 level=DIE\n",
		"   groups: 0:{ span=0-1 cap=2048 }, 2:{ span=2-3 cap=2048 }\n",
		"CPU3 attaching sched-domain(s):\n",
		"   groups: 2:{ span=2-3 cap=2048 }, 0:{ span=0-1 cap=2048 }\n",
		"root domain span: 0-3 (max cpu_capacity = 1024)\n",
	};
	for (const char *l : lines)
		EXPECT_NE(klog::text.find(l), std::string::npos) << l << klog::text;
	EXPECT_EQ(klog::text.find("ERROR"), std::string::npos) << klog::text;
	EXPECT_EQ(klog::text.find("BUG"), std::string::npos) << klog::text;
}

TEST_F(Domains, ChildNotWithinParentIsReportedAndMended)
{
	// Thread siblings but a cache map of one CPU: MC is smaller than SMT.
	machine({ 1, 2, 2 });
	for (int cpu = 0; cpu < 4; cpu++) {
		cpumask_clear(&mc_masks[cpu]);
		cpumask_set_cpu(cpu, &mc_masks[cpu]);
	}
	build();
	EXPECT_NE(klog::text.find("BUG: arch topology borken\n     the SMT domain not a subset of "
				  "the MC domain\n"),
		  std::string::npos)
		<< klog::text;
	EXPECT_EQ(hierarchy(0), "SMT 0-1 {0}{1} / DIE 0-3 {0-1}{2-3}");
}

TEST_F(Domains, RepartitioningKeepsWhatDidNotChange)
{
	machine({ 2, 2, 1 });
	mutex_lock(&sched_domains_mutex);
	ASSERT_EQ(sched_init_domains(cpu_active_mask), 0);
	mutex_unlock(&sched_domains_mutex);
	struct sched_domain *before = cpu_rq(2)->sd;
	struct root_domain *rd = cpu_rq(2)->rd;

	// The same single partition: nothing rebuilt.
	partition_sched_domains(1, nullptr, nullptr);
	EXPECT_EQ(cpu_rq(2)->sd, before);
	EXPECT_EQ(cpu_rq(2)->rd, rd);

	// Two partitions: each its own root domain and domains.
	cpumask_var_t *doms = alloc_sched_domains(2);
	ASSERT_NE(doms, nullptr);
	cpumask_set_cpu(0, doms[0]);
	cpumask_set_cpu(1, doms[0]);
	cpumask_set_cpu(2, doms[1]);
	cpumask_set_cpu(3, doms[1]);
	partition_sched_domains(2, doms, nullptr);
	EXPECT_NE(cpu_rq(0)->rd, cpu_rq(2)->rd);
	EXPECT_EQ(list(&cpu_rq(2)->rd->span), "2-3");
	EXPECT_EQ(hierarchy(2), "MC 2-3 {2}{3}");

	// No partition at all: every CPU back on the default root domain.
	partition_sched_domains(0, nullptr, nullptr);
	for (int cpu = 0; cpu < 4; cpu++) {
		EXPECT_EQ(cpu_rq(cpu)->sd, nullptr);
		EXPECT_EQ(cpu_rq(cpu)->rd, &def_root_domain);
	}
	EXPECT_EQ(list(&def_root_domain.span), "0-3");
	// The empty current set is freed by the next call.
	partition_sched_domains(0, nullptr, nullptr);
}

class NumaLevels : public Domains {
protected:
	void distances(int n, std::initializer_list<int> d)
	{
		fake_distance.assign(d.begin(), d.end());
		fake_nodes = n;
	}
};

TEST_F(NumaLevels, LevelsFromDistanceTables)
{
	struct Case {
		const char *what;
		int nodes;
		std::initializer_list<int> table;
		int levels;
		enum numa_topology_type type;
		const char *names;
	} cases[] = {
		{ "two nodes", 2, { 10, 20, 20, 10 }, 2, NUMA_DIRECT, "SMT MC DIE NODE NUMA" },
		{ "a ring of four", 4,
		  { 10, 20, 30, 20, 20, 10, 20, 30, 30, 20, 10, 20, 20, 30, 20, 10 },
		  3, NUMA_GLUELESS_MESH, "SMT MC DIE NODE NUMA NUMA" },
		{ "four at one distance", 4,
		  { 10, 20, 20, 20, 20, 10, 20, 20, 20, 20, 10, 20, 20, 20, 20, 10 },
		  2, NUMA_DIRECT, "SMT MC DIE NODE NUMA" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		machine({ c.nodes, 1, 1 }, true);
		distances(c.nodes, c.table);
		sched_init_numa();
		EXPECT_EQ(sched_domains_numa_levels, c.levels);
		EXPECT_EQ(sched_numa_topology_type, c.type);
		std::string names;
		for (struct sched_domain_topology_level *tl = sched_domain_topology; tl->mask; tl++)
			names += std::string(names.empty() ? "" : " ") + tl->name;
		EXPECT_EQ(names, c.names);
		EXPECT_TRUE(find_numa_distance(10));
		EXPECT_FALSE(find_numa_distance(15));
		free_numa_levels();
	}
}

TEST_F(NumaLevels, RingMasksAndOverlappingGroups)
{
	machine({ 4, 1, 1 }, true);
	distances(4, { 10, 20, 30, 20, 20, 10, 20, 30, 30, 20, 10, 20, 20, 30, 20, 10 });
	sched_init_numa();
	ASSERT_EQ(sched_domains_numa_levels, 3);
	EXPECT_EQ(list(sched_domains_numa_masks[1][0]), "0-1,3");
	EXPECT_EQ(list(sched_domains_numa_masks[2][0]), "0-3");

	build();
	// Each node's neighbours, then everything; groups overlap.
	EXPECT_EQ(hierarchy(0), "NUMA 0-1,3 {0}{1}{3} / NUMA 0-3 {0-1,3}{1-3}");
	struct sched_domain *top = cpu_rq(0)->sd->parent;
	EXPECT_TRUE(top->flags & SD_OVERLAP);
	EXPECT_TRUE(top->flags & SD_SERIALIZE);
	EXPECT_EQ(per_cpu(sd_numa, 0), cpu_rq(0)->sd);

	// A CPU going away leaves every mask.
	sched_domains_numa_masks_clear(3);
	EXPECT_EQ(list(sched_domains_numa_masks[2][0]), "0-2");
	sched_domains_numa_masks_set(3);
	EXPECT_EQ(list(sched_domains_numa_masks[1][0]), "0-1,3");
}

TEST_F(NumaLevels, FarLevelNeitherPlacesNorPullsWakees)
{
	machine({ 2, 2, 1 }, true);
	distances(2, { 10, 40, 40, 10 });
	sched_init_numa();
	build();
	struct sched_domain *numa = cpu_rq(0)->sd->parent;
	ASSERT_NE(numa, nullptr);
	EXPECT_STREQ(numa->name, "NUMA");
	EXPECT_EQ(numa->flags & (SD_BALANCE_EXEC | SD_BALANCE_FORK | SD_WAKE_AFFINE), 0);
	EXPECT_TRUE(numa->flags & SD_NUMA);
	EXPECT_EQ(numa->cache_nice_tries, 2u);
	EXPECT_EQ(numa->busy_idx, 3u);
	EXPECT_EQ(numa->idle_idx, 2u);
}

// The report is printed once per boot: a second bad table builds no
// level either, silently.
TEST_F(NumaLevels, InvalidDistancesBuildNoLevel)
{
	machine({ 2, 1, 1 }, true);
	distances(2, { 10, 9, 9, 10 });
	sched_init_numa();
	EXPECT_EQ(sched_domains_numa_levels, 0);
	EXPECT_EQ(sched_domain_topology, fake_topology);
	EXPECT_EQ(klog::text, "ERROR: Invalid distance value range\n\n  10 09 \n  09 10 \n\n");

	klog::clear();
	distances(2, { 10, 256, 20, 10 });
	sched_init_numa();
	EXPECT_EQ(sched_domains_numa_levels, 0);
	EXPECT_EQ(klog::text, "");
}

} // namespace
