// A CPU's line of an RCU stall report for a fake flavour over one leaf:
// the four flags (offline, unknown to the node, not coming online, the
// probe's age) and the grace periods behind.
#include <gtest/gtest.h>

#include <string>

#include "lib/klog_capture.h"

// Kernel headers last: they define macros that clash with the C++ library.
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/percpu-defs.h>

#include "../../../../kernel/rcu/tree.h"

extern "C" {
DEFINE_PER_CPU(struct rcu_data, stall_test_data);
}

namespace {

// Grace period 10 on the flavour and its leaf; CPU 0 known to the leaf.
struct FakeFlavour {
	struct rcu_state rs = {};
	struct rcu_node leaf = {};
	struct rcu_data *rdp;

	FakeFlavour()
	{
		rs.rda = &stall_test_data;
		rs.name = "rcu_test";
		rs.gp_seq = 10UL << RCU_SEQ_CTR_SHIFT;
		leaf.gp_seq = rs.gp_seq;
		leaf.qsmaskinit = leaf.qsmaskinitnext = 1;
		rdp = per_cpu_ptr(&stall_test_data, 0);
		rdp->mynode = &leaf;
		rdp->grpmask = 1;
		rdp->dynticks = per_cpu_ptr(&rcu_dynticks, 0);
		rdp->gp_seq = rs.gp_seq - (3UL << RCU_SEQ_CTR_SHIFT);
		rdp->rcu_iw_pending = false;
		rdp->rcu_iw_gp_seq = leaf.gp_seq;
	}
	std::string line()
	{
		klog::clear();
		print_cpu_stall_info(&rs, 0);
		return klog::text;
	}
};

} // namespace

TEST(RcuStall, CpuLine)
{
	struct Case {
		const char *name;
		void (*setup)(FakeFlavour &f);
		const char *want_start;
	};
	const Case cases[] = {
		{ "online, known, probe ran this grace period", [](FakeFlavour &) {},
		  "rcu: \t0-....: (3 GPs behind) idle=" },
		{ "offline", [](FakeFlavour &) { set_cpu_online(0, false); },
		  "rcu: \t0-O...: (3 GPs behind) idle=" },
		{ "not in qsmaskinit", [](FakeFlavour &f) { f.leaf.qsmaskinit = 0; },
		  "rcu: \t0-.o..: (3 GPs behind) idle=" },
		{ "not in qsmaskinitnext", [](FakeFlavour &f) { f.leaf.qsmaskinitnext = 0; },
		  "rcu: \t0-..N.: (3 GPs behind) idle=" },
		{ "probe pending for 12 grace periods", [](FakeFlavour &f) {
			  f.rdp->rcu_iw_pending = true;
			  f.rdp->rcu_iw_gp_seq = f.leaf.gp_seq - (12UL << RCU_SEQ_CTR_SHIFT);
		  },
		  "rcu: \t0-...9: (3 GPs behind) idle=" },
		{ "probe pending for 2 grace periods", [](FakeFlavour &f) {
			  f.rdp->rcu_iw_pending = true;
			  f.rdp->rcu_iw_gp_seq = f.leaf.gp_seq - (2UL << RCU_SEQ_CTR_SHIFT);
		  },
		  "rcu: \t0-...2: (3 GPs behind) idle=" },
		{ "probe not run since an older grace period", [](FakeFlavour &f) {
			  f.rdp->rcu_iw_gp_seq = f.leaf.gp_seq - (1UL << RCU_SEQ_CTR_SHIFT);
		  },
		  "rcu: \t0-...!: (3 GPs behind) idle=" },
		{ "up to date: the ticks of this grace period", [](FakeFlavour &f) {
			  f.rdp->gp_seq = f.rs.gp_seq;
			  f.rdp->ticks_this_gp = 7;
		  },
		  "rcu: \t0-....: (7 ticks this GP) idle=" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		FakeFlavour f;

		c.setup(f);
		std::string got = f.line();
		set_cpu_online(0, true);
		EXPECT_EQ(got.rfind(c.want_start, 0), 0u) << got;
		EXPECT_NE(got.find(" fqs=0 \n"), std::string::npos) << got;
	}
}
