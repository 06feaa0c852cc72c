/* Namespaces as files: each kind of namespace gives the namespace file
 * system its operations, and the initial namespaces have fixed inode
 * numbers. */
#ifndef _TAREL_PROC_NS_H
#define _TAREL_PROC_NS_H

#include <tarel/ns_common.h>

struct nsproxy;
struct task_struct;
struct user_namespace;

struct proc_ns_operations {
	const char *name;
	/* The name shown for the namespace's link, when not name. */
	const char *real_ns_name;
	/* The clone flag that makes a namespace of this kind. */
	int type;
	struct ns_common *(*get)(struct task_struct *task);
	void (*put)(struct ns_common *ns);
	int (*install)(struct nsproxy *nsproxy, struct ns_common *ns);
	struct user_namespace *(*owner)(struct ns_common *ns);
	struct ns_common *(*get_parent)(struct ns_common *ns);
};

/* The inode numbers of the initial namespaces. */
enum {
	PROC_ROOT_INO = 1,
	PROC_IPC_INIT_INO = 0xEFFFFFFFU,
	PROC_UTS_INIT_INO = 0xEFFFFFFEU,
	PROC_USER_INIT_INO = 0xEFFFFFFDU,
	PROC_PID_INIT_INO = 0xEFFFFFFCU,
	PROC_CGROUP_INIT_INO = 0xEFFFFFFBU,
};

extern "C" {
/* A fresh inode number of the proc file system for a namespace: 0 or a
 * negative error. */
int proc_alloc_inum(unsigned int *inum);
void proc_free_inum(unsigned int inum);
}

#endif
