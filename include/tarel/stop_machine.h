/* Running a function while every other processor is held in a busy loop
 * with interrupts off. */
#ifndef _TAREL_STOP_MACHINE_H
#define _TAREL_STOP_MACHINE_H

#include <tarel/types.h>

struct cpumask;
typedef int (*cpu_stop_fn_t)(void *arg);

extern "C" {
/* Runs fn(data) on one of cpus (any processor when NULL) while the others
 * spin with interrupts off; returns fn's result.  Sleeps. */
int stop_machine(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus);
/* Runs fn(arg) on cpu's stopper, above every other task there, and
 * sleeps until it returns: fn's result, or -ENOENT when that stopper is
 * disabled (fn did not run). */
int stop_one_cpu(unsigned int cpu, cpu_stop_fn_t fn, void *arg);
}

#endif
