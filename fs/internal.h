/* Declarations shared by the file system core's own units. */
#ifndef _FS_INTERNAL_H
#define _FS_INTERNAL_H

#include <tarel/fs.h>
#include <tarel/seqlock_rt.h>

struct mount;

extern "C" {
/* Mount records (fs/namespace.cc). */
extern seqlock_t mount_lock;
struct mount *__lookup_mnt(struct vfsmount *mnt, struct dentry *dentry);
bool mount_is_sync_umount(struct mount *mnt);
void __detach_mounts(struct dentry *dentry);
/* True when no mount of sb has a writer; holds new writers off while it
 * looks (the read-only switch of a remount). */
bool mnt_sb_writers_idle(struct super_block *sb);

/* Super blocks (fs/super.cc). */
void __iterate_supers(void (*f)(struct super_block *));
int trylock_super(struct super_block *sb);

/* The inode and dentry caches. */
long prune_dcache_sb(struct super_block *sb, struct shrink_control *sc);
void shrink_dcache_sb(struct super_block *sb);
int invalidate_inodes(struct super_block *sb, bool kill_dirty);
extern struct kmem_cache *fs_cachep;
}

#endif
