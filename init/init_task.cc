/* The boot task: process 0 of the boot processor, which runs start-up and
 * later becomes its idle task. */
#include <linux/sched.h>

extern "C" {
struct task_struct init_task = {
	.migration_disabled = 0,
	.pid = 0,
	.comm = "swapper/0",
};
}
