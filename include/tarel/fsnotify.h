/* File-change notification calls made by the file-system core: each event
 * goes to the watchers of the parent directory, then of the object. */
#ifndef _TAREL_FSNOTIFY_H
#define _TAREL_FSNOTIFY_H

#include <tarel/dcache.h>
#include <tarel/fsnotify_backend.h>
#include <tarel/path.h>

/* An event on dentry (or on path's dentry) for its parent's watchers. */
static inline int fsnotify_parent(const struct path *path, struct dentry *dentry, u32 mask)
{
	if (!dentry)
		dentry = path->dentry;
	return __fsnotify_parent(path, dentry, mask);
}

/* The inode's last link went: its own watchers hear of it, then its marks
 * go. */
static inline void fsnotify_inoderemove(struct inode *inode)
{
	fsnotify(inode, FSN_DELETE_SELF, inode, FSNOTIFY_EVENT_INODE, nullptr, 0);
	__fsnotify_inode_delete(inode);
}

/* A name was removed from its directory. */
static inline void fsnotify_nameremove(struct dentry *dentry, int isdir)
{
	u32 mask = FSN_DELETE;

	if (isdir)
		mask |= FSN_ISDIR;
	fsnotify_parent(nullptr, dentry, mask);
}

/* Attributes changed: mask holds the attribute, modify and access events
 * the change makes. */
static inline void fsnotify_change(struct dentry *dentry, unsigned int mask)
{
	struct inode *inode = dentry->d_inode;

	if (!mask)
		return;
	fsnotify_parent(nullptr, dentry, mask);
	fsnotify(inode, mask, inode, FSNOTIFY_EVENT_INODE, nullptr, 0);
}

/* A mount goes: its marks go with it. */
static inline void fsnotify_vfsmount_delete(struct vfsmount *mnt)
{
	__fsnotify_vfsmount_delete(mnt);
}

#endif
