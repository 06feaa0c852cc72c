// The interrupt core on a fake controller that records every call: the
// number space, the flow handlers, nesting of disable and wake, and the
// spurious-interrupt verdicts.  Handler threads need the scheduler and are
// tested in the kernel (kernel/irq/irq_ktest.cc); here every request keeps
// its handler in hard-interrupt context (IRQR_NO_THREAD).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../lib/klog_capture.h"

#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/percpu.h>
#include <tarel/radix-tree.h>

#include "../../../../kernel/irq/internals.h"

extern "C" unsigned int tarel_host_warn_count;

namespace {

// ---- The fake controller ----

std::string calls;
int set_type_result;

void rec(const char *what, struct irq_data *d)
{
	calls += what;
	calls += ' ';
}

void fake_mask(struct irq_data *d) { rec("mask", d); }
void fake_unmask(struct irq_data *d) { rec("unmask", d); }
void fake_ack(struct irq_data *d) { rec("ack", d); }
void fake_eoi(struct irq_data *d) { rec("eoi", d); }
int fake_retrigger(struct irq_data *d)
{
	rec("retrigger", d);
	return 1;
}
int fake_set_type(struct irq_data *d, unsigned int type)
{
	calls += "type" + std::to_string(type) + ' ';
	return set_type_result;
}

struct irq_chip fake_chip = {
	.name = "fake",
	.irq_ack = fake_ack,
	.irq_mask = fake_mask,
	.irq_unmask = fake_unmask,
	.irq_eoi = fake_eoi,
	.irq_retrigger = fake_retrigger,
	.irq_set_type = fake_set_type,
};

// The same controller, sending its end-of-interrupt only for handled events.
struct irq_chip fake_eoi_if_handled_chip = {
	.name = "fake-eoi-if-handled",
	.irq_ack = fake_ack,
	.irq_mask = fake_mask,
	.irq_unmask = fake_unmask,
	.irq_eoi = fake_eoi,
	.flags = IRQCHIP_EOI_IF_HANDLED,
};

// ---- Handlers ----

irqreturn_t result_of_next_event = IRQ_HANDLED;
int handler_runs;
unsigned int reenter_irq; // non-zero: the first run takes another event of this line

irqreturn_t handler(int irq, void *dev)
{
	handler_runs++;
	if (reenter_irq) {
		unsigned int again = reenter_irq;
		reenter_irq = 0;
		generic_handle_irq(again);
	}
	return result_of_next_event;
}

irqreturn_t other_handler(int irq, void *dev)
{
	return IRQ_NONE;
}

// One event as the vector entry delivers it: interrupts off.
void event(unsigned int irq)
{
	unsigned long flags;

	local_irq_save(flags);
	generic_handle_irq(irq);
	local_irq_restore(flags);
}

bool boot_option(const char *text)
{
	std::string line(text);
	for (const struct obs_kernel_param *p = __setup_start; p < __setup_end; p++) {
		size_t n = strlen(p->str);
		if (!p->early && !strncmp(line.c_str(), p->str, n))
			return p->setup_func(&line[n]);
	}
	return false;
}

class Irq : public ::testing::Test {
protected:
	std::vector<unsigned int> lines;

	void SetUp() override
	{
		static bool once = [] {
			radix_tree_init();
			return true;
		}();
		(void)once;
		calls.clear();
		klog::clear();
		set_type_result = 0;
		result_of_next_event = IRQ_HANDLED;
		handler_runs = 0;
		reenter_irq = 0;
		noirqdebug = false;
	}

	void TearDown() override
	{
		for (unsigned int irq : lines) {
			struct irq_desc *desc = irq_to_desc(irq);
			while (desc && desc->action) {
				struct irqaction *a = desc->action;
				free_irq(irq, a->dev_id);
			}
			irq_free_desc(irq);
		}
	}

	// A new line with the fake controller and the given flow handler.
	unsigned int line(irq_flow_handler_t flow, struct irq_chip *chip = &fake_chip)
	{
		int irq = irq_alloc_desc_from(100, -1);
		EXPECT_GE(irq, 100);
		lines.push_back((unsigned int)irq);
		irq_set_chip_and_handler((unsigned int)irq, chip, flow);
		return (unsigned int)irq;
	}

