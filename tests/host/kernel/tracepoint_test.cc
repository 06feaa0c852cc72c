// Tracepoint probe arrays: priority order, duplicates, removal, and the
// stub left behind when a smaller copy cannot be allocated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tarel/errno.h>
#include <tarel/tracepoint.h>

#include "support/host_services.h"

DECLARE_TRACE(host_event, TP_PROTO(int value), TP_ARGS(value))
DEFINE_TRACE(host_event);

namespace {

std::vector<std::string> calls;

void probe_a(void *data, int v) { calls.push_back("a" + std::to_string(v)); }
void probe_b(void *data, int v) { calls.push_back("b" + std::to_string(v)); }
void probe_c(void *data, int v) { calls.push_back("c" + std::to_string(v)); }

struct Tracepoint : ::testing::Test {
	void SetUp() override
	{
		calls.clear();
		tarel_host_slab_fail_after = -1;
	}
	void TearDown() override
	{
		tarel_host_slab_fail_after = -1;
		// Remove whatever a case left (a NULL probe removes all).
		tracepoint_probe_unregister(&__tracepoint_host_event, nullptr, nullptr);
		EXPECT_FALSE(static_key_enabled(&__tracepoint_host_event.key));
		EXPECT_EQ(__tracepoint_host_event.funcs, nullptr);
	}
	std::vector<std::string> fire(int v)
	{
		calls.clear();
		trace_host_event(v);
		return calls;
	}
};

using V = std::vector<std::string>;

TEST_F(Tracepoint, SilentWithoutProbes)
{
	EXPECT_EQ(fire(1), V{});
	EXPECT_FALSE(static_key_enabled(&__tracepoint_host_event.key));
}

TEST_F(Tracepoint, HigherPriorityFirstEqualPriorityInArrivalOrder)
{
	ASSERT_EQ(register_trace_host_event(probe_a, nullptr), 0);
	ASSERT_EQ(register_trace_prio_host_event(probe_b, nullptr, 20), 0);
	ASSERT_EQ(register_trace_host_event(probe_c, nullptr), 0);
	EXPECT_TRUE(static_key_enabled(&__tracepoint_host_event.key));
	EXPECT_EQ(fire(3), (V{ "b3", "a3", "c3" }));
}

TEST_F(Tracepoint, SameProbeAndDataTwiceIsRefused)
{
	int d1, d2;
	ASSERT_EQ(register_trace_host_event(probe_a, &d1), 0);
	EXPECT_EQ(register_trace_host_event(probe_a, &d1), -EEXIST);
	// The same function with other data is another probe.
	EXPECT_EQ(register_trace_host_event(probe_a, &d2), 0);
	EXPECT_EQ(fire(1), (V{ "a1", "a1" }));
	EXPECT_EQ(tracepoint_probe_register_prio_may_exist(&__tracepoint_host_event,
							   (void *)probe_a, &d1, 10),
		  -EEXIST);
}

TEST_F(Tracepoint, RemovingTheLastProbeDisablesTheKey)
{
	ASSERT_EQ(register_trace_host_event(probe_a, nullptr), 0);
	ASSERT_EQ(register_trace_host_event(probe_b, nullptr), 0);
	EXPECT_EQ(unregister_trace_host_event(probe_a, nullptr), 0);
	EXPECT_EQ(fire(2), (V{ "b2" }));
	EXPECT_EQ(unregister_trace_host_event(probe_b, nullptr), 0);
	EXPECT_FALSE(static_key_enabled(&__tracepoint_host_event.key));
	EXPECT_EQ(fire(2), V{});
	// Nothing registered: -ENOENT.
	EXPECT_EQ(unregister_trace_host_event(probe_b, nullptr), -ENOENT);
}

TEST_F(Tracepoint, FailedAllocationLeavesThePublishedArray)
{
	ASSERT_EQ(register_trace_host_event(probe_a, nullptr), 0);
	tarel_host_slab_fail_after = 0;
	EXPECT_EQ(register_trace_host_event(probe_b, nullptr), -ENOMEM);
	EXPECT_EQ(fire(4), (V{ "a4" }));
}

TEST_F(Tracepoint, RemovalWithoutMemoryStubsTheProbeInPlace)
{
	ASSERT_EQ(register_trace_host_event(probe_a, nullptr), 0);
	ASSERT_EQ(register_trace_host_event(probe_b, nullptr), 0);
	ASSERT_EQ(register_trace_host_event(probe_c, nullptr), 0);
	tarel_host_slab_fail_after = 0;
	EXPECT_EQ(unregister_trace_host_event(probe_b, nullptr), 0);
	EXPECT_EQ(fire(5), (V{ "a5", "c5" }));
	// The next successful update drops the stub.
	tarel_host_slab_fail_after = -1;
	ASSERT_EQ(register_trace_prio_host_event(probe_b, nullptr, 5), 0);
	EXPECT_EQ(fire(6), (V{ "a6", "c6", "b6" }));
	EXPECT_EQ(unregister_trace_host_event(probe_a, nullptr), 0);
	EXPECT_EQ(fire(7), (V{ "c7", "b7" }));
}

} // namespace
