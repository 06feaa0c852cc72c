/* Processor numbers and cross-CPU function calls.
 *
 * A cross-CPU call runs a short function on another processor in its
 * interrupt handler, with interrupts off there: the function must not
 * sleep, not even on a spinlock_t, which sleeps in this configuration. */
#ifndef _TAREL_SMP_H
#define _TAREL_SMP_H

#include <asm/smp.h>
#include <tarel/threads.h>
#include <tarel/types.h>

/* The checked form that reports preemptible callers comes with the
 * processor and context functions; both read the same number. */
#define smp_processor_id() raw_smp_processor_id()
#define get_cpu() ({ preempt_disable(); smp_processor_id(); })
#define put_cpu() preempt_enable()

struct cpumask;

/* A function run on another processor through a cross-CPU call, with
 * interrupts off there. */
typedef void (*smp_call_func_t)(void *info);
typedef bool (*smp_cond_func_t)(int cpu, void *info);

/* One call record.  CSD_FLAG_LOCK: in use, owned by the target until it
 * clears the bit; CSD_FLAG_SYNCHRONOUS: the sender waits, so the bit is
 * cleared only after the function ran. */
struct __call_single_data {
	struct llist_node llist;
	smp_call_func_t func;
	void *info;
	unsigned int flags;
} __aligned(32);
typedef struct __call_single_data call_single_data_t;

static_assert(sizeof(call_single_data_t) == 32, "a call record fills 32 bytes");

enum {
	CSD_FLAG_LOCK = 0x01,
	CSD_FLAG_SYNCHRONOUS = 0x02,
};

extern "C" {
/* The boot limit on processors brought up ("maxcpus=", "nosmp"). */
extern unsigned int setup_max_cpus;

/* Runs func(info) on cpu (here at once when cpu is this processor);
 * with wait, returns once it ran.  0, or -ENXIO for a processor out of
 * range or offline. */
int smp_call_function_single(int cpu, smp_call_func_t func, void *info, int wait);
/* Queues the caller's record (func and info set) to cpu without waiting;
 * the record must stay until its function ran.  0 or -ENXIO. */
int smp_call_function_single_async(int cpu, call_single_data_t *csd);
/* Runs func(info) on every online processor of the mask except this one;
 * with wait, returns once all of them finished.  Preemption off. */
void smp_call_function_many(const struct cpumask *mask, smp_call_func_t func, void *info,
			    bool wait);
/* The same over all other online processors; returns 0. */
int smp_call_function(smp_call_func_t func, void *info, int wait);
/* On one processor of the mask: this one, else one of this memory node,
 * else any online one.  0 or -ENXIO. */
int smp_call_function_any(const struct cpumask *mask, smp_call_func_t func, void *info, int wait);
/* Runs func(par) in a worker on cpu and waits for it (phys: also pins a
 * virtual processor to that physical one).  func's result, or -ENXIO.
 * Sleeps. */
int smp_call_on_cpu(unsigned int cpu, int (*func)(void *), void *par, bool phys);
/* On every online processor, this one included (interrupts off here
 * too); returns 0. */
int on_each_cpu(smp_call_func_t func, void *info, int wait);
/* On the processors of the mask, this one included when it is there. */
void on_each_cpu_mask(const struct cpumask *mask, smp_call_func_t func, void *info, bool wait);
/* On the online processors for which cond_func(cpu, info) is true. */
void on_each_cpu_cond(smp_cond_func_t cond_func, smp_call_func_t func, void *info, bool wait,
		      gfp_t gfp_flags);
/* Returns once every other online processor took an interrupt. */
void kick_all_cpus_sync(void);
/* Wakes every other online processor that idles. */
void wake_up_all_idle_cpus(void);

/* Runs this processor's queued calls (interrupt context, interrupts
 * off); warn_cpu_offline reports calls that reached an offline one. */
void flush_smp_call_function_queue(bool warn_cpu_offline);
/* The body of the call-function interrupts. */
void generic_smp_call_function_single_interrupt(void);
void generic_smp_call_function_interrupt(void);

/* Hot-plug steps of the per-processor call data. */
int smpcfd_prepare_cpu(unsigned int cpu);
int smpcfd_dead_cpu(unsigned int cpu);
int smpcfd_dying_cpu(unsigned int cpu);
}

#endif