	// A started line with one hard-context handler; the calls of set-up
	// are forgotten.
	unsigned int requested(irq_flow_handler_t flow, unsigned long flags = 0,
			       struct irq_chip *chip = &fake_chip)
	{
		unsigned int irq = line(flow, chip);
		EXPECT_EQ(0, request_irq(irq, handler, IRQR_NO_THREAD | flags, "dev", &calls));
		calls.clear();
		return irq;
	}

	struct irq_desc *desc(unsigned int irq) { return irq_to_desc(irq); }
};

// ---- Descriptors ----

TEST_F(Irq, FixedNumberTakenOrBelowItsBoundIsRefused)
{
	int irq = irq_alloc_desc_at(200, -1);
	ASSERT_EQ(200, irq);
	lines.push_back(200);
	struct irq_desc *before = irq_to_desc(200);

	EXPECT_EQ(-EEXIST, irq_alloc_desc_at(200, -1));
	EXPECT_EQ(before, irq_to_desc(200));
	EXPECT_EQ(-EINVAL, __irq_alloc_descs(201, 202, 1, -1, nullptr, nullptr));
	EXPECT_EQ(nullptr, irq_to_desc(201));
	EXPECT_EQ(-EINVAL, __irq_alloc_descs(-1, 300, 0, -1, nullptr, nullptr));
}

TEST_F(Irq, DynamicRunIsLowestFreeAndReusesAFreedMiddleRun)
{
	int a = __irq_alloc_descs(-1, 500, 3, -1, nullptr, nullptr);
	int b = __irq_alloc_descs(-1, 500, 3, -1, nullptr, nullptr);
	int c = __irq_alloc_descs(-1, 500, 3, -1, nullptr, nullptr);
	ASSERT_EQ(500, a);
	ASSERT_EQ(503, b);
	ASSERT_EQ(506, c);

	irq_free_descs(503, 3);
	EXPECT_EQ(nullptr, irq_to_desc(504));
	EXPECT_EQ(503, __irq_alloc_descs(-1, 500, 3, -1, nullptr, nullptr));
	// Too long for the hole: placed after the last run.
	EXPECT_EQ(509, __irq_alloc_descs(-1, 500, 4, -1, nullptr, nullptr));
	irq_free_descs(500, 13);
	EXPECT_EQ(irq_get_next_irq(500), irq_get_next_irq(513));
}

TEST_F(Irq, NumberSpaceEndsAt41220AndFailureKeepsNrIrqs)
{
	int before = nr_irqs;

	EXPECT_EQ(-ENOMEM, __irq_alloc_descs(-1, IRQ_BITMAP_BITS - 2, 3, -1, nullptr, nullptr));
	EXPECT_EQ(before, nr_irqs);
	EXPECT_EQ(nullptr, irq_to_desc(IRQ_BITMAP_BITS - 2));

	// The last two numbers fit; nr_irqs rises to cover them.
	ASSERT_EQ(IRQ_BITMAP_BITS - 2, __irq_alloc_descs(-1, IRQ_BITMAP_BITS - 2, 2, -1, nullptr,
							  nullptr));
	EXPECT_EQ(IRQ_BITMAP_BITS, nr_irqs);
	// A run reaching beyond nr_irqs is not freed.
	irq_free_descs(IRQ_BITMAP_BITS - 2, 3);
	EXPECT_NE(nullptr, irq_to_desc(IRQ_BITMAP_BITS - 1));
	irq_free_descs(IRQ_BITMAP_BITS - 2, 2);
	EXPECT_EQ(nullptr, irq_to_desc(IRQ_BITMAP_BITS - 1));
}

TEST_F(Irq, NewDescriptorIsDisabledMaskedDepthOneWithBadHandler)
{
	cpumask_clear(&irq_default_affinity);
	cpumask_set_cpu(1, &irq_default_affinity);
	int irq = irq_alloc_desc_at(210, -1);
	ASSERT_EQ(210, irq);
	lines.push_back(210);
	struct irq_desc *d = irq_to_desc(210);

	EXPECT_TRUE(irqd_irq_disabled(&d->irq_data));
	EXPECT_TRUE(irqd_irq_masked(&d->irq_data));
	EXPECT_EQ(1u, d->depth);
	EXPECT_EQ(handle_bad_irq, d->handle_irq);
	EXPECT_EQ(&no_irq_chip, d->irq_data.chip);
	EXPECT_TRUE(cpumask_equal(&irq_default_affinity, d->irq_common_data.affinity));
	cpumask_setall(&irq_default_affinity);

	// A managed run takes its own masks; an empty one is refused.
	struct cpumask masks[2];
	cpumask_clear(&masks[0]);
	cpumask_set_cpu(2, &masks[0]);
	cpumask_clear(&masks[1]);
	EXPECT_EQ(-EINVAL, __irq_alloc_descs(220, 220, 2, -1, nullptr, masks));
	cpumask_set_cpu(3, &masks[1]);
	ASSERT_EQ(220, __irq_alloc_descs(220, 220, 2, -1, nullptr, masks));
	lines.push_back(220);
	lines.push_back(221);
	EXPECT_TRUE(irqd_affinity_is_managed(&irq_to_desc(221)->irq_data));
	EXPECT_TRUE(cpumask_test_cpu(3, irq_to_desc(221)->irq_common_data.affinity));
	EXPECT_EQ(1u, cpumask_weight(irq_to_desc(221)->irq_common_data.affinity));
}

TEST_F(Irq, IrqaffinityOptionAlwaysKeepsTheBootCpu)
{
	struct {
		const char *option;
		std::vector<int> cpus;
	} cases[] = {
		{ "irqaffinity=", { 0 } },
		{ "irqaffinity=bogus", { 0 } },
		{ "irqaffinity=2-3", { 0, 2, 3 } },
		{ "irqaffinity=0", { 0 } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.option);
		cpumask_clear(&irq_default_affinity);
		EXPECT_TRUE(boot_option(c.option));
		EXPECT_EQ(c.cpus.size(), cpumask_weight(&irq_default_affinity));
		for (int cpu : c.cpus)
			EXPECT_TRUE(cpumask_test_cpu(cpu, &irq_default_affinity));
	}
	cpumask_setall(&irq_default_affinity);
}

TEST_F(Irq, SysfsTextsOfALine)
{
	unsigned int irq = line(handle_level_irq);
	char buf[PAGE_SIZE];

	EXPECT_EQ(0, irq_sysfs_show(desc(irq), "actions", buf));
	ASSERT_EQ(0, request_irq(irq, handler, IRQR_NO_THREAD | IRQR_SHARED, "a", &calls));
	ASSERT_EQ(0, request_irq(irq, other_handler, IRQR_NO_THREAD | IRQR_SHARED, "b", &handler_runs));

	struct {
		const char *file;
		std::string text;
	} cases[] = {
		{ "actions", "a,b\n" },
		{ "chip_name", "fake\n" },
		{ "hwirq", "" },
		{ "type", "edge\n" },
		{ "wakeup", "disabled\n" },
		{ "name", "" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.file);
		ssize_t n = irq_sysfs_show(desc(irq), c.file, buf);
		ASSERT_GE(n, 0);
		EXPECT_EQ(c.text, std::string(buf, (size_t)n));
	}

	event(irq);
	ssize_t n = irq_sysfs_show(desc(irq), "per_cpu_count", buf);
	std::string counts(buf, (size_t)n);
	ASSERT_GE(counts.size(), 2u);
	EXPECT_EQ('1', counts[0]) << counts;
	EXPECT_TRUE(counts[1] == ',' || counts[1] == '\n') << counts;
	EXPECT_EQ('\n', counts.back());
	EXPECT_EQ(1u, kstat_irqs(irq));
}

// ---- Flow handlers ----

TEST_F(Irq, LevelLineMasksAcksAndUnmasksOnlyWithoutOneshotThreads)
{
	unsigned int irq = requested(handle_level_irq, IRQ_TYPE_LEVEL_HIGH);

	event(irq);
	EXPECT_EQ("mask ack unmask ", calls);
	EXPECT_EQ(1, handler_runs);

	// A thread of the last event still runs: the line stays masked.
	calls.clear();
	desc(irq)->threads_oneshot = 1;
	event(irq);
	EXPECT_EQ("mask ack ", calls);
	EXPECT_TRUE(irqd_irq_masked(&desc(irq)->irq_data));
	desc(irq)->threads_oneshot = 0;
}

TEST_F(Irq, FasteoiWithoutActionIsPendingMaskedAndEndedUnlessEoiOnlyIfHandled)
{
	struct {
		struct irq_chip *chip;
		const char *want;
	} cases[] = {
		{ &fake_chip, "unmask mask eoi " },
		{ &fake_eoi_if_handled_chip, "unmask mask " },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.chip->name);
		unsigned int irq = line(handle_fasteoi_irq, c.chip);
		struct irq_desc *d = desc(irq);
		unsigned long flags;

		// Started and enabled, but nobody asked for its events.
		raw_spin_lock_irqsave(&d->lock, flags);
		irq_activate_and_startup(d, false);
		raw_spin_unlock_irqrestore(&d->lock, flags);
		event(irq);
		EXPECT_EQ(c.want, calls);
		EXPECT_TRUE(d->istate & IRQS_PENDING);
		EXPECT_TRUE(irqd_irq_masked(&d->irq_data));
		calls.clear();
	}
}

