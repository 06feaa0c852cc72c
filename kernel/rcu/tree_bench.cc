/* RCU hot paths: a read-side section, and queueing a callback (the
 * callbacks run later, in the rcuc thread, outside the measurement). */
#include <tarel/errno.h>
#include <tarel/kbench.h>
#include <tarel/rcupdate.h>
#include <tarel/vmalloc.h>

static void read_pair(struct kbench *b)
{
	rcu_read_lock();
	rcu_read_unlock();
}
KBENCH(rcu_read_lock_unlock, .op = read_pair, .iters = 10000);

struct call_rcu_bench {
	struct rcu_head *heads;
	unsigned long n, next;
};

static struct call_rcu_bench crb;

static void noop_cb(struct rcu_head *head)
{
}

/* Room for every operation, warm-up included: a head is queued once. */
static int call_rcu_setup(struct kbench *b)
{
	crb.n = 2 * (b->iters ? b->iters : KBENCH_DEFAULT_ITERS) + 1024;
	crb.next = 0;
	crb.heads = (struct rcu_head *)vmalloc(crb.n * sizeof(*crb.heads));
	return crb.heads ? 0 : -ENOMEM;
}

static void call_rcu_op(struct kbench *b)
{
	if (crb.next < crb.n)
		call_rcu(&crb.heads[crb.next++], noop_cb);
}

static void call_rcu_teardown(struct kbench *b)
{
	rcu_barrier();
	vfree(crb.heads);
	crb.heads = NULL;
}
KBENCH(call_rcu_queue, .op = call_rcu_op, .iters = 10000, .setup = call_rcu_setup,
       .teardown = call_rcu_teardown);
