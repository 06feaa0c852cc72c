/* Timer wheel hot paths: arming and deleting a timer, and re-arming a
 * pending one into another slot. */
#include <tarel/jiffies.h>
#include <tarel/kbench.h>
#include <tarel/timer.h>

static struct timer_list bench_timer;

static void bench_timer_fn(struct timer_list *t)
{
}

static int init_bench_timer(struct kbench *b)
{
	timer_setup(&bench_timer, bench_timer_fn, 0);
	return 0;
}

/* Ten seconds ahead: never due while measured. */
static void add_del(struct kbench *b)
{
	bench_timer.expires = jiffies + 10 * HZ;
	add_timer(&bench_timer);
	del_timer(&bench_timer);
}
KBENCH(timer_add_del, .op = add_del, .iters = 10000, .setup = init_bench_timer);

/* Alternating between two expiries in different slots: each call moves
 * the pending timer. */
static void mod_pending(struct kbench *b)
{
	b->arg ^= 1;
	mod_timer(&bench_timer, jiffies + 10 * HZ + b->arg * HZ);
}

static int arm_bench_timer(struct kbench *b)
{
	init_bench_timer(b);
	mod_timer(&bench_timer, jiffies + 10 * HZ);
	return 0;
}

static void disarm_bench_timer(struct kbench *b)
{
	del_timer_sync(&bench_timer);
}
KBENCH(mod_timer, .op = mod_pending, .iters = 10000, .setup = arm_bench_timer, .teardown = disarm_bench_timer);
