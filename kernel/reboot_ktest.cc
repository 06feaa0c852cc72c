/* The reboot notifier chain and the machine restart handlers, in the
 * image. */
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/notifier.h>
#include <tarel/reboot.h>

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

struct ktest_case reboot_cases[] = {
	KTEST_CASE(restart_handlers_by_priority),
	KTEST_CASE(reboot_notifier_register_unregister),
};

} // namespace

KTEST_SUITE(reboot, reboot_cases);
