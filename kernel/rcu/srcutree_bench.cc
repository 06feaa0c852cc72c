/* Sleepable RCU: a read-side section, and an uncontended synchronous
 * wait on a domain nobody else uses. */
#include <tarel/errno.h>
#include <tarel/kbench.h>
#include <tarel/srcu.h>

static struct srcu_struct bench_srcu;

static int srcu_bench_setup(struct kbench *b)
{
	return init_srcu_struct(&bench_srcu);
}

static void srcu_bench_teardown(struct kbench *b)
{
	srcu_barrier(&bench_srcu);
	cleanup_srcu_struct(&bench_srcu);
}

static void srcu_read_pair(struct kbench *b)
{
	srcu_read_unlock(&bench_srcu, srcu_read_lock(&bench_srcu));
}
KBENCH(srcu_read_lock_unlock, .op = srcu_read_pair, .iters = 10000, .setup = srcu_bench_setup,
       .teardown = srcu_bench_teardown);

static void srcu_sync(struct kbench *b)
{
	synchronize_srcu(&bench_srcu);
}
KBENCH(synchronize_srcu_uncontended, .op = srcu_sync, .iters = 20, .setup = srcu_bench_setup,
       .teardown = srcu_bench_teardown);
