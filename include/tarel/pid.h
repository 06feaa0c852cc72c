/* Process identifiers.
 *
 * A struct pid stands for one thread, thread group, process group or
 * session.  It carries its number in every PID namespace from the one it
 * was made in up to the root, and lists the tasks that use it in each of
 * the four roles.  Lookups run under RCU: an identifier is visible only
 * once it is whole and is freed a grace period after its numbers went;
 * the task links change under tasklist_lock held for writing. */
#ifndef _TAREL_PID_H
#define _TAREL_PID_H

#include <tarel/atomic.h>
#include <tarel/list.h>
#include <tarel/rculist.h>
#include <tarel/types.h>

enum pid_type {
	PIDTYPE_PID,
	PIDTYPE_TGID,
	PIDTYPE_PGID,
	PIDTYPE_SID,
	PIDTYPE_MAX,
};

struct pid_namespace;
struct task_struct;

/* The number of an identifier in one namespace. */
struct upid {
	int nr;
	struct pid_namespace *ns;
};

struct pid {
	atomic_t count;
	unsigned int level;
	struct hlist_head tasks[PIDTYPE_MAX];
	struct callback_head rcu;
	/* level + 1 entries: entry i is the number at level i. */
	struct upid numbers[1];
};

extern "C" {
extern struct pid init_struct_pid;
extern struct pid_namespace init_pid_ns;

void put_pid(struct pid *pid);
struct task_struct *pid_task(struct pid *pid, enum pid_type type);
struct task_struct *get_pid_task(struct pid *pid, enum pid_type type);
struct pid *get_task_pid(struct task_struct *task, enum pid_type type);

void attach_pid(struct task_struct *task, enum pid_type type);
void detach_pid(struct task_struct *task, enum pid_type type);
void change_pid(struct task_struct *task, enum pid_type type, struct pid *pid);
void transfer_pid(struct task_struct *old, struct task_struct *new_task, enum pid_type type);

struct pid *find_pid_ns(int nr, struct pid_namespace *ns);
struct pid *find_vpid(int nr);
struct pid *find_get_pid(int nr);
struct pid *find_ge_pid(int nr, struct pid_namespace *ns);

struct pid *alloc_pid(struct pid_namespace *ns);
void free_pid(struct pid *pid);
void disable_pid_allocation(struct pid_namespace *ns);

pid_t pid_nr_ns(struct pid *pid, struct pid_namespace *ns);
pid_t pid_vnr(struct pid *pid);
struct pid_namespace *task_active_pid_ns(struct task_struct *tsk);

/* The task with thread identifier nr in ns, or in the caller's
 * namespace; the caller is under RCU. */
struct task_struct *find_task_by_pid_ns(pid_t nr, struct pid_namespace *ns);
struct task_struct *find_task_by_vpid(pid_t nr);
/* The same with a task reference. */
struct task_struct *find_get_task_by_vpid(pid_t nr);

pid_t __task_pid_nr_ns(struct task_struct *task, enum pid_type type,
		       struct pid_namespace *ns);

void pid_idr_init(void);
}

static inline struct pid *get_pid(struct pid *pid)
{
	if (pid)
		atomic_inc(&pid->count);
	return pid;
}

/* The global number: the one in the root namespace. */
static inline pid_t pid_nr(struct pid *pid)
{
	return pid ? pid->numbers[0].nr : 0;
}

/* The namespace the identifier was made in. */
static inline struct pid_namespace *ns_of_pid(struct pid *pid)
{
	return pid ? pid->numbers[pid->level].ns : nullptr;
}

/* Whether any task still uses pid in role type. */
static inline bool pid_has_task(struct pid *pid, enum pid_type type)
{
	return !hlist_empty(&pid->tasks[type]);
}

/* Every task that uses pid in role type, under RCU or tasklist_lock. */
#define do_each_pid_task(pid, type, task)                                        \
	do {                                                                     \
		if ((pid) != nullptr)                                            \
			hlist_for_each_entry_rcu((task), &(pid)->tasks[type],    \
						 pid_links[type]) {

#define while_each_pid_task(pid, type, task)                                     \
	if (type == PIDTYPE_PID)                                                 \
		break;                                                           \
	}                                                                        \
	}                                                                        \
	while (0)

/* Every thread of every group in the session or process group. */
#define do_each_pid_thread(pid, type, task)                                      \
	do_each_pid_task(pid, type, task)                                        \
	{                                                                        \
		struct task_struct *tg___ = task;                                \
		for_each_thread(tg___, task) {
#define while_each_pid_thread(pid, type, task)                                   \
	}                                                                        \
	task = tg___;                                                            \
	}                                                                        \
	while_each_pid_task(pid, type, task)

#endif
