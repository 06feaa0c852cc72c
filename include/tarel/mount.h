/* The public part of a mount and the mount flags. */
#ifndef _TAREL_MOUNT_H
#define _TAREL_MOUNT_H

#include <tarel/types.h>

struct dentry;
struct super_block;
struct file_system_type;
struct path;

#define MOUNT_NOSUID 0x1
#define MOUNT_NODEV 0x2
#define MOUNT_NOEXEC 0x4
#define MOUNT_NOATIME 0x8
#define MOUNT_NODIRATIME 0x10
#define MOUNT_RELATIME 0x20
#define MOUNT_READONLY 0x40
#define MOUNT_SHRINKABLE 0x100
#define MOUNT_WRITE_HOLD 0x200
#define MOUNT_SHARED 0x1000
#define MOUNT_UNBINDABLE 0x2000
#define MOUNT_INTERNAL 0x4000
#define MOUNT_LOCK_ATIME 0x40000
#define MOUNT_LOCK_NOEXEC 0x80000
#define MOUNT_LOCK_NOSUID 0x100000
#define MOUNT_LOCK_NODEV 0x200000
#define MOUNT_LOCK_READONLY 0x400000
#define MOUNT_LOCKED 0x800000
#define MOUNT_DOOMED 0x1000000
#define MOUNT_SYNC_UMOUNT 0x2000000
#define MOUNT_MARKED 0x4000000
#define MOUNT_UMOUNT 0x8000000

#define MOUNT_USER_SETTABLE_MASK 0x7f
#define MOUNT_ATIME_MASK 0x38
#define MOUNT_INTERNAL_FLAGS 0x7005200

struct vfsmount {
	struct dentry *mnt_root;
	struct super_block *mnt_sb;
	int mnt_flags;
};

extern "C" {
[[nodiscard]] int __mnt_want_write(struct vfsmount *mnt);
void __mnt_drop_write(struct vfsmount *mnt);
[[nodiscard]] int mnt_want_write(struct vfsmount *mnt);
void mnt_drop_write(struct vfsmount *mnt);
struct vfsmount *mntget(struct vfsmount *mnt);
void mntput(struct vfsmount *mnt);
bool __mnt_is_readonly(struct vfsmount *mnt);
int mnt_clone_write(struct vfsmount *mnt);
struct vfsmount *lookup_mnt(const struct path *path);
bool path_is_mountpoint(const struct path *path);
bool path_is_under(const struct path *path1, const struct path *path2);
bool is_current_mnt_ns(struct vfsmount *mnt);
bool mnt_may_suid(struct vfsmount *mnt);
bool current_chrooted(void);
struct vfsmount *vfs_submount(const struct dentry *mountpoint, struct file_system_type *type,
			      const char *name, void *data);
struct vfsmount *collect_mounts(const struct path *path);
void drop_collected_mounts(struct vfsmount *mnt);
struct vfsmount *clone_private_mount(const struct path *path);
int iterate_mounts(int (*f)(struct vfsmount *, void *), void *arg, struct vfsmount *root);
struct vfsmount *mnt_clone_internal(const struct path *path);
/* Path walk across mounts. */
int follow_up(struct path *path);
int follow_down_one(struct path *path);
}

#endif
