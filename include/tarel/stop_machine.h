/* The stoppers: one thread per processor ("migration/%u") of the highest
 * scheduling class, with a queue of works that preempt everything on
 * that processor and run to completion with preemption off.  On top of
 * them, stop-machine runs a function while every online processor spins
 * with interrupts off. */
#ifndef _TAREL_STOP_MACHINE_H
#define _TAREL_STOP_MACHINE_H

#include <tarel/list.h>
#include <tarel/types.h>

struct cpumask;
typedef int (*cpu_stop_fn_t)(void *arg);

struct cpu_stop_done;

struct cpu_stop_work {
	struct list_head list;
	cpu_stop_fn_t fn;
	void *arg;
	struct cpu_stop_done *done;
	/* Refused: the stopper was off. */
	bool disabled;
};

extern "C" {
/* fn(arg) on cpu's stopper, waiting for it: fn's result, or -ENOENT
 * (the stopper is off; fn did not run).  Sleeps. */
int stop_one_cpu(unsigned int cpu, cpu_stop_fn_t fn, void *arg);
/* Queues fn(arg) through the caller's work_buf, which must live until
 * fn ran; false when the stopper is off. */
bool stop_one_cpu_nowait(unsigned int cpu, cpu_stop_fn_t fn, void *arg,
			 struct cpu_stop_work *work_buf);
/* fn(arg) on cpu1 while cpu2 spins with interrupts off: fn's result or
 * -ENOENT.  Sleeps. */
int stop_two_cpus(unsigned int cpu1, unsigned int cpu2, cpu_stop_fn_t fn, void *arg);
/* fn(arg) on every processor of the mask: 0, a non-zero result of fn, or
 * -ENOENT when no stopper took it.  Sleeps. */
int stop_cpus(const struct cpumask *cpumask, cpu_stop_fn_t fn, void *arg);
/* The same, or -EAGAIN at once while another such stop runs. */
int try_stop_cpus(const struct cpumask *cpumask, cpu_stop_fn_t fn, void *arg);

/* fn(data) on the processors of cpus (NULL: the first online one) while
 * every online processor spins with interrupts off; fn's result.
 * Sleeps. */
int stop_machine(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus);
/* The same with cpus_read_lock held. */
int stop_machine_cpuslocked(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus);
/* From a processor being brought up, not yet active; never sleeps. */
int stop_machine_from_inactive_cpu(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus);

/* Hot-plug: the stopper refuses work and its thread parks / it takes
 * work again and its thread runs. */
void stop_machine_park(int cpu);
void stop_machine_unpark(int cpu);
}

#endif