TEST_F(Irq, LazyDisableMasksAtTheFirstEventAndEnableReplaysOnlyEdges)
{
	struct {
		irq_flow_handler_t flow;
		unsigned long type;
		const char *at_event;
		const char *at_enable;
	} cases[] = {
		{ handle_edge_irq, IRQ_TYPE_EDGE_RISING, "mask ack ", "unmask retrigger " },
		{ handle_level_irq, IRQ_TYPE_LEVEL_HIGH, "mask ack ", "unmask " },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.at_event);
		unsigned int irq = requested(c.flow, c.type);

		disable_irq_nosync(irq);
		EXPECT_EQ("", calls); // lazy: the controller is not touched
		event(irq);
		EXPECT_EQ(c.at_event, calls);
		EXPECT_EQ(0, handler_runs);
		calls.clear();
		enable_irq(irq);
		EXPECT_EQ(c.at_enable, calls);
		EXPECT_FALSE(desc(irq)->istate & IRQS_PENDING);
		calls.clear();
	}
}

TEST_F(Irq, EdgeEventDuringTheChainRunsItExactlyOnceMore)
{
	unsigned int irq = requested(handle_edge_irq, IRQ_TYPE_EDGE_RISING);

	reenter_irq = irq;
	event(irq);
	EXPECT_EQ(2, handler_runs);
	// The nested event masks and acks; the loop unmasks for the rerun.
	EXPECT_EQ("ack mask ack unmask ", calls);
	EXPECT_FALSE(desc(irq)->istate & IRQS_PENDING);
	EXPECT_FALSE(irqd_irq_masked(&desc(irq)->irq_data));
}

