/* Per-CPU kernel threads that follow their processor through hot-plug:
 * created before the processor starts, parked while it is down, resumed
 * when it returns, and destroyed only when the record is unregistered. */
#ifndef _TAREL_SMPBOOT_H
#define _TAREL_SMPBOOT_H

#include <tarel/list.h>
#include <tarel/percpu-defs.h>
#include <tarel/types.h>

struct task_struct;

/* Described once by the subsystem that owns the threads.  The callbacks
 * run in the thread on its own processor. */
struct smp_hotplug_thread {
	struct task_struct *__percpu *store;
	struct list_head list;
	/* Non-zero when thread_fn has work. */
	int (*thread_should_run)(unsigned int cpu);
	/* Runs with preemption on, in TASK_RUNNING. */
	void (*thread_fn)(unsigned int cpu);
	/* Once after creation, with the new thread parked off the run queue
	 * (called by the creator, not in the thread). */
	void (*create)(unsigned int cpu);
	/* The first time the thread runs. */
	void (*setup)(unsigned int cpu);
	/* When the thread is stopped after having run; online: whether its
	 * processor is. */
	void (*cleanup)(unsigned int cpu, bool online);
	void (*park)(unsigned int cpu);
	void (*unpark)(unsigned int cpu);
	/* The thread parks and unparks itself: hot-plug leaves it alone. */
	bool selfparking;
	/* The name, taking the processor number ("ksoftirqd/%u"). */
	const char *thread_comm;
};

extern "C" {
/* Creates the threads of every online processor (and, unless
 * self-parking, starts them); 0, or -ENOMEM or the creation error with
 * every thread made so far destroyed.  Sleeps. */
[[nodiscard]] int smpboot_register_percpu_thread(struct smp_hotplug_thread *plug_thread);
/* Stops and frees every thread of the record.  Sleeps. */
void smpboot_unregister_percpu_thread(struct smp_hotplug_thread *plug_thread);

/* Hot-plug steps: create before the processor starts, unpark once it is
 * online, park as it goes down. */
int smpboot_create_threads(unsigned int cpu);
int smpboot_unpark_threads(unsigned int cpu);
int smpboot_park_threads(unsigned int cpu);

/* Start-up: idle tasks for the other possible processors. */
void idle_threads_init(void);
/* The boot task is the boot processor's idle task. */
void idle_thread_set_boot_cpu(void);
/* cpu's idle task made ready to start it, or ERR_PTR(-ENOMEM). */
struct task_struct *idle_thread_get(unsigned int cpu);
}

#endif
