/* Kernel threads: tasks without a user address space that run one kernel
 * function.  Every one is created by kthreadd (process 2) on request, so
 * it starts from a clean context whoever asked; it is stopped or parked
 * only at points it chooses (kthread_should_stop, kthread_should_park). */
#ifndef _TAREL_KTHREAD_H
#define _TAREL_KTHREAD_H

#include <tarel/err.h>
#include <tarel/stdarg.h>
#include <tarel/sched.h>

struct cgroup_subsys_state;

extern "C" {
/* A new thread that runs threadfn(data) once woken (wake_up_process),
 * named by the format (cut to 15 characters); or an error pointer.  May
 * sleep. */
__printf(4, 5) struct task_struct *kthread_create_on_node(int (*threadfn)(void *data), void *data,
							  int node, const char *namefmt, ...);
struct task_struct *__kthread_create_on_node(int (*threadfn)(void *data), void *data, int node,
					     const char *namefmt, va_list args);
/* The same on cpu's node, named with cpu as the only argument and bound
 * to it. */
struct task_struct *kthread_create_on_cpu(int (*threadfn)(void *data), void *data,
					  unsigned int cpu, const char *namefmt);

void kthread_bind(struct task_struct *k, unsigned int cpu);
void kthread_bind_mask(struct task_struct *k, const struct cpumask *mask);
void kthread_set_per_cpu(struct task_struct *k, int cpu);
bool kthread_is_per_cpu(struct task_struct *k);

/* Asks the thread to stop and waits for its exit; its exit code (-EINTR
 * if it never ran its function). */
int kthread_stop(struct task_struct *k);
bool kthread_should_stop(void);
bool kthread_should_park(void);
bool kthread_freezable_should_stop(bool *was_frozen);
/* Asks the thread to park and waits until it is off its processor in
 * TASK_PARKED; 0, -ENOSYS (exiting) or -EBUSY (already asked). */
int kthread_park(struct task_struct *k);
void kthread_unpark(struct task_struct *k);
void kthread_parkme(void);

void *kthread_data(struct task_struct *k);
void *kthread_probe_data(struct task_struct *k);
void free_kthread_struct(struct task_struct *k);
void kthread_associate_blkcg(struct cgroup_subsys_state *css);
struct cgroup_subsys_state *kthread_blkcg(void);
int tsk_fork_get_node(struct task_struct *tsk);

/* The body of kthreadd, process 2. */
int kthreadd(void *unused);
}

#define kthread_create(threadfn, data, namefmt, arg...)                          \
	kthread_create_on_node(threadfn, data, -1, namefmt, ##arg)

/* Creates and wakes the thread. */
#define kthread_run(threadfn, data, namefmt, ...)                                \
	({                                                                       \
		struct task_struct *__k =                                        \
			kthread_create(threadfn, data, namefmt, ##__VA_ARGS__);  \
		if (!IS_ERR(__k))                                                \
			wake_up_process(__k);                                    \
		__k;                                                             \
	})

#endif
