/* Mount records, mountpoints and mount namespaces: the private side of a
 * vfsmount.
 *
 * Topology (parents, children, hash links, namespace lists, propagation
 * lists) changes only with namespace_sem held for writing and mount_lock
 * written; lock-free walkers read the hash under RCU and validate against
 * mount_lock's count.  Mountpoint records and their counts change under
 * mount_lock's lock alone (read_seqlock_excl). */
#ifndef _FS_MOUNT_H
#define _FS_MOUNT_H

#include <tarel/dcache.h>
#include <tarel/err.h>
#include <tarel/fs_pin.h>
#include <tarel/llist.h>
#include <tarel/mount.h>
#include <tarel/ns_common.h>
#include <tarel/path.h>
#include <tarel/rcupdate.h>
#include <tarel/rwsem.h>
#include <tarel/seqlock_rt.h>
#include <tarel/wait.h>

struct ucounts;
struct user_namespace;

struct mnt_namespace {
	atomic_t count;
	struct ns_common ns;
	struct mount *root;
	struct list_head list;
	struct user_namespace *user_ns;
	struct ucounts *ucounts;
	u64 seq;
	wait_queue_head_t poll;
	u64 event;
	unsigned int mounts;
	unsigned int pending_mounts;
};

struct mnt_pcp {
	int mnt_count;
	int mnt_writers;
};

struct mountpoint {
	struct hlist_node m_hash;
	struct dentry *m_dentry;
	struct hlist_head m_list;
	int m_count;
};

struct mount {
	struct hlist_node mnt_hash;
	struct mount *mnt_parent;
	struct dentry *mnt_mountpoint;
	struct vfsmount mnt;
	union {
		struct rcu_head mnt_rcu;
		struct llist_node mnt_llist;
	};
	struct mnt_pcp *mnt_pcp;
	struct list_head mnt_mounts;
	struct list_head mnt_child;
	struct list_head mnt_instance;
	const char *mnt_devname;
	struct list_head mnt_list;
	struct list_head mnt_expire;
	struct list_head mnt_share;
	struct list_head mnt_slave_list;
	struct list_head mnt_slave;
	struct mount *mnt_master;
	struct mnt_namespace *mnt_ns;
	struct mountpoint *mnt_mp;
	struct hlist_node mnt_mp_list;
	struct list_head mnt_umounting;
	void *mnt_fsnotify_marks;
	u32 mnt_fsnotify_mask;
	int mnt_id;
	int mnt_group_id;
	int mnt_expiry_mark;
	struct hlist_head mnt_pins;
	struct fs_pin mnt_umount;
	struct dentry *mnt_ex_mountpoint;
};

/* The namespace marker of long-term internal mounts (kern_mount). */
#define MNT_NS_INTERNAL ((struct mnt_namespace *)ERR_PTR(-EINVAL))

static inline struct mount *real_mount(struct vfsmount *mnt)
{
	return container_of(mnt, struct mount, mnt);
}

static inline int mnt_has_parent(struct mount *mnt)
{
	return mnt != mnt->mnt_parent;
}

static inline int is_mounted(struct vfsmount *mnt)
{
	/* neither detached nor internal */
	return !IS_ERR_OR_NULL(real_mount(mnt)->mnt_ns);
}

/* Copy flags of clone_mnt and copy_tree. */
#define CLONEF_EXPIRE 0x1
#define CLONEF_SLAVE 0x2
#define CLONEF_COPY_UNBINDABLE 0x4
#define CLONEF_MAKE_SHARED 0x8
#define CLONEF_PRIVATE 0x10
#define CLONEF_SHARED_TO_SLAVE 0x20
#define CLONEF_UNPRIVILEGED 0x40
#define CLONEF_COPY_NS_FILE 0x80
#define CLONEF_COPY_ALL (CLONEF_COPY_UNBINDABLE | CLONEF_COPY_NS_FILE)

/* Modes of umount_tree. */
enum umount_tree_flags {
	UMOUNT_SYNC = 1,
	UMOUNT_PROPAGATE = 2,
	UMOUNT_CONNECTED = 4,
};

extern "C" {
extern seqlock_t mount_lock;
extern struct rw_semaphore namespace_sem;
extern u64 event;
extern unsigned int sysctl_mount_max;

struct mount *__lookup_mnt(struct vfsmount *mnt, struct dentry *dentry);
bool legitimize_mnt(struct vfsmount *bastard, unsigned int seq);
int __legitimize_mnt(struct vfsmount *bastard, unsigned int seq);
unsigned int mnt_get_count(struct mount *mnt);
void mnt_set_mountpoint(struct mount *mnt, struct mountpoint *mp, struct mount *child_mnt);
void mnt_change_mountpoint(struct mount *parent, struct mountpoint *mp, struct mount *mnt);
struct mount *copy_tree(struct mount *mnt, struct dentry *dentry, int flag);
void umount_tree(struct mount *mnt, enum umount_tree_flags how);
void umount_mnt(struct mount *mnt);
struct mount *clone_mnt(struct mount *old, struct dentry *root, int flag);
void mnt_release_group_id(struct mount *mnt);
int count_mounts(struct mnt_namespace *ns, struct mount *mnt);
struct mountpoint *lookup_mountpoint(struct dentry *dentry);
void put_mountpoint(struct mountpoint *mp);
bool is_path_reachable(struct mount *mnt, struct dentry *dentry, const struct path *root);
void touch_mnt_namespace(struct mnt_namespace *ns);
struct mnt_namespace *create_mnt_ns(struct vfsmount *m);
void mntput_no_expire(struct mount *mnt);
/* Is mnt in the caller's mount namespace? */
bool check_mnt(struct mount *mnt);
/* The caller's mount namespace. */
struct mnt_namespace *current_mnt_ns(void);
bool __is_local_mountpoint(struct dentry *dentry);
void __detach_mounts(struct dentry *dentry);
int finish_automount(struct vfsmount *m, struct path *path);
int do_add_mount(struct mount *newmnt, struct path *path, int mnt_flags);
int do_umount(struct mount *mnt, int flags);
struct mountpoint *lock_mount(struct path *path);
void unlock_mount(struct mountpoint *where);
int graft_tree(struct mount *mnt, struct mount *p, struct mountpoint *mp);
bool has_locked_children(struct mount *mnt, struct dentry *dentry);
int do_change_type(struct path *path, int ms_flags);
int do_loopback(struct path *path, struct path *old_path, int recurse);
int do_remount(struct path *path, int ms_flags, int sb_flags, int mnt_flags, void *data);
int do_move_mount(struct path *path, struct path *old_path);
int do_new_mount(struct path *path, const char *fstype, int sb_flags, int mnt_flags,
		 const char *name, void *data);
int mount_flags_from_ms(unsigned long flags, int current_mnt_flags);
long mount_flags_check(unsigned long *flags);
}

static inline void get_mnt_ns(struct mnt_namespace *ns)
{
	atomic_inc(&ns->count);
}

static inline void lock_mount_hash(void)
{
	write_seqlock(&mount_lock);
}

static inline void unlock_mount_hash(void)
{
	write_sequnlock(&mount_lock);
}

static inline void detach_mounts(struct dentry *dentry)
{
	if (!d_mountpoint(dentry))
		return;
	__detach_mounts(dentry);
}

static inline bool is_local_mountpoint(struct dentry *dentry)
{
	if (!d_mountpoint(dentry))
		return false;
	return __is_local_mountpoint(dentry);
}

#endif
