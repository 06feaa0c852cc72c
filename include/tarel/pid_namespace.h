/* PID namespaces: a number space of its own, nested below its parent up
 * to 32 levels, with its own init (the child reaper) and a count of live
 * identifiers that drives its tear-down. */
#ifndef _TAREL_PID_NAMESPACE_H
#define _TAREL_PID_NAMESPACE_H

#include <tarel/idr.h>
#include <tarel/kref.h>
#include <tarel/ns_common.h>
#include <tarel/pid.h>
#include <tarel/uidgid.h>
#include <tarel/workqueue.h>

#define MAX_PID_NS_LEVEL 32

/* pid_allocated while identifiers may still be added. */
#define PIDNS_ADDING (1U << 31)

struct dentry;
struct fs_pin;
struct kmem_cache;
struct ucounts;
struct user_namespace;
struct vfsmount;

struct pid_namespace {
	struct kref kref;
	/* Number -> pid; an entry may be present and NULL while its pid is
	 * being built.  Guarded by pidmap_lock. */
	struct idr idr;
	struct callback_head rcu;
	unsigned int pid_allocated;
	struct task_struct *child_reaper;
	struct kmem_cache *pid_cachep;
	unsigned int level;
	struct pid_namespace *parent;
	struct vfsmount *proc_mnt;
	struct dentry *proc_self;
	struct dentry *proc_thread_self;
	struct fs_pin *bacct;
	struct user_namespace *user_ns;
	struct ucounts *ucounts;
	struct work_struct proc_work;
	kgid_t pid_gid;
	int hide_pid;
	/* The exit code of init after a reboot inside the namespace. */
	int reboot;
	struct ns_common ns;
};

/* Numbers below this are reserved once a namespace's numbers wrapped. */
#define RESERVED_PIDS 300
#define PID_MAX_DEFAULT 0x8000
#define PID_MAX_LIMIT (4 * 1024 * 1024)
#define PIDS_PER_CPU_DEFAULT 1024
#define PIDS_PER_CPU_MIN 8

extern "C" {
extern struct pid_namespace init_pid_ns;
extern int pid_max;
extern int pid_max_min;
extern int pid_max_max;

void put_pid_ns(struct pid_namespace *ns);
struct pid_namespace *copy_pid_ns(unsigned long flags, struct user_namespace *user_ns,
				  struct pid_namespace *old_ns);
}

static inline struct pid_namespace *get_pid_ns(struct pid_namespace *ns)
{
	if (ns != &init_pid_ns)
		kref_get(&ns->kref);
	return ns;
}

#endif
