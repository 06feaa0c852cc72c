/* Credentials: the identities and capabilities a task acts with.
 *
 * Temporary: only the fields that landed code reads, and every task runs
 * with the initial credentials (root, every capability) until processes
 * bring per-task credentials; the process code replaces this header. */
#ifndef _TAREL_CRED_H
#define _TAREL_CRED_H

#include <tarel/capability.h>
#include <tarel/types.h>

typedef struct {
	uid_t val;
} kuid_t;

typedef struct {
	gid_t val;
} kgid_t;

static inline bool uid_eq(kuid_t left, kuid_t right)
{
	return left.val == right.val;
}

static inline bool gid_eq(kgid_t left, kgid_t right)
{
	return left.val == right.val;
}

struct cred {
	kuid_t uid, suid, euid, fsuid;
	kgid_t gid, sgid, egid, fsgid;
	kernel_cap_t cap_effective;
};

extern "C" {
extern struct cred init_cred;
}

/* Temporary: the current task's credentials are the initial ones. */
static inline const struct cred *current_cred(void)
{
	return &init_cred;
}

struct task_struct;

extern "C" {
/* Whether the caller's effective user ID is p's effective or real one. */
bool check_same_owner(struct task_struct *p);
}

#endif