TEST_F(Irq, RefusedTriggerTypeLeavesAnEnabledLineUnmasked)
{
	static struct irq_chip masked_type_chip = fake_chip;
	masked_type_chip.flags = IRQCHIP_SET_TYPE_MASKED;
	unsigned int irq = requested(handle_level_irq, 0, &masked_type_chip);

	set_type_result = -EINVAL;
	EXPECT_EQ(-EINVAL, irq_set_irq_type(irq, IRQ_TYPE_LEVEL_LOW));
	EXPECT_EQ("mask type8 unmask ", calls);
	EXPECT_FALSE(irqd_irq_masked(&desc(irq)->irq_data));
	EXPECT_EQ(0u, irqd_get_trigger_type(&desc(irq)->irq_data) & IRQ_TYPE_LEVEL_LOW);
	EXPECT_NE(std::string::npos, klog::text.find("genirq: Setting trigger mode 8 for irq"));

	calls.clear();
	set_type_result = IRQ_SET_MASK_OK;
	EXPECT_EQ(0, irq_set_irq_type(irq, IRQ_TYPE_LEVEL_LOW));
	EXPECT_TRUE(irqd_is_level_type(&desc(irq)->irq_data));
	EXPECT_TRUE(desc(irq)->status_use_accessors & IRQ_LEVEL);
}

