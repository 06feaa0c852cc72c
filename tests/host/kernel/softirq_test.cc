// Soft interrupts, tasklets and irq_work on one host processor: where a
// raise goes (hard interrupt, bottom-half section, plain task), what the
// two threads take over at start, the order of service, the handler's
// bookkeeping, the tasklet states and irq_work claiming.  The threads are
// fake tasks: a wake-up only marks them running; a test runs their body
// where it wants to.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../lib/klog_capture.h"

#include <tarel/bottom_half.h>
#include <tarel/cpumask.h>
#include <tarel/interrupt.h>
#include <tarel/irq_work.h>
#include <tarel/irqflags.h>
#include <tarel/percpu.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>

#include "../support/host_smp.h"

extern "C" {
extern unsigned int tarel_host_warn_count;
extern unsigned int tarel_host_irq_work_raised;
extern bool tarel_host_has_irq_work_interrupt;
}

namespace {

std::vector<int> ran; // soft interrupt numbers in the order they ran
unsigned long flags_in_handler;
int serving_in_handler;

template <int N> void record(struct softirq_action *)
{
	ran.push_back(N);
	flags_in_handler = current->flags;
	serving_in_handler = in_serving_softirq();
}

void leaves_preemption_off(struct softirq_action *)
{
	ran.push_back(BLOCK_SOFTIRQ);
	preempt_count_add(1);
}

struct task_struct fake_ksoftirqd, fake_ktimersoftd;

bool woken(const struct task_struct &t)
{
	return t.state == TASK_RUNNING;
}

// The pass the thread would make over the soft interrupts it was given.
void thread_pass(struct task_struct &thread)
{
	current->softirqs_raised = thread.softirqs_raised;
	thread.softirqs_raised = 0;
	thread_do_softirq();
}

class Softirq : public ::testing::Test {
protected:
	void SetUp() override
	{
		static bool once = [] {
			softirq_init();
			open_softirq(NET_TX_SOFTIRQ, record<NET_TX_SOFTIRQ>);
			open_softirq(NET_RX_SOFTIRQ, record<NET_RX_SOFTIRQ>);
			open_softirq(BLOCK_SOFTIRQ, leaves_preemption_off);
			open_softirq(SCHED_SOFTIRQ, record<SCHED_SOFTIRQ>);
			open_softirq(HRTIMER_SOFTIRQ, record<HRTIMER_SOFTIRQ>);
			open_softirq(RCU_SOFTIRQ, record<RCU_SOFTIRQ>);
			return true;
		}();
		(void)once;
		tarel_host_init_task(&fake_ksoftirqd, 9001, "ksoftirqd/0");
		tarel_host_init_task(&fake_ktimersoftd, 9002, "ktimersoftd/0");
		fake_ksoftirqd.state = TASK_INTERRUPTIBLE;
		fake_ktimersoftd.state = TASK_INTERRUPTIBLE;
		this_cpu_write(ksoftirqd, &fake_ksoftirqd);
		this_cpu_write(ktimer_softirqd, &fake_ktimersoftd);
		set_softirq_pending(0);
		current->softirqs_raised = 0;
		ran.clear();
		klog::clear();
	}

