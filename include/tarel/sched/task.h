/* A task's lifetime: references, creation of kernel threads, the global
 * task list. */
#ifndef _TAREL_SCHED_TASK_H
#define _TAREL_SCHED_TASK_H

#include <tarel/sched.h>

/* Clone flags used by kernel-thread creation. */
#define CSIGNAL 0x000000ff
#define CLONE_VM 0x00000100
#define CLONE_FS 0x00000200
#define CLONE_FILES 0x00000400
#define CLONE_SIGHAND 0x00000800
#define CLONE_UNTRACED 0x00800000
#define SIGCHLD 17

extern "C" {
/* The thread limit: one eighth of memory in task stacks. */
extern int max_threads;
extern int nr_threads;
/* Temporary: guards the task list (init_task.tasks) and the PID counter
 * until the process code brings tasklist_lock. */
extern raw_spinlock_t task_list_lock;
extern unsigned long total_forks;

void fork_init(void);
void proc_caches_init(void);

void __put_task_struct(struct task_struct *tsk);
void free_task(struct task_struct *tsk);
void __put_task_struct_cb(struct callback_head *rhp);
int free_vm_stack_cache(unsigned int cpu);
void account_kernel_stack(struct task_struct *tsk, int account);

/* Bytes of a task record: the architecture may cut the end. */
extern unsigned int arch_task_struct_size;
int arch_dup_task_struct(struct task_struct *dst, struct task_struct *src);
int copy_thread_tls(unsigned long clone_flags, unsigned long sp, unsigned long arg,
		    struct task_struct *p, unsigned long tls);
void release_thread(struct task_struct *dead_task);
void exit_thread(struct task_struct *tsk);

/* Starts fn(arg) in a new kernel thread; its PID or a negative errno. */
pid_t kernel_thread(int (*fn)(void *), void *arg, unsigned long flags);
/* The task of a PID in the initial namespace, or NULL (under RCU). */
struct task_struct *find_task_by_pid_ns(pid_t nr, void *ns);
struct task_struct *find_task_by_vpid(pid_t nr);
/* Ends the current task with the given code; never returns. */
void __noreturn do_exit(long code);
}

/* One eighth of memory divided into 16 KiB stacks, clamped to
 * [20, 0x3FFFFFFF]; a product that could not be held in 64 bits gives the
 * upper limit. */
static constexpr int fork_max_threads(u64 nr_pages)
{
	constexpr u64 max = 0x3FFFFFFF;
	u64 threads;
	int bits = 0;

	for (u64 n = nr_pages; n; n >>= 1)
		bits++;
	/* The page size, 4096, has a bit length of 13. */
	if (bits + 13 > 64)
		threads = max;
	else
		threads = nr_pages * 4096 / (8 * THREAD_SIZE);
	if (threads > max)
		threads = max;
	if (threads < 20)
		threads = 20;
	return (int)threads;
}

#endif
