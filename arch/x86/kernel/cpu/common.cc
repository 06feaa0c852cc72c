/* Per-CPU state of every x86 processor that the entry code and the
 * scheduler keep. */
#include <linux/percpu-defs.h>
#include <linux/sched.h>

extern "C" {
/* The boot processor runs the boot task from the first instruction. */
DEFINE_PER_CPU(struct task_struct *, current_task) = &init_task;
DEFINE_PER_CPU(int, __preempt_count);
}
