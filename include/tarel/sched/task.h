/* A task's lifetime: references, creation of kernel threads, the global
 * task list. */
#ifndef _TAREL_SCHED_TASK_H
#define _TAREL_SCHED_TASK_H

#include <tarel/rwlock.h>
#include <tarel/sched.h>
#include <tarel/sysctl.h>

/* Clone flags: the low byte is the child's exit signal. */
#define CSIGNAL 0x000000ff
#define CLONE_VM 0x00000100
#define CLONE_FS 0x00000200
#define CLONE_FILES 0x00000400
#define CLONE_SIGHAND 0x00000800
#define CLONE_PTRACE 0x00002000
#define CLONE_VFORK 0x00004000
#define CLONE_PARENT 0x00008000
#define CLONE_THREAD 0x00010000
#define CLONE_SYSVSEM 0x00040000
#define CLONE_SETTLS 0x00080000
#define CLONE_PARENT_SETTID 0x00100000
#define CLONE_CHILD_CLEARTID 0x00200000
#define CLONE_DETACHED 0x00400000
#define CLONE_UNTRACED 0x00800000
#define CLONE_CHILD_SETTID 0x01000000
#define CLONE_IO 0x80000000
#define SIGCHLD 17

struct sighand_struct;
struct signal_struct;

extern "C" {
/* The thread limit: one eighth of memory in task stacks. */
extern int max_threads;
extern int nr_threads;
extern unsigned long total_forks;
/* Guards the parent, child, sibling and thread links of every task, the
 * task list, attaching and detaching identifiers, and nr_threads.  A
 * sleeping lock in this configuration. */
extern rwlock_t tasklist_lock;
extern struct kmem_cache *sighand_cachep;
extern struct kmem_cache *signal_cachep;
extern struct kmem_cache *mm_cachep;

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
/* The number of thread groups in existence. */
int nr_processes(void);
/* Visits every descendant of top's thread group under tasklist_lock
 * (read): the visitor returns 0 to go on with the next sibling, a positive
 * value to descend into the child's group, a negative one to stop. */
void walk_process_tree(struct task_struct *top,
		       int (*visitor)(struct task_struct *child, void *data), void *data);
/* The handler of "threads-max". */
int sysctl_max_threads(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		       loff_t *ppos);
/* Drops a reference on a handler table; the last frees it. */
void __cleanup_sighand(struct sighand_struct *sighand);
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
