/* The reboot notifier chain and the machine restart handlers, in the
 * image. */
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/notifier.h>
#include <tarel/reboot.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>

namespace {

/* Each handler records its turn, the action and the data it was given,
 * and answers with its own reply. */
struct recorder {
	struct notifier_block nb;
	int reply;
	int turn;
	unsigned long action;
	void *data;
};

int calls;

int record(struct notifier_block *nb, unsigned long action, void *data)
{
	struct recorder *r = container_of(nb, struct recorder, nb);

	r->turn = ++calls;
	r->action = action;
	r->data = data;
	return r->reply;
}

void reset(struct recorder *r, int priority, int reply)
{
	r->nb.notifier_call = record;
	r->nb.priority = priority;
	r->reply = reply;
	r->turn = 0;
	r->action = ~0UL;
	r->data = nullptr;
}

/* Two handlers registered lowest priority first: the higher one runs
 * first, and answering "done" passes the restart on to the next. */
void restart_handlers_by_priority(struct ktest_case *tc)
{
	static struct recorder low, high;
	char cmd[] = "bootloader";
	enum reboot_mode saved = reboot_mode;

	reset(&low, 128, NOTIFY_DONE);
	reset(&high, 200, NOTIFY_DONE);
	calls = 0;
	KTEST_ASSERT(tc, register_restart_handler(&low.nb) == 0);
	KTEST_ASSERT(tc, register_restart_handler(&high.nb) == 0);

	reboot_mode = REBOOT_WARM;
	do_kernel_restart(cmd);
	KTEST_EXPECT_EQ(tc, high.turn, 1);
	KTEST_EXPECT_EQ(tc, low.turn, 2);
	KTEST_EXPECT_EQ(tc, high.action, (unsigned long)REBOOT_WARM);
	KTEST_EXPECT_EQ(tc, low.action, (unsigned long)REBOOT_WARM);
	KTEST_EXPECT(tc, high.data == cmd && low.data == cmd);

	/* A handler that answers "stop" ends the walk. */
	reset(&low, 128, NOTIFY_DONE);
	reset(&high, 200, NOTIFY_STOP);
	calls = 0;
	do_kernel_restart(nullptr);
	KTEST_EXPECT_EQ(tc, high.turn, 1);
	KTEST_EXPECT_EQ(tc, low.turn, 0);
	KTEST_EXPECT(tc, high.data == nullptr);

	reboot_mode = saved;
	KTEST_EXPECT_EQ(tc, unregister_restart_handler(&high.nb), 0);
	KTEST_EXPECT_EQ(tc, unregister_restart_handler(&low.nb), 0);
	KTEST_EXPECT_EQ(tc, unregister_restart_handler(&low.nb), -ENOENT);

	/* Nothing registered: nothing called. */
	calls = 0;
	do_kernel_restart(cmd);
	KTEST_EXPECT_EQ(tc, calls, 0);
}

/* The reboot notifier chain is a real chain: a block is on it once
 * registered and gone once removed. */
void reboot_notifier_register_unregister(struct ktest_case *tc)
{
	static struct recorder r;

	reset(&r, 0, NOTIFY_DONE);
	KTEST_EXPECT_EQ(tc, register_reboot_notifier(&r.nb), 0);
	KTEST_EXPECT_EQ(tc, unregister_reboot_notifier(&r.nb), 0);
	KTEST_EXPECT_EQ(tc, unregister_reboot_notifier(&r.nb), -ENOENT);
}

/* What a task saw of itself after moving to the reboot CPU. */
struct moved {
	int reboot_cpu;
	unsigned int cpu;
	unsigned int flags;
	int nr_cpus_allowed;
	unsigned int allowed;
	unsigned int nr_allowed;
	bool percpu_thread;
};

int move_to_reboot_cpu(void *data)
{
	struct moved *m = static_cast<struct moved *>(data);

	reboot_cpu = m->reboot_cpu;
	migrate_to_reboot_cpu();
	m->cpu = raw_smp_processor_id();
	m->flags = current->flags;
	m->nr_cpus_allowed = current->nr_cpus_allowed;
	m->allowed = cpumask_first(current->cpus_ptr);
	m->nr_allowed = cpumask_weight(current->cpus_ptr);
	m->percpu_thread = is_percpu_thread();
	return 0;
}

/* A kernel thread stands in for the task that shuts the machine down, so
 * that the pinning does not outlive the case.  The reboot CPU is used when
 * online; an offline or impossible one gives the first online CPU.  Each
 * call leaves hot-plug disabled once more, until one enable. */
void reboot_cpu_pins_the_caller(struct ktest_case *tc)
{
	const int saved = reboot_cpu;
	const unsigned int first = cpumask_first(cpu_online_mask);
	unsigned int other = first;
	unsigned int cpu;

	for_each_online_cpu(cpu)
		other = cpu;
	const struct {
		const char *what;
		int reboot_cpu;
		unsigned int want;
	} cases[] = {
		{ "the first online CPU", (int)first, first },
		{ "the last online CPU", (int)other, other },
		{ "a CPU that is not online", (int)nr_cpu_ids, first },
		{ "a negative CPU", -1, first },
	};

	for (const auto &c : cases) {
		static struct moved m;
		struct task_struct *t;

		m = {};
		m.reboot_cpu = c.reboot_cpu;
		m.cpu = ~0U;
		t = kthread_create(move_to_reboot_cpu, &m, "ktest_reboot");
		KTEST_ASSERT(tc, !IS_ERR(t));
		get_task_struct(t);
		wake_up_process(t);
		while (!READ_ONCE(t->exit_state))
			yield();
		KTEST_EXPECT_EQ(tc, kthread_stop(t), 0);
		put_task_struct(t);

		if (m.cpu != c.want)
			ktest_note(tc, "%s: ran on %u, wanted %u", c.what, m.cpu, c.want);
		KTEST_EXPECT_EQ(tc, m.cpu, c.want);
		KTEST_EXPECT(tc, m.flags & PF_NO_SETAFFINITY);
		KTEST_EXPECT_EQ(tc, m.nr_cpus_allowed, 1);
		KTEST_EXPECT_EQ(tc, m.allowed, c.want);
		KTEST_EXPECT_EQ(tc, m.nr_allowed, 1U);
		KTEST_EXPECT(tc, m.percpu_thread);

		/* Asking for an online CPU is refused while hot-plug is off,
		 * and answered at once after one enable. */
		KTEST_EXPECT_EQ(tc, cpu_up(first), -EBUSY);
		cpu_hotplug_enable();
		KTEST_EXPECT_EQ(tc, cpu_up(first), 0);
	}
	reboot_cpu = saved;
}

struct ktest_case reboot_cases[] = {
	KTEST_CASE(reboot_cpu_pins_the_caller),
	KTEST_CASE(restart_handlers_by_priority),
	KTEST_CASE(reboot_notifier_register_unregister),
};

} // namespace

KTEST_SUITE(reboot, reboot_cases);
