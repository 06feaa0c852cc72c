/* User namespaces: the owner of the capabilities and ID maps of what is
 * created in them, and the per-namespace, per-user counts that limit how
 * many namespaces and other objects a user may make.
 *
 * A map is written once and never changed: readers take no lock, and
 * the extents are stored before nr_extents. */
#ifndef _TAREL_USER_NAMESPACE_H
#define _TAREL_USER_NAMESPACE_H

#include <tarel/atomic.h>
#include <tarel/list.h>
#include <tarel/ns_common.h>
#include <tarel/uidgid.h>
#include <tarel/workqueue.h>

/* At most 340 extents a map; up to five live in the map itself. */
#define UID_GID_MAP_MAX_BASE_EXTENTS 5
#define UID_GID_MAP_MAX_EXTENTS 340

/* IDs first .. first + count - 1 of the namespace are the global IDs
 * lower_first .. lower_first + count - 1. */
struct uid_gid_extent {
	u32 first;
	u32 lower_first;
	u32 count;
};

struct uid_gid_map {
	u32 nr_extents;
	union {
		struct uid_gid_extent extent[UID_GID_MAP_MAX_BASE_EXTENTS];
		struct {
			/* Sorted by first, and by lower_first. */
			struct uid_gid_extent *forward;
			struct uid_gid_extent *reverse;
		};
	};
};

/* Bit 0 of flags: setgroups may be used. */
#define USERNS_SETGROUPS_ALLOWED 1UL
#define USERNS_INIT_FLAGS USERNS_SETGROUPS_ALLOWED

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

struct ctl_table_header;
struct ucounts;

struct user_namespace {
	struct uid_gid_map uid_map;
	struct uid_gid_map gid_map;
	struct uid_gid_map projid_map;
	atomic_t count;
	struct user_namespace *parent;
	int level;
	kuid_t owner;
	kgid_t group;
	struct ns_common ns;
	unsigned long flags;
	struct work_struct work;
	/* The registered per-namespace limits table. */
	struct ctl_table_header *sysctls;
	/* The count charged in the parent for this namespace. */
	struct ucounts *ucounts;
	int ucount_max[UCOUNT_COUNTS];
};

/* The counts of one user in one namespace. */
struct ucounts {
	struct hlist_node node;
	struct user_namespace *ns;
	kuid_t uid;
	/* Holders, under ucounts_lock. */
	int count;
	atomic_t ucount[UCOUNT_COUNTS];
};

extern "C" {
extern struct user_namespace init_user_ns;

void __put_user_ns(struct user_namespace *ns);
/* Whether child is ancestor or lies below it. */
bool in_userns(const struct user_namespace *ancestor, const struct user_namespace *child);
bool current_in_userns(const struct user_namespace *target_ns);
bool userns_may_setgroups(const struct user_namespace *ns);

/* The global ID of the first ID of a range that lies wholly inside one
 * extent, else (u32)-1; map_id_up the reverse of a single ID. */
u32 map_id_range_down(struct uid_gid_map *map, u32 id, u32 count);
u32 map_id_up(struct uid_gid_map *map, u32 id);

/* Counts one object of type for uid in ns and in each namespace above;
 * NULL when any level is at its limit (nothing is then counted). */
struct ucounts *inc_ucount(struct user_namespace *ns, kuid_t uid, enum ucount_type type);
void dec_ucount(struct ucounts *ucounts, enum ucount_type type);

struct cred;
/* Makes the credentials belong to a new child of their namespace. */
int create_user_ns(struct cred *new_cred);
int unshare_userns(unsigned long unshare_flags, struct cred **new_cred);

void user_namespaces_init(void);
}

static inline struct user_namespace *get_user_ns(struct user_namespace *ns)
{
	if (ns)
		atomic_inc(&ns->count);
	return ns;
}

static inline void put_user_ns(struct user_namespace *ns)
{
	if (ns && atomic_dec_and_test(&ns->count))
		__put_user_ns(ns);
}

#endif
