// The preemptible-caller check behind smp_processor_id() and the per-CPU
// operations: five conditions keep it silent, otherwise one exact report
// line, the caller and a stack dump.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "klog_capture.h"

// Kernel headers last: they define macros (current) that clash with
// the C++ library.
#include <asm/irqflags.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/start_kernel.h>

extern "C" {
unsigned int check_preemption_disabled(const char *what1, const char *what2);
unsigned int debug_smp_processor_id(void);
void __this_cpu_preempt_check(const char *op);

// The shared rate limit allows every report here (its own tests are
// elsewhere).
int __printk_ratelimit(const char *)
{
	return 1;
}

int dump_stack_calls;
void dump_stack(void)
{
	dump_stack_calls++;
}
}

namespace {

// A preemptible task that could migrate, after start-up.
class PreemptCheck : public ::testing::Test {
protected:
	void SetUp() override
	{
		klog::clear();
		dump_stack_calls = 0;
		system_state = SYSTEM_RUNNING;
		tarel_host_eflags |= X86_EFLAGS_IF;
		init_task.migrate_disable = 0;
		init_task.nr_cpus_allowed = 4;
		init_task.pid = 42;
		strcpy(init_task.comm, "worker");
		ASSERT_EQ(preempt_count(), 0);
	}
	void TearDown() override
	{
		system_state = SYSTEM_BOOTING;
		init_task.nr_cpus_allowed = 0;
	}
};

struct Silencer {
	const char *what;
	std::function<void()> apply, undo;
};

TEST_F(PreemptCheck, EachSilencingConditionKeepsItQuiet)
{
	const Silencer cases[] = {
		{ "preemption disabled", [] { preempt_count_add(1); },
		  [] { preempt_count_sub(1); } },
		{ "interrupts disabled", [] { tarel_host_eflags &= ~X86_EFLAGS_IF; },
		  [] { tarel_host_eflags |= X86_EFLAGS_IF; } },
		{ "migration disabled", [] { init_task.migrate_disable = 1; },
		  [] { init_task.migrate_disable = 0; } },
		{ "bound to one processor", [] { init_task.nr_cpus_allowed = 1; },
		  [] { init_task.nr_cpus_allowed = 4; } },
		{ "still booting", [] { system_state = SYSTEM_BOOTING; },
		  [] { system_state = SYSTEM_RUNNING; } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		c.apply();
		EXPECT_EQ(debug_smp_processor_id(), 0u);
		c.undo();
		EXPECT_EQ(klog::text, "");
		EXPECT_EQ(dump_stack_calls, 0);
	}
}

TEST_F(PreemptCheck, PreemptibleCallerIsReported)
{
	EXPECT_EQ(debug_smp_processor_id(), 0u);
	EXPECT_EQ(klog::text.substr(0, klog::text.find('\n') + 1),
		  "BUG: using smp_processor_id() in preemptible [00000000] code: worker/42\n");
	EXPECT_NE(klog::text.find("caller is "), std::string::npos);
	EXPECT_EQ(dump_stack_calls, 1);
	// The report's own preemption disable is undone.
	EXPECT_EQ(preempt_count(), 0);

	klog::clear();
	__this_cpu_preempt_check("read");
	EXPECT_EQ(klog::text.substr(0, klog::text.find('\n') + 1),
		  "BUG: using __this_cpu_read() in preemptible [00000000] code: worker/42\n");
}

} // namespace
