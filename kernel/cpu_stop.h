/* The stop-machine rendezvous, shared by the stoppers and their tests. */
#ifndef _KERNEL_CPU_STOP_H
#define _KERNEL_CPU_STOP_H

#include <tarel/atomic.h>
#include <tarel/percpu.h>
#include <tarel/stop_machine.h>

enum multi_stop_state {
	MULTI_STOP_NONE,
	MULTI_STOP_PREPARE,
	MULTI_STOP_DISABLE_IRQ,
	MULTI_STOP_RUN,
	MULTI_STOP_EXIT,
};

/* One request: every participant runs multi_cpu_stop on it, starting
 * from MULTI_STOP_PREPARE with thread_ack == num_threads. */
struct multi_stop_data {
	cpu_stop_fn_t fn;
	void *data;
	unsigned int num_threads;
	/* The processors that call fn; NULL: the first online one. */
	const struct cpumask *active_cpus;
	enum multi_stop_state state;
	/* Participants still to acknowledge the current state. */
	atomic_t thread_ack;
};

/* What each processor last did in a rendezvous, published from its loop
 * so that the function run on another processor can see the others
 * spinning: the state it acknowledged, whether its interrupts were off
 * then, and the turns of its loop so far. */
struct multi_stop_seen {
	enum multi_stop_state state;
	bool irqs_off;
	unsigned long spins;
};

DECLARE_PER_CPU(struct multi_stop_seen, multi_stop_seen);

extern "C" {
/* A participant's part: fn's result on an active processor, else 0. */
int multi_cpu_stop(void *data);
}

#endif
