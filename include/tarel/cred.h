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

#define INVALID_UID ((kuid_t){ (uid_t)-1 })
#define INVALID_GID ((kgid_t){ (gid_t)-1 })
#define GLOBAL_ROOT_UID ((kuid_t){ 0 })
#define GLOBAL_ROOT_GID ((kgid_t){ 0 })

static inline bool uid_valid(kuid_t uid)
{
	return !uid_eq(uid, INVALID_UID);
}

static inline bool gid_valid(kgid_t gid)
{
	return !gid_eq(gid, INVALID_GID);
}

static inline uid_t __kuid_val(kuid_t uid)
{
	return uid.val;
}

static inline gid_t __kgid_val(kgid_t gid)
{
	return gid.val;
}

/* Temporary: the initial user namespace is the only one and maps every ID
 * to itself; namespaces with their own mappings come with processes. */
struct user_namespace {
	int level;
};

extern "C" {
extern struct user_namespace init_user_ns;
}

static inline kuid_t make_kuid(struct user_namespace *ns, uid_t uid)
{
	return (kuid_t){ uid };
}

static inline kgid_t make_kgid(struct user_namespace *ns, gid_t gid)
{
	return (kgid_t){ gid };
}

static inline uid_t from_kuid(struct user_namespace *ns, kuid_t uid)
{
	return uid.val;
}

static inline gid_t from_kgid(struct user_namespace *ns, kgid_t gid)
{
	return gid.val;
}

static inline bool kuid_has_mapping(struct user_namespace *ns, kuid_t uid)
{
	return uid_valid(uid);
}

static inline bool kgid_has_mapping(struct user_namespace *ns, kgid_t gid)
{
	return gid_valid(gid);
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

static inline kuid_t current_fsuid(void)
{
	return current_cred()->fsuid;
}

static inline kgid_t current_fsgid(void)
{
	return current_cred()->fsgid;
}

static inline struct user_namespace *current_user_ns(void)
{
	return &init_user_ns;
}

static inline kuid_t current_euid(void)
{
	return current_cred()->euid;
}

/* Temporary: the one user namespace is never freed and every task is in
 * it; counted namespaces and per-user limits come with processes. */
static inline struct user_namespace *get_user_ns(struct user_namespace *ns)
{
	return ns;
}

static inline void put_user_ns(struct user_namespace *ns)
{
}

static inline bool current_in_userns(const struct user_namespace *target_ns)
{
	return true;
}

enum ucount_type {
	UCOUNT_USER_NAMESPACES,
	UCOUNT_PID_NAMESPACES,
	UCOUNT_UTS_NAMESPACES,
	UCOUNT_IPC_NAMESPACES,
	UCOUNT_NET_NAMESPACES,
	UCOUNT_MNT_NAMESPACES,
	UCOUNT_CGROUP_NAMESPACES,
	UCOUNT_INOTIFY_INSTANCES,
	UCOUNT_INOTIFY_WATCHES,
	UCOUNT_COUNTS,
};

struct ucounts;

extern "C" {
/* Counts one object of type for uid in ns; NULL at the limit. */
struct ucounts *inc_ucount(struct user_namespace *ns, kuid_t uid, enum ucount_type type);
void dec_ucount(struct ucounts *ucounts, enum ucount_type type);
}

struct task_struct;

extern "C" {
/* Whether the caller's effective user ID is p's effective or real one. */
bool check_same_owner(struct task_struct *p);
/* Whether grp is the caller's file-system group or one of its groups. */
bool in_group_p(kgid_t grp);
}

#endif