	void TearDown() override
	{
		EXPECT_EQ(current->softirq_nestcnt, 0);
		EXPECT_EQ(preempt_count(), 0);
		EXPECT_FALSE(irqs_disabled());
		this_cpu_write(ksoftirqd, nullptr);
		this_cpu_write(ktimer_softirqd, nullptr);
		set_softirq_pending(0);
		current->softirqs_raised = 0;
	}
};

// ---- Raising ----

enum class Context { hardirq, bh_section, task };

TEST_F(Softirq, RaiseGoesToTheRaisingSectionOrTheThreadOfItsSet)
{
	struct Case {
		const char *what;
		Context ctx;
		unsigned int nr;
		unsigned int task_raised, ksoftirqd_raised, ktimer_raised;
		bool ksoftirqd_woken, ktimer_woken; // after the context ends
	} cases[] = {
		{ "network receive from a hard interrupt: ksoftirqd at irq_exit", Context::hardirq,
		  NET_RX_SOFTIRQ, 0, 1U << 3, 0, true, false },
		{ "timer from a hard interrupt: ktimersoftd only", Context::hardirq, TIMER_SOFTIRQ, 0, 0,
		  1U << 1, false, true },
		{ "high-resolution timer in a section: the task, the thread marked", Context::bh_section,
		  HRTIMER_SOFTIRQ, 1U << 8, 0, 1U << 8, false, false },
		{ "network receive in a section: the task, ksoftirqd marked, not woken",
		  Context::bh_section, NET_RX_SOFTIRQ, 1U << 3, 1U << 3, 0, false, false },
		{ "tasklet from a plain task: ksoftirqd woken at once", Context::task, TASKLET_SOFTIRQ, 0,
		  1U << 6, 0, true, false },
		{ "timer from a plain task: ktimersoftd woken at once", Context::task, TIMER_SOFTIRQ, 0, 0,
		  1U << 1, false, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		fake_ksoftirqd.state = fake_ktimersoftd.state = TASK_INTERRUPTIBLE;
		fake_ksoftirqd.softirqs_raised = fake_ktimersoftd.softirqs_raised = 0;
		set_softirq_pending(0);

		switch (c.ctx) {
		case Context::hardirq:
			local_irq_disable();
			irq_enter();
			raise_softirq_irqoff(c.nr);
			EXPECT_FALSE(woken(fake_ksoftirqd) || woken(fake_ktimersoftd))
				<< "woken inside the hard interrupt";
			irq_exit();
			local_irq_enable();
			break;
		case Context::bh_section:
			local_bh_disable();
			raise_softirq(c.nr);
			EXPECT_EQ(current->softirqs_raised, c.task_raised);
			current->softirqs_raised = 0;
			_local_bh_enable();
			break;
		case Context::task:
			raise_softirq(c.nr);
			EXPECT_EQ(current->softirqs_raised, c.task_raised);
			break;
		}
		EXPECT_EQ(local_softirq_pending(), 1U << c.nr);
		EXPECT_EQ(fake_ksoftirqd.softirqs_raised, c.ksoftirqd_raised);
		EXPECT_EQ(fake_ktimersoftd.softirqs_raised, c.ktimer_raised);
		EXPECT_EQ(woken(fake_ksoftirqd), c.ksoftirqd_woken);
		EXPECT_EQ(woken(fake_ktimersoftd), c.ktimer_woken);
	}
}

TEST_F(Softirq, ThreadsTakeOverWhatWasRaisedBeforeThem)
{
	this_cpu_write(ksoftirqd, nullptr);
	this_cpu_write(ktimer_softirqd, nullptr);
	for (unsigned int nr = 0; nr < NR_SOFTIRQS; nr++)
		raise_softirq(nr);
	EXPECT_EQ(local_softirq_pending(), 0x3ffU) << "only the pending set remembers";
	EXPECT_EQ(current->softirqs_raised, 0U);

	ksoftirqd_set_sched_params(0);
	EXPECT_EQ(current->softirqs_raised, 0x3ffU & 0xfefdU);
	ktimer_softirqd_set_sched_params(0);
	EXPECT_EQ(current->softirqs_raised, 0x102U);
	current->softirqs_raised = 0;

	// Handing to a thread that does not exist yet: one warning, no raise.
	set_softirq_pending(0);
	unsigned int warnings = tarel_host_warn_count;
	local_irq_disable();
	__raise_softirq_irqoff_ksoft(NET_TX_SOFTIRQ);
	__raise_softirq_irqoff_ksoft(NET_TX_SOFTIRQ);
	local_irq_enable();
	EXPECT_EQ(tarel_host_warn_count, warnings + 1);
	EXPECT_EQ(local_softirq_pending(), 0U);
}

TEST_F(Softirq, KsoftRaiseWakesTheThreadEvenInsideASection)
{
	local_bh_disable();
	local_irq_disable();
	__raise_softirq_irqoff_ksoft(NET_TX_SOFTIRQ);
	local_irq_enable();
	EXPECT_EQ(current->softirqs_raised, 0U);
	EXPECT_EQ(fake_ksoftirqd.softirqs_raised, 1U << NET_TX_SOFTIRQ);
	EXPECT_TRUE(woken(fake_ksoftirqd));
	local_bh_enable();
	EXPECT_TRUE(ran.empty());

	thread_pass(fake_ksoftirqd);
	EXPECT_EQ(ran, std::vector<int>{ NET_TX_SOFTIRQ });
}

// ---- Running ----

TEST_F(Softirq, LowestNumberRunsFirstAndOnlyWhileStillPending)
{
	set_softirq_pending((1U << RCU_SOFTIRQ) | (1U << NET_RX_SOFTIRQ));
	// SCHED was claimed but someone else ran it already: dropped.
	current->softirqs_raised = (1U << RCU_SOFTIRQ) | (1U << NET_RX_SOFTIRQ) | (1U << SCHED_SOFTIRQ);
	thread_do_softirq();
	EXPECT_EQ(ran, (std::vector<int>{ NET_RX_SOFTIRQ, RCU_SOFTIRQ }));
	EXPECT_EQ(local_softirq_pending(), 0U);
	EXPECT_EQ(current->softirqs_raised, 0U);
	EXPECT_EQ(kstat_softirqs_cpu(SCHED_SOFTIRQ, 0), 0U);
}

TEST_F(Softirq, HandlerServesWithoutMemallocWhichIsRestoredAfter)
{
	for (unsigned long memalloc : { 0UL, (unsigned long)PF_MEMALLOC }) {
		SCOPED_TRACE(memalloc);
		unsigned long before = (current->flags & ~(unsigned long)PF_MEMALLOC) | memalloc;
		current->flags = before;
		unsigned int runs = kstat_softirqs_cpu(NET_TX_SOFTIRQ, 0);
		local_bh_disable();
		raise_softirq(NET_TX_SOFTIRQ);
		local_bh_enable();
		EXPECT_EQ(serving_in_handler, 1);
		EXPECT_EQ(flags_in_handler & PF_MEMALLOC, 0UL);
		EXPECT_EQ(current->flags, before);
		EXPECT_EQ(in_serving_softirq(), 0);
		EXPECT_EQ(kstat_softirqs_cpu(NET_TX_SOFTIRQ, 0), runs + 1);
	}
	current->flags &= ~(unsigned long)PF_MEMALLOC;
}

TEST_F(Softirq, HandlerLeavingPreemptionRaisedIsReportedAndRepaired)
{
	local_bh_disable();
	raise_softirq(BLOCK_SOFTIRQ);
	local_bh_enable();
	EXPECT_EQ(ran, std::vector<int>{ BLOCK_SOFTIRQ });
	EXPECT_NE(klog::text.find("softirq: huh, entered softirq 4 BLOCK "), std::string::npos)
		<< klog::text;
	EXPECT_NE(klog::text.find("with preempt_count 00000000, exited with 00000001?"),
		  std::string::npos)
		<< klog::text;
	EXPECT_EQ(preempt_count(), 0);
}

TEST_F(Softirq, SectionsNestAndOnlyTheOutermostEndRuns)
{
	local_bh_disable();
	local_bh_disable();
	raise_softirq(NET_RX_SOFTIRQ);
	local_bh_enable();
	EXPECT_TRUE(ran.empty());
	EXPECT_EQ(current->migrate_disable, 1);
	local_bh_enable();
	EXPECT_EQ(ran, std::vector<int>{ NET_RX_SOFTIRQ });
	EXPECT_EQ(current->migrate_disable, 0);

	// An end without a section warns and changes nothing.
	unsigned int warnings = tarel_host_warn_count;
	local_bh_enable();
	_local_bh_enable();
	EXPECT_EQ(tarel_host_warn_count, warnings + 2);
	EXPECT_EQ(current->softirq_nestcnt, 0);
	EXPECT_EQ(current->migrate_disable, 0);
}

// ---- Tasklets ----

struct counted_tasklet {
	struct tasklet_struct t;
	int runs = 0;
	int reschedule_from_run = 0; // how many runs schedule it again
};

void tasklet_fn(unsigned long data)
{
	auto *ct = (counted_tasklet *)data;

	if (ct->runs++ < ct->reschedule_from_run)
		tasklet_schedule(&ct->t);
}

constexpr unsigned long SCHED = 1UL << TASKLET_STATE_SCHED;
constexpr unsigned long PENDING = 1UL << TASKLET_STATE_PENDING;
constexpr unsigned long CHAINED = 1UL << TASKLET_STATE_CHAINED;

TEST_F(Softirq, TaskletStates)
{
	enum Op { schedule, hi_schedule, disable, enable, pass };
	struct Case {
		const char *what;
		int reschedule_from_run;
		std::vector<Op> ops;
		unsigned long state_before_pass; // checked before the last pass
		int runs;
	} cases[] = {
		{ "scheduled: chained, then runs once", 0, { schedule, pass }, SCHED | CHAINED, 1 },
		{ "scheduled twice: runs once", 0, { schedule, schedule, pass }, SCHED | CHAINED, 1 },
		{ "scheduled while running: runs again in the same pass", 1, { schedule, pass },
		  SCHED | CHAINED, 2 },
		{ "disabled: parked, not run", 0, { disable, schedule, pass }, SCHED | CHAINED, 0 },
		{ "enabled again: scheduled, runs once", 0, { disable, schedule, pass, enable, pass },
		  SCHED | CHAINED, 1 },
		{ "a parked high tasklet comes back on the normal list", 0,
		  { disable, hi_schedule, pass, enable, pass }, SCHED | CHAINED, 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		counted_tasklet ct;
		ct.reschedule_from_run = c.reschedule_from_run;
		tasklet_init(&ct.t, tasklet_fn, (unsigned long)&ct);
		for (size_t i = 0; i < c.ops.size(); i++) {
			switch (c.ops[i]) {
			case schedule:
				tasklet_schedule(&ct.t);
				break;
			case hi_schedule:
				tasklet_hi_schedule(&ct.t);
				break;
			case disable:
				tasklet_disable(&ct.t);
				break;
			case enable:
				// The parked tasklet goes to the normal list.
				EXPECT_EQ(ct.t.state, PENDING);
				set_softirq_pending(0);
				tasklet_enable(&ct.t);
				EXPECT_EQ(local_softirq_pending(), 1U << TASKLET_SOFTIRQ);
				break;
			case pass:
				if (i + 1 == c.ops.size())
					EXPECT_EQ(ct.t.state, c.state_before_pass);
				thread_pass(fake_ksoftirqd);
				break;
			}
		}
		EXPECT_EQ(ct.runs, c.runs);
		EXPECT_EQ(ct.t.state, c.runs ? 0UL : PENDING);
	}
}

TEST_F(Softirq, SchedulingAChainedTaskletChangesNothing)
{
	counted_tasklet a, b;
	tasklet_init(&a.t, tasklet_fn, (unsigned long)&a);
	tasklet_init(&b.t, tasklet_fn, (unsigned long)&b);
	tasklet_schedule(&a.t);
	tasklet_schedule(&b.t);

	for (bool irqs_off : { false, true }) {
		SCOPED_TRACE(irqs_off);
		if (irqs_off)
			local_irq_disable();
		// As if SCHED had been set by a racing caller after the run.
		__tasklet_schedule(&a.t);
		EXPECT_EQ(irqs_disabled(), irqs_off);
		EXPECT_EQ(a.t.state, SCHED | CHAINED);
		if (irqs_off)
			local_irq_enable();
	}
	EXPECT_EQ(a.t.next, &b.t);
	EXPECT_EQ(b.t.next, nullptr);
	thread_pass(fake_ksoftirqd);
	EXPECT_EQ(a.runs, 1);
	EXPECT_EQ(b.runs, 1);
}

TEST_F(Softirq, KillFromAHardInterruptReportsAndReturns)
{
	counted_tasklet ct;
	tasklet_init(&ct.t, tasklet_fn, (unsigned long)&ct);
	tasklet_schedule(&ct.t);

	local_irq_disable();
	irq_enter();
	tasklet_kill(&ct.t); // would wait for the run forever
	irq_exit();
	local_irq_enable();
	EXPECT_NE(klog::text.find("softirq: Attempt to kill tasklet from interrupt\n"),
		  std::string::npos);
	EXPECT_EQ(ct.t.state, SCHED | CHAINED);

	thread_pass(fake_ksoftirqd);
	EXPECT_EQ(ct.runs, 1);
	// From a task, an idle tasklet is killed at once and stays idle.
	tasklet_kill(&ct.t);
	EXPECT_EQ(ct.t.state, 0UL);
}

TEST_F(Softirq, DeadProcessorsTaskletsMoveToTheSurvivor)
{
	counted_tasklet normal, high, here;
	tasklet_init(&normal.t, tasklet_fn, (unsigned long)&normal);
	tasklet_init(&high.t, tasklet_fn, (unsigned long)&high);
	tasklet_init(&here.t, tasklet_fn, (unsigned long)&here);

	// Processor 1, without threads of its own, queues two tasklets.
	cpumask_set_cpu(1, &__cpu_possible_mask);
	std::thread cpu1([&] {
		tarel_host_become_cpu(1, nullptr);
		softirq_init(); // its lists, as start-up makes them
		tasklet_schedule(&normal.t);
		tasklet_hi_schedule(&high.t);
	});
	cpu1.join();
	cpumask_clear_cpu(1, &__cpu_possible_mask);
	tasklet_schedule(&here.t);
	EXPECT_EQ(here.t.next, nullptr) << "the others are on processor 1's lists";

	set_softirq_pending(0);
	EXPECT_EQ(takeover_tasklets(1), 0);
	EXPECT_EQ(local_softirq_pending(), (1U << TASKLET_SOFTIRQ) | (1U << HI_SOFTIRQ));
	EXPECT_EQ(here.t.next, &normal.t) << "appended after this processor's own";

	thread_pass(fake_ksoftirqd);
	EXPECT_EQ(here.runs, 1);
	EXPECT_EQ(normal.runs, 1);
	EXPECT_EQ(high.runs, 1);

	// The dead lists are empty now: a second take-over moves nothing.
	EXPECT_EQ(takeover_tasklets(1), 0);
	thread_pass(fake_ksoftirqd);
	EXPECT_EQ(normal.runs, 1);
	EXPECT_EQ(high.runs, 1);
}

// ---- Idle check ----

TEST_F(Softirq, IdleReportsOnlyWhatNobodyWillRun)
{
	struct Case {
		const char *what;
		unsigned int pending;
		long ksoftirqd_state;
		bool reported;
	} cases[] = {
		{ "RCU alone is never reported", 1U << RCU_SOFTIRQ, TASK_INTERRUPTIBLE, false },
		{ "ksoftirqd running takes care of its set", 1U << NET_RX_SOFTIRQ, TASK_RUNNING, false },
		{ "nobody will run network receive", (1U << NET_RX_SOFTIRQ) | (1U << RCU_SOFTIRQ),
		  TASK_INTERRUPTIBLE, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		klog::clear();
		set_softirq_pending(c.pending);
		fake_ksoftirqd.softirqs_raised = c.pending;
		fake_ksoftirqd.state = c.ksoftirqd_state;
		softirq_check_pending_idle();
		EXPECT_EQ(klog::text == "NOHZ: local_softirq_pending 08\n", c.reported) << klog::text;
		EXPECT_EQ(local_softirq_pending(), c.pending) << "only reports";
	}
	// At most ten reports for the life of the system.
	klog::clear();
	fake_ksoftirqd.state = TASK_INTERRUPTIBLE;
	for (int i = 0; i < 20; i++)
		softirq_check_pending_idle();
	size_t reports = 0;
	for (size_t at = klog::text.find("NOHZ"); at != std::string::npos;
	     at = klog::text.find("NOHZ", at + 1))
		reports++;
	EXPECT_EQ(reports, 9u) << "one was given above";
}

// ---- irq_work ----

struct counted_work {
	struct irq_work w;
	int runs = 0;
	bool requeue_once = false;
	unsigned long flags_seen = 0;
};

void work_fn(struct irq_work *w)
{
	auto *cw = container_of(w, counted_work, w);

	cw->flags_seen = w->flags;
	if (cw->runs++ == 0 && cw->requeue_once)
		EXPECT_TRUE(irq_work_queue(w));
}

class IrqWork : public Softirq {};

TEST_F(IrqWork, PendingItemIsClaimedOnceAndRunsOnce)
{
	counted_work cw;
	cw.w = IRQ_WORK_INIT_FLAGS(work_fn, IRQWORK_HARDIRQ);
	unsigned int raised = tarel_host_irq_work_raised;

	EXPECT_TRUE(irq_work_queue(&cw.w));
	EXPECT_FALSE(irq_work_queue(&cw.w));
	EXPECT_FALSE(irq_work_queue_on(&cw.w, 0));
	EXPECT_EQ(cw.w.flags, IRQWORK_HARDIRQ | IRQWORK_PENDING | IRQWORK_BUSY);
	EXPECT_EQ(tarel_host_irq_work_raised, raised + 1) << "one interrupt per burst";
	EXPECT_TRUE(irq_work_needs_cpu());

	local_irq_disable();
	irq_work_run();
	local_irq_enable();
	EXPECT_EQ(cw.runs, 1);
	EXPECT_EQ(cw.flags_seen, IRQWORK_HARDIRQ | IRQWORK_BUSY) << "claimable while it runs";
	EXPECT_EQ(cw.w.flags, IRQWORK_HARDIRQ);
	EXPECT_FALSE(irq_work_needs_cpu());
	irq_work_sync(&cw.w);
}

TEST_F(IrqWork, ItemQueuedFromItsCallbackStaysBusyAndRunsNextTime)
{
	counted_work cw;
	cw.w = IRQ_WORK_INIT_FLAGS(work_fn, IRQWORK_HARDIRQ);
	cw.requeue_once = true;

	EXPECT_TRUE(irq_work_queue(&cw.w));
	irq_work_run();
	EXPECT_EQ(cw.runs, 1);
	EXPECT_EQ(cw.w.flags, IRQWORK_HARDIRQ | IRQWORK_PENDING | IRQWORK_BUSY);
	irq_work_run();
	EXPECT_EQ(cw.runs, 2);
	EXPECT_EQ(cw.w.flags, IRQWORK_HARDIRQ);
}

TEST_F(IrqWork, OnlyHardInterruptItemsRunInTheInterrupt)
{
	struct Case {
		const char *what;
		unsigned long flags;
		bool interrupt; // the queueing raises the self-interrupt
		bool runs_in_interrupt;
	} cases[] = {
		{ "hard-interrupt item", IRQWORK_HARDIRQ, true, true },
		{ "plain item: the timer soft interrupt", 0, true, false },
		{ "lazy item: no interrupt, the next tick", IRQWORK_LAZY, false, false },
		{ "lazy hard-interrupt item: the lazy list", IRQWORK_LAZY | IRQWORK_HARDIRQ, false,
		  false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		counted_work cw;
		cw.w = IRQ_WORK_INIT_FLAGS(work_fn, c.flags);
		unsigned int raised = tarel_host_irq_work_raised;
		set_softirq_pending(0);
		fake_ktimersoftd.softirqs_raised = 0;

		EXPECT_TRUE(irq_work_queue(&cw.w));
		EXPECT_EQ(tarel_host_irq_work_raised, raised + c.interrupt);
		local_irq_disable();
		irq_enter();
		irq_work_run();
		irq_exit();
		local_irq_enable();
		EXPECT_EQ(cw.runs, c.runs_in_interrupt);
		EXPECT_EQ(local_softirq_pending(), c.runs_in_interrupt ? 0U : 1U << TIMER_SOFTIRQ);
		EXPECT_EQ(fake_ktimersoftd.softirqs_raised, c.runs_in_interrupt ? 0U : 1U << TIMER_SOFTIRQ);

		irq_work_tick_soft();
		EXPECT_EQ(cw.runs, 1);
		EXPECT_FALSE(irq_work_needs_cpu());
	}
}

TEST_F(IrqWork, TickRunsHardInterruptItemsOnlyWithoutTheSelfInterrupt)
{
	for (bool has_interrupt : { true, false }) {
		SCOPED_TRACE(has_interrupt);
		counted_work cw;
		cw.w = IRQ_WORK_INIT_FLAGS(work_fn, IRQWORK_HARDIRQ);
		tarel_host_has_irq_work_interrupt = has_interrupt;
		EXPECT_TRUE(irq_work_queue(&cw.w));
		local_irq_disable();
		irq_work_tick();
		local_irq_enable();
		EXPECT_EQ(cw.runs, has_interrupt ? 0 : 1);
		irq_work_run();
		EXPECT_EQ(cw.runs, 1);
	}
	tarel_host_has_irq_work_interrupt = true;
}

TEST_F(IrqWork, ItemsQueuedOnAnotherProcessorRunFromItsCallInterrupt)
{
	counted_work a, b;
	a.w = IRQ_WORK_INIT_FLAGS(work_fn, IRQWORK_HARDIRQ);
	b.w = IRQ_WORK_INIT_FLAGS(work_fn, IRQWORK_HARDIRQ);

	int ready = 0, queued = 0;
	std::thread cpu1([&] {
		tarel_host_become_cpu(1, nullptr);
		__atomic_store_n(&ready, 1, __ATOMIC_RELEASE);
		while (!__atomic_load_n(&queued, __ATOMIC_ACQUIRE))
			std::this_thread::yield();
		// Processor 1 takes the call-function interrupt, if one comes.
		for (int i = 0; i < 100000 && !tarel_host_take_ipi(); i++)
			std::this_thread::yield();
	});
	while (!__atomic_load_n(&ready, __ATOMIC_ACQUIRE))
		std::this_thread::yield();
	int sent = tarel_host_ipis_sent(1);
	EXPECT_TRUE(irq_work_queue_on(&a.w, 1));
	EXPECT_TRUE(irq_work_queue_on(&b.w, 1));
	EXPECT_FALSE(irq_work_queue_on(&a.w, 1));
	EXPECT_EQ(tarel_host_ipis_sent(1), sent + 1) << "one interrupt for the burst";
	__atomic_store_n(&queued, 1, __ATOMIC_RELEASE);
	cpu1.join();
	EXPECT_EQ(a.runs, 1);
	EXPECT_EQ(b.runs, 1);
	EXPECT_FALSE(irq_work_needs_cpu()) << "nothing was queued here";
}

} // namespace
