/* Per-processor kernel threads that follow processors through hot-plug.
 *
 * Each thread runs its descriptor's setup once, then thread_fn whenever
 * thread_should_run says there is work, and sleeps otherwise.  The test
 * runs with the task state already set to sleep, so a wake-up between the
 * test and schedule() is not lost. */

#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/kthread.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/smpboot.h>

struct smpboot_thread_data {
	unsigned int cpu;
	struct smp_hotplug_thread *ht;
};

static int smpboot_thread_fn(void *data)
{
	struct smpboot_thread_data *td = (struct smpboot_thread_data *)data;
	struct smp_hotplug_thread *ht = td->ht;

	if (ht->setup)
		ht->setup(td->cpu);
	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		preempt_disable();
		if (kthread_should_stop()) {
			__set_current_state(TASK_RUNNING);
			preempt_enable();
			if (ht->cleanup)
				ht->cleanup(td->cpu, cpu_online(td->cpu));
			kfree(td);
			return 0;
		}
		if (!ht->thread_should_run(td->cpu)) {
			preempt_enable_no_resched();
			schedule();
		} else {
			__set_current_state(TASK_RUNNING);
			preempt_enable();
			ht->thread_fn(td->cpu);
		}
	}
}

/* Temporary: until per-CPU hot-plug threads land (cross-CPU calls and
 * hot-plug issue) each registered thread is started at once, bound to
 * each processor online now, and never parked; processors that come up
 * later get none.  May sleep; 0 or a negative error (the threads already
 * started keep running). */
extern "C" int smpboot_register_percpu_thread(struct smp_hotplug_thread *ht)
{
	unsigned int cpu;

	for_each_online_cpu(cpu) {
		struct smpboot_thread_data *td =
			(struct smpboot_thread_data *)kzalloc(sizeof(*td), GFP_KERNEL);
		if (!td)
			return -ENOMEM;
		td->cpu = cpu;
		td->ht = ht;
		struct task_struct *tsk =
			kthread_create_on_cpu(smpboot_thread_fn, td, cpu, ht->thread_comm);
		if (IS_ERR(tsk)) {
			kfree(td);
			return (int)PTR_ERR(tsk);
		}
		*per_cpu_ptr(ht->store, cpu) = tsk;
		wake_up_process(tsk);
	}
	return 0;
}