// ---- Requests that need no thread ----

TEST_F(Irq, RequestErrorsLeaveNoAction)
{
	unsigned int irq = line(handle_level_irq);
	unsigned int bare = line(handle_level_irq);
	irq_set_chip(bare, nullptr);
	int dev;

	struct {
		const char *what;
		unsigned int irq;
		irq_handler_t h, t;
		unsigned long flags;
		void *dev;
		int want;
	} cases[] = {
		{ "not connected", IRQ_NOTCONNECTED, nullptr, nullptr, 0, nullptr, -ENOTCONN },
		{ "shared without cookie", irq, handler, nullptr, IRQR_SHARED, nullptr, -EINVAL },
		{ "conditional suspend alone", irq, handler, nullptr, IRQR_COND_SUSPEND, &dev, -EINVAL },
		{ "conditional and no suspend", irq, handler, nullptr,
		  IRQR_SHARED | IRQR_COND_SUSPEND | IRQR_NO_SUSPEND, &dev, -EINVAL },
		{ "no handler at all", irq, nullptr, nullptr, 0, &dev, -EINVAL },
		{ "no descriptor", 40000, handler, nullptr, 0, &dev, -EINVAL },
		{ "no controller", bare, handler, nullptr, IRQR_NO_THREAD, &dev, -ENOSYS },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(c.want, request_threaded_irq(c.irq, c.h, c.t, c.flags, "x", c.dev));
	}
	EXPECT_EQ(nullptr, desc(irq)->action);
	EXPECT_EQ(nullptr, desc(bare)->action);
}

