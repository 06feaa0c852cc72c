/* File-change notification: the entries the file-system layer reports
 * events through.
 *
 * Temporary: groups, marks and the listening interfaces come with the
 * notification core.  Until then no group can hold a mark, so no inode,
 * mount or dentry is watched and every entry has nothing to do: no event
 * has a listener to reach, no mark is left to drop, no permission event is
 * refused.  The inode's and the mount's masks and connectors stay 0 and
 * NULL. */

#include <tarel/atomic.h>
#include <tarel/dnotify.h>
#include <tarel/fsnotify_backend.h>

/* The last rename cookie handed out; the first is 1. */
static atomic_t fsnotify_sync_cookie = ATOMIC_INIT(0);

extern "C" u32 fsnotify_get_cookie(void)
{
	return (u32)atomic_inc_return(&fsnotify_sync_cookie);
}

extern "C" int fsnotify(struct inode *to_tell, u32 mask, const void *data, int data_is,
			const unsigned char *file_name, u32 cookie)
{
	return 0;
}

extern "C" int __fsnotify_parent(const struct path *path, struct dentry *dentry, u32 mask)
{
	return 0;
}

extern "C" void __fsnotify_inode_delete(struct inode *inode)
{
}

extern "C" void __fsnotify_vfsmount_delete(struct vfsmount *mnt)
{
}

extern "C" void fsnotify_unmount_inodes(struct super_block *sb)
{
}

extern "C" void __fsnotify_update_child_dentry_flags(struct inode *inode)
{
}

extern "C" void __fsnotify_recalc_mask(struct fsnotify_mark_connector *conn)
{
}

extern "C" void dnotify_flush(struct file *filp, fl_owner_t id)
{
}
