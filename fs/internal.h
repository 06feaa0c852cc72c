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
/* 0, or -EBUSY while a mount of sb has a writer or an unlinked inode is
 * still open; on 0 new writers see s_readonly_remount. */
int sb_prepare_remount_readonly(struct super_block *sb);

/* Super blocks (fs/super.cc). */
void __iterate_supers(void (*f)(struct super_block *));
int trylock_super(struct super_block *sb);

/* The inode and dentry caches. */
long prune_dcache_sb(struct super_block *sb, struct shrink_control *sc);
void shrink_dcache_sb(struct super_block *sb);
int invalidate_inodes(struct super_block *sb, bool kill_dirty);
extern struct kmem_cache *fs_cachep;

/* Bodies of the directory-changing and mount calls. */
long do_mknodat(int dfd, const char __user *filename, umode_t mode, unsigned int dev);
long do_mkdirat(int dfd, const char __user *pathname, umode_t mode);
long do_rmdir(int dfd, const char __user *pathname);
long do_unlinkat(int dfd, struct filename *name);
long do_symlinkat(const char __user *oldname, int newdfd, const char __user *newname);
long do_linkat(int olddfd, const char __user *oldname, int newdfd, const char __user *newname,
	       int flags);
long do_renameat2(int olddfd, const char __user *oldname, int newdfd,
		  const char __user *newname, unsigned int flags);
long do_mount(const char *dev_name, const char __user *dir_name, const char *type_page,
	      unsigned long flags, void *data_page);
int ksys_mount(char __user *dev_name, char __user *dir_name, char __user *type,
	       unsigned long flags, void __user *data);
int ksys_umount(char __user *name, int flags);
void *copy_mount_options(const void __user *data);
char *copy_mount_string(const void __user *data);
}

/* Breaks a delegation on inode before a change.  Temporary: no lease or
 * delegation can exist until file locks land. */
static inline int try_break_deleg(struct inode *inode, struct inode **delegated_inode)
{
	return 0;
}

/* Waits for a delegation try_break_deleg reported.  Temporary: see
 * try_break_deleg. */
static inline int break_deleg_wait(struct inode **delegated_inode)
{
	iput(*delegated_inode);
	*delegated_inode = nullptr;
	return 0;
}

#endif
