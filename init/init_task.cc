/* The boot task: process 0 of the boot processor, which runs start-up and
 * later becomes its idle task. */
#include <tarel/sched.h>

extern "C" {
/* The boot stack: startup_64 runs on its top from the first instruction. */
union thread_union init_thread_union __section(".data..init_task") __aligned(THREAD_SIZE);

struct task_struct init_task = {
	.state = TASK_RUNNING,
	.stack = &init_thread_union,
	.usage = ATOMIC_INIT(2),
	.on_cpu = 1,
	.prio = DEFAULT_PRIO,
	.static_prio = DEFAULT_PRIO,
	.normal_prio = DEFAULT_PRIO,
	.migration_disabled = 0,
	.pid = 0,
	.comm = "swapper/0",
	.pending = { .list = { &init_task.pending.list, &init_task.pending.list } },
	.pi_lock = __RAW_SPIN_LOCK_INITIALIZER(init_task.pi_lock),
	.pi_waiters = RB_ROOT_CACHED,
};
}
