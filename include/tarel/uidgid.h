/* User, group and project IDs of the kernel's one global ID space.
 *
 * A kuid_t/kgid_t/kprojid_t is a value of the global space; a value seen
 * by user space belongs to the caller's user namespace and is converted
 * at the boundary (make_kuid on the way in, from_kuid on the way out).
 * 0xFFFFFFFF is the invalid ID: what a conversion of an unmapped ID
 * gives. */
#ifndef _TAREL_UIDGID_H
#define _TAREL_UIDGID_H

#include <tarel/types.h>

struct user_namespace;

typedef unsigned int projid_t;

typedef struct {
	uid_t val;
} kuid_t;

typedef struct {
	gid_t val;
} kgid_t;

typedef struct {
	projid_t val;
} kprojid_t;

#define KUIDT_INIT(value) ((kuid_t){ (uid_t)(value) })
#define KGIDT_INIT(value) ((kgid_t){ (gid_t)(value) })
#define KPROJIDT_INIT(value) ((kprojid_t){ (projid_t)(value) })

#define GLOBAL_ROOT_UID KUIDT_INIT(0)
#define GLOBAL_ROOT_GID KGIDT_INIT(0)
#define INVALID_UID KUIDT_INIT(-1)
#define INVALID_GID KGIDT_INIT(-1)
#define INVALID_PROJID KPROJIDT_INIT(-1)

/* What an ID without a mapping reads as where an error cannot be given. */
#define DEFAULT_OVERFLOWUID 65534
#define DEFAULT_OVERFLOWGID 65534

static inline uid_t __kuid_val(kuid_t uid)
{
	return uid.val;
}

static inline gid_t __kgid_val(kgid_t gid)
{
	return gid.val;
}

static inline bool uid_eq(kuid_t left, kuid_t right)
{
	return left.val == right.val;
}

static inline bool gid_eq(kgid_t left, kgid_t right)
{
	return left.val == right.val;
}

static inline bool projid_eq(kprojid_t left, kprojid_t right)
{
	return left.val == right.val;
}

static inline bool uid_gt(kuid_t left, kuid_t right)
{
	return left.val > right.val;
}

static inline bool uid_lt(kuid_t left, kuid_t right)
{
	return left.val < right.val;
}

static inline bool gid_gt(kgid_t left, kgid_t right)
{
	return left.val > right.val;
}

static inline bool gid_lt(kgid_t left, kgid_t right)
{
	return left.val < right.val;
}

static inline bool uid_valid(kuid_t uid)
{
	return !uid_eq(uid, INVALID_UID);
}

static inline bool gid_valid(kgid_t gid)
{
	return !gid_eq(gid, INVALID_GID);
}

static inline bool projid_valid(kprojid_t projid)
{
	return !projid_eq(projid, INVALID_PROJID);
}

extern "C" {
/* The IDs that unmapped users and groups read as (65534 at start). */
extern int overflowuid;
extern int overflowgid;

/* An ID of the namespace as a global one; INVALID_* when unmapped. */
kuid_t make_kuid(struct user_namespace *from, uid_t uid);
kgid_t make_kgid(struct user_namespace *from, gid_t gid);
kprojid_t make_kprojid(struct user_namespace *from, projid_t projid);
/* A global ID as the namespace sees it; (id_t)-1 when unmapped. */
uid_t from_kuid(struct user_namespace *to, kuid_t uid);
gid_t from_kgid(struct user_namespace *to, kgid_t gid);
projid_t from_kprojid(struct user_namespace *to, kprojid_t projid);
/* The same, an unmapped ID reading as overflowuid/overflowgid (65534
 * for project IDs). */
uid_t from_kuid_munged(struct user_namespace *to, kuid_t uid);
gid_t from_kgid_munged(struct user_namespace *to, kgid_t gid);
projid_t from_kprojid_munged(struct user_namespace *to, kprojid_t projid);
}

static inline bool kuid_has_mapping(struct user_namespace *ns, kuid_t uid)
{
	return from_kuid(ns, uid) != (uid_t)-1;
}

static inline bool kgid_has_mapping(struct user_namespace *ns, kgid_t gid)
{
	return from_kgid(ns, gid) != (gid_t)-1;
}

#endif
