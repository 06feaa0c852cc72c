/* The namespaces a task reaches through one shared record (all but its
 * user namespace, which lives in its credentials).  A record is never
 * changed once installed except for its count; a task's pointer changes
 * under its task lock and is NULL after exit. */
#ifndef _TAREL_NSPROXY_H
#define _TAREL_NSPROXY_H

#include <tarel/atomic.h>
#include <tarel/sched.h>

struct cgroup_namespace;
struct fs_struct;
struct ipc_namespace;
struct mnt_namespace;
struct net;
struct pid_namespace;
struct user_namespace;
struct uts_namespace;

struct nsproxy {
	atomic_t count;
	struct uts_namespace *uts_ns;
	struct ipc_namespace *ipc_ns;
	struct mnt_namespace *mnt_ns;
	struct pid_namespace *pid_ns_for_children;
	struct net *net_ns;
	struct cgroup_namespace *cgroup_ns;
};

/* The clone flags that ask for new namespaces. */
#define CLONE_NEWNS 0x00020000
#define CLONE_NEWCGROUP 0x02000000
#define CLONE_NEWUTS 0x04000000
#define CLONE_NEWIPC 0x08000000
#define CLONE_NEWUSER 0x10000000
#define CLONE_NEWPID 0x20000000
#define CLONE_NEWNET 0x40000000
#define CLONE_NEWNS_MASK                                                         \
	(CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWPID | CLONE_NEWNET |  \
	 CLONE_NEWCGROUP)

extern "C" {
extern struct nsproxy init_nsproxy;

struct nsproxy *create_new_namespaces(unsigned long flags, struct task_struct *tsk,
				      struct user_namespace *user_ns, struct fs_struct *new_fs);
int copy_namespaces(unsigned long flags, struct task_struct *tsk);
int unshare_nsproxy_namespaces(unsigned long unshare_flags, struct nsproxy **new_nsp,
			       struct cred *new_cred, struct fs_struct *new_fs);
void switch_task_namespaces(struct task_struct *tsk, struct nsproxy *new_nsp);
void exit_task_namespaces(struct task_struct *tsk);
void free_nsproxy(struct nsproxy *ns);
void nsproxy_cache_init(void);
}

static inline void get_nsproxy(struct nsproxy *ns)
{
	atomic_inc(&ns->count);
}

static inline void put_nsproxy(struct nsproxy *ns)
{
	if (atomic_dec_and_test(&ns->count))
		free_nsproxy(ns);
}

#endif
