/* The boot task: process 0 of the boot processor, which runs start-up and
 * later becomes its idle task. */
#include <tarel/sched.h>

extern "C" {
/* The boot stack: startup_64 runs on its top from the first instruction. */
union thread_union init_thread_union __section(".data..init_task") __aligned(THREAD_SIZE);

struct task_struct init_task = {
	.stack = &init_thread_union,
	.migration_disabled = 0,
	.pid = 0,
	.comm = "swapper/0",
};
}