TEST_F(Irq, SharingMismatchIsBusyAndLoudUnlessProbing)
{
	unsigned int irq = line(handle_level_irq);
	int a, b;

	ASSERT_EQ(0, request_irq(irq, handler, IRQR_NO_THREAD | IRQR_SHARED | IRQ_TYPE_LEVEL_HIGH,
				 "first", &a));
	struct {
		const char *what;
		unsigned long flags;
		bool loud;
	} cases[] = {
		{ "not shared", IRQR_NO_THREAD | IRQ_TYPE_LEVEL_HIGH, true },
		{ "other trigger", IRQR_NO_THREAD | IRQR_SHARED | IRQ_TYPE_LEVEL_LOW, true },
		{ "oneshot differs", IRQR_ONESHOT | IRQR_SHARED | IRQ_TYPE_LEVEL_HIGH, true },
		{ "probing", IRQR_NO_THREAD | IRQR_PROBE_SHARED | IRQ_TYPE_LEVEL_LOW, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		klog::clear();
		EXPECT_EQ(-EBUSY, request_irq(irq, other_handler, c.flags, "second", &b));
		EXPECT_EQ(c.loud, klog::text.find("genirq: Flags mismatch irq " +
						  std::to_string(irq) + ". ") != std::string::npos);
		EXPECT_EQ(nullptr, desc(irq)->action->next);
	}
}

TEST_F(Irq, SixtyFifthOneshotActionIsBusy)
{
	unsigned int irq = line(handle_fasteoi_irq);
	static int cookies[65];

	for (int i = 0; i < 64; i++)
		ASSERT_EQ(0, request_irq(irq, handler, IRQR_ONESHOT | IRQR_SHARED, "o", &cookies[i]))
			<< i;
	EXPECT_EQ(~0UL, [&] {
		unsigned long m = 0;
		for (struct irqaction *a = desc(irq)->action; a; a = a->next)
			m |= a->thread_mask;
		return m;
	}());
	EXPECT_EQ(-EBUSY, request_irq(irq, handler, IRQR_ONESHOT | IRQR_SHARED, "o", &cookies[64]));
}

// ---- Disable, enable, wake ----

TEST_F(Irq, DisableNestsAndAnExtraEnableWarns)
{
	unsigned int irq = requested(handle_level_irq);

	disable_irq_nosync(irq);
	disable_irq_nosync(irq);
	enable_irq(irq);
	EXPECT_EQ(1u, desc(irq)->depth);
	EXPECT_TRUE(irqd_irq_disabled(&desc(irq)->irq_data));
	enable_irq(irq);
	EXPECT_EQ(0u, desc(irq)->depth);
	EXPECT_FALSE(irqd_irq_disabled(&desc(irq)->irq_data));

	unsigned int warns = tarel_host_warn_count;
	enable_irq(irq);
	EXPECT_EQ(warns + 1, tarel_host_warn_count);
	EXPECT_EQ(0u, desc(irq)->depth);
}

TEST_F(Irq, NoAutoEnableLineStartsAtTheFirstEnable)
{
	unsigned int irq = line(handle_level_irq);
	irq_set_status_flags(irq, IRQ_NOAUTOEN);

	ASSERT_EQ(0, request_irq(irq, handler, IRQR_NO_THREAD, "dev", &calls));
	EXPECT_EQ(1u, desc(irq)->depth);
	EXPECT_FALSE(irqd_is_started(&desc(irq)->irq_data));
	enable_irq(irq);
	EXPECT_TRUE(irqd_is_started(&desc(irq)->irq_data));
	EXPECT_TRUE(desc(irq)->status_use_accessors & IRQ_NOPROBE);
}

int wake_calls;
int fake_set_wake(struct irq_data *d, unsigned int on)
{
	wake_calls++;
	return 0;
}

TEST_F(Irq, WakeNestsAndAChipWithoutWakeRefuses)
{
	unsigned int irq = requested(handle_level_irq);

	EXPECT_EQ(-ENXIO, irq_set_irq_wake(irq, 1));
	EXPECT_EQ(0u, desc(irq)->wake_depth);
	EXPECT_FALSE(irqd_is_wakeup_set(&desc(irq)->irq_data));

	static struct irq_chip wake_chip = fake_chip;
	wake_chip.irq_set_wake = fake_set_wake;
	irq_set_chip(irq, &wake_chip);
	wake_calls = 0;
	EXPECT_EQ(0, irq_set_irq_wake(irq, 1));
	EXPECT_EQ(0, irq_set_irq_wake(irq, 1));
	EXPECT_EQ(0, irq_set_irq_wake(irq, 0));
	EXPECT_TRUE(irqd_is_wakeup_set(&desc(irq)->irq_data));
	EXPECT_EQ(1, wake_calls);
	EXPECT_EQ(0, irq_set_irq_wake(irq, 0));
	EXPECT_FALSE(irqd_is_wakeup_set(&desc(irq)->irq_data));
	EXPECT_EQ(2, wake_calls);
}

// ---- Spurious verdicts ----

// Feeds n events, the first `unhandled` of them unclaimed, one jiffy apart
// every `gap` events.
void feed(unsigned int irq, unsigned int n, unsigned int unhandled, unsigned int gap = 0)
{
	for (unsigned int i = 0; i < n; i++) {
		result_of_next_event = i < unhandled ? IRQ_NONE : IRQ_HANDLED;
		if (gap && i % gap == 0)
			jiffies += 26;
		event(irq);
	}
}

TEST_F(Irq, NobodyCaredVerdictAfterTheWindow)
{
	struct {
		unsigned int unhandled;
		bool disabled;
	} cases[] = {
		{ 99901, true },
		{ 99900, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.unhandled);
		unsigned int irq = requested(handle_level_irq);
		klog::clear();
		feed(irq, 100000, c.unhandled);
		std::string nobody = "irq " + std::to_string(irq) +
				     ": nobody cared (try booting with the \"irqpoll\" option)";
		EXPECT_EQ(c.disabled, klog::text.find(nobody) != std::string::npos);
		EXPECT_EQ(c.disabled, klog::text.find("handlers:") != std::string::npos);
		EXPECT_EQ(c.disabled, klog::text.find("Disabling IRQ #" + std::to_string(irq)) !=
					      std::string::npos);
		EXPECT_EQ(c.disabled, irqd_irq_disabled(&desc(irq)->irq_data));
		EXPECT_EQ(c.disabled, !!(desc(irq)->istate & IRQS_SPURIOUS_DISABLED));
		EXPECT_EQ(0u, desc(irq)->irq_count);
		EXPECT_EQ(0u, desc(irq)->irqs_unhandled);
	}
}

TEST_F(Irq, UnhandledEventsFarApartNeverAccumulate)
{
	unsigned int irq = requested(handle_level_irq);

	feed(irq, 1000, 1000, 1);
	EXPECT_EQ(1u, desc(irq)->irqs_unhandled);
}

TEST_F(Irq, WithNoirqdebugNothingIsJudged)
{
	unsigned int irq = requested(handle_level_irq);

	EXPECT_TRUE(boot_option("noirqdebug"));
	EXPECT_NE(std::string::npos, klog::text.find("IRQ lockup detection disabled"));
	feed(irq, 100000, 100000);
	EXPECT_FALSE(irqd_irq_disabled(&desc(irq)->irq_data));
	EXPECT_EQ(0u, desc(irq)->irq_count);
}

TEST_F(Irq, ThreadedVerdictFollowsThreadsHandled)
{
	unsigned int irq = requested(handle_level_irq);
	struct irq_desc *d = desc(irq);

	// Only a thread woken: judged at the next event by threads_handled.
	struct {
		irqreturn_t ret;
		bool thread_handled_since;
		unsigned int unhandled_after;
	} steps[] = {
		{ IRQ_WAKE_THREAD, false, 0 }, // deferred
		{ IRQ_WAKE_THREAD, true, 0 },  // previous handled
		{ IRQ_WAKE_THREAD, false, 1 }, // previous not handled
		{ IRQ_WAKE_THREAD, false, 2 },
		{ (irqreturn_t)(IRQ_HANDLED | IRQ_WAKE_THREAD), false, 2 },
		{ IRQ_WAKE_THREAD, false, 2 }, // deferred again
	};
	for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
		SCOPED_TRACE(i);
		if (steps[i].thread_handled_since)
			atomic_inc(&d->threads_handled);
		note_interrupt(d, steps[i].ret);
		EXPECT_EQ(steps[i].unhandled_after, d->irqs_unhandled);
	}
}

