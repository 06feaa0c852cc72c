/* Per-processor kernel threads that follow processors through hot-plug. */
#ifndef _TAREL_SMPBOOT_H
#define _TAREL_SMPBOOT_H

#include <tarel/list.h>
#include <tarel/percpu-defs.h>

struct task_struct;

/* A per-processor thread: store receives each processor's task;
 * thread_fn runs in the thread whenever thread_should_run returns
 * non-zero; setup runs in the thread before the first test, cleanup when
 * it stops for good. */
struct smp_hotplug_thread {
	struct task_struct *__percpu *store;
	struct list_head list;
	int (*thread_should_run)(unsigned int cpu);
	void (*thread_fn)(unsigned int cpu);
	void (*create)(unsigned int cpu);
	void (*setup)(unsigned int cpu);
	void (*cleanup)(unsigned int cpu, bool online);
	void (*park)(unsigned int cpu);
	void (*unpark)(unsigned int cpu);
	bool selfparking;
	const char *thread_comm;
};

extern "C" {
[[nodiscard]] int smpboot_register_percpu_thread(struct smp_hotplug_thread *plug_thread);
}

#endif
