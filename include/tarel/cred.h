/* Credentials: the identity a task acts with and is acted on as.
 *
 * A record is never changed once published.  A task that wants new
 * credentials copies its own (prepare_creds), edits the copy and installs
 * it (commit_creds) or drops it (abort_creds); only the task itself
 * replaces its pointers.  real_cred is what others see when they act on
 * the task, cred what it acts with; they differ only during an
 * override_creds.  Other tasks read them under RCU and take a reference
 * with get_task_cred before leaving the read section. */
#ifndef _TAREL_CRED_H
#define _TAREL_CRED_H

#include <tarel/atomic.h>
#include <tarel/capability.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/uidgid.h>

struct inode;
struct key;
struct user_namespace;
struct user_struct;

/* At most this many supplementary groups. */
#define NGROUPS_MAX 65536

/* Supplementary groups, sorted ascending once installed. */
struct group_info {
	atomic_t usage;
	int ngroups;
	kgid_t gid[];
};

struct cred {
	atomic_t usage;
	kuid_t uid;
	kgid_t gid;
	kuid_t suid;
	kgid_t sgid;
	kuid_t euid;
	kgid_t egid;
	kuid_t fsuid;
	kgid_t fsgid;
	unsigned int securebits;
	kernel_cap_t cap_inheritable;
	kernel_cap_t cap_permitted;
	kernel_cap_t cap_effective;
	kernel_cap_t cap_bset;
	kernel_cap_t cap_ambient;
	/* Default key ring for keys requested implicitly. */
	unsigned char jit_keyring;
	struct key *session_keyring;
	struct key *process_keyring;
	struct key *thread_keyring;
	struct key *request_key_auth;
	void *security;
	struct user_struct *user;
	struct user_namespace *user_ns;
	struct group_info *group_info;
	union {
		/* Non-zero while the record was never visible to RCU
		 * readers: its last put frees it at once. */
		int non_rcu;
		struct callback_head rcu;
	};
};

/* jit_keyring values. */
#define KEY_REQKEY_DEFL_NO_CHANGE (-1)
#define KEY_REQKEY_DEFL_DEFAULT 0
#define KEY_REQKEY_DEFL_THREAD_KEYRING 1

extern "C" {
extern struct cred init_cred;
extern struct group_info init_groups;

void __put_cred(struct cred *cred);
void exit_creds(struct task_struct *tsk);
int copy_creds(struct task_struct *p, unsigned long clone_flags);
const struct cred *get_task_cred(struct task_struct *task);
struct cred *cred_alloc_blank(void);
struct cred *prepare_creds(void);
struct cred *prepare_exec_creds(void);
int commit_creds(struct cred *new_cred);
void abort_creds(struct cred *new_cred);
const struct cred *override_creds(const struct cred *new_cred);
void revert_creds(const struct cred *old);
struct cred *prepare_kernel_cred(struct task_struct *daemon);
int set_security_override(struct cred *new_cred, u32 secid);
int set_security_override_from_ctx(struct cred *new_cred, const char *secctx);
/* Whether the capabilities of new are no more than those of old. */
bool cred_cap_issubset(const struct cred *old, const struct cred *new_cred);
void cred_init(void);

struct group_info *groups_alloc(int gidsetsize);
void groups_free(struct group_info *group_info);
void groups_sort(struct group_info *group_info);
int groups_search(const struct group_info *group_info, kgid_t grp);
void set_groups(struct cred *new_cred, struct group_info *group_info);
int set_current_groups(struct group_info *group_info);
int groups_from_user(struct group_info *group_info, const gid_t __user *grouplist);
int groups_to_user(gid_t __user *grouplist, const struct group_info *group_info);
bool may_setgroups(void);
/* Whether grp is the caller's file-system (effective) group or one of
 * its supplementary groups. */
bool in_group_p(kgid_t grp);
bool in_egroup_p(kgid_t grp);

/* Whether the caller's effective user ID is p's effective or real one. */
bool check_same_owner(struct task_struct *p);
}

static inline struct group_info *get_group_info(struct group_info *gi)
{
	atomic_inc(&gi->usage);
	return gi;
}

static inline void put_group_info(struct group_info *gi)
{
	if (atomic_dec_and_test(&gi->usage))
		groups_free(gi);
}

/* A reference on a record the caller built and still owns. */
static inline struct cred *get_new_cred(struct cred *cred)
{
	atomic_inc(&cred->usage);
	return cred;
}

/* A reference on a record that may be published (NULL passes). */
static inline const struct cred *get_cred(const struct cred *cred)
{
	struct cred *nonconst_cred = (struct cred *)cred;

	if (!cred)
		return cred;
	nonconst_cred->non_rcu = 0;
	return get_new_cred(nonconst_cred);
}

static inline void put_cred(const struct cred *cred)
{
	struct cred *c = (struct cred *)cred;

	if (c && atomic_dec_and_test(&c->usage))
		__put_cred(c);
}

/* The credentials the current task acts with, and those others see. */
static inline const struct cred *current_cred(void)
{
	return rcu_dereference_protected(current->cred, 1);
}

static inline const struct cred *current_real_cred(void)
{
	return rcu_dereference_protected(current->real_cred, 1);
}

/* Another task's objective credentials; the caller is under RCU. */
static inline const struct cred *__task_cred(const struct task_struct *task)
{
	return rcu_dereference(task->real_cred);
}

#define current_cred_xxx(xxx) (current_cred()->xxx)

#define current_uid() (current_cred_xxx(uid))
#define current_gid() (current_cred_xxx(gid))
#define current_euid() (current_cred_xxx(euid))
#define current_egid() (current_cred_xxx(egid))
#define current_suid() (current_cred_xxx(suid))
#define current_sgid() (current_cred_xxx(sgid))
#define current_fsuid() (current_cred_xxx(fsuid))
#define current_fsgid() (current_cred_xxx(fsgid))
#define current_cap() (current_cred_xxx(cap_effective))
#define current_user() (current_cred_xxx(user))

static inline struct user_namespace *current_user_ns(void)
{
	return current_cred_xxx(user_ns);
}

/* One field of a task's objective credentials, read under RCU. */
#define task_cred_xxx(task, xxx)                                                 \
	({                                                                       \
		__typeof__(((struct cred *)nullptr)->xxx) ___val;                \
		rcu_read_lock();                                                 \
		___val = __task_cred((task))->xxx;                               \
		rcu_read_unlock();                                               \
		___val;                                                          \
	})

#define task_uid(task) (task_cred_xxx((task), uid))
#define task_euid(task) (task_cred_xxx((task), euid))

#endif