TEST_F(Irq, BogusResultReportedAHundredTimesThenIgnored)
{
	unsigned int irq = requested(handle_level_irq);
	std::string bogus = "irq event " + std::to_string(irq) + ": bogus return value 4";

	for (int i = 0; i < 101; i++)
		note_interrupt(desc(irq), (irqreturn_t)4);
	size_t n = 0;
	for (size_t pos = 0; (pos = klog::text.find(bogus, pos)) != std::string::npos; pos++)
		n++;
	EXPECT_EQ(100u, n);
	EXPECT_EQ(0u, desc(irq)->irq_count);
}

TEST_F(Irq, PollingOptionsOnlyWarn)
{
	EXPECT_TRUE(boot_option("irqpoll"));
	EXPECT_TRUE(boot_option("irqfixup"));
	EXPECT_NE(std::string::npos,
		  klog::text.find("irqpoll boot option not supported w/ CONFIG_PREEMPT_RT_BASE"));
	EXPECT_NE(std::string::npos,
		  klog::text.find("irqfixup boot option not supported w/ CONFIG_PREEMPT_RT_BASE"));
}

TEST_F(Irq, PollingARunningSharedLineMarksItPending)
{
	unsigned int irq = line(handle_level_irq);
	int a;
	ASSERT_EQ(0, request_irq(irq, handler, IRQR_NO_THREAD | IRQR_SHARED, "s", &a));
	struct irq_desc *d = desc(irq);

	irqd_set(&d->irq_data, IRQD_IRQ_INPROGRESS);
	EXPECT_FALSE(try_one_irq(d, false));
	EXPECT_TRUE(d->istate & IRQS_PENDING);
	irqd_clear(&d->irq_data, IRQD_IRQ_INPROGRESS);

	EXPECT_TRUE(try_one_irq(d, false));
	EXPECT_EQ(1, handler_runs);
	EXPECT_FALSE(d->istate & IRQS_POLL_INPROGRESS);
}

} // namespace
