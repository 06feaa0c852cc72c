/* File-change notification: the events the file-system layer reports and
 * the entries it reports them through.
 *
 * One 32-bit event mask is shared by every listening interface (directory
 * notification, inotify, fanotify). */
#ifndef _TAREL_FSNOTIFY_BACKEND_H
#define _TAREL_FSNOTIFY_BACKEND_H

#include <tarel/types.h>

#define FSN_ACCESS 0x1
#define FSN_MODIFY 0x2
#define FSN_ATTRIB 0x4
#define FSN_CLOSE_WRITE 0x8
#define FSN_CLOSE_NOWRITE 0x10
#define FSN_OPEN 0x20
#define FSN_MOVED_FROM 0x40
#define FSN_MOVED_TO 0x80
#define FSN_CREATE 0x100
#define FSN_DELETE 0x200
#define FSN_DELETE_SELF 0x400
#define FSN_MOVE_SELF 0x800
#define FSN_UNMOUNT 0x2000
#define FSN_Q_OVERFLOW 0x4000
#define FSN_IN_IGNORED 0x8000
#define FSN_OPEN_PERM 0x10000
#define FSN_ACCESS_PERM 0x20000
#define FSN_EVENT_ON_CHILD 0x08000000
#define FSN_DN_RENAME 0x10000000
#define FSN_DN_MULTISHOT 0x20000000
#define FSN_ISDIR 0x40000000

/* Every event; those that a child reports to a watching parent. */
#define FSN_ALL_EVENTS 0x1003efff
#define FSN_EVENTS_POSS_ON_CHILD 0x303ff

/* What the data of an event is. */
#define FSNOTIFY_EVENT_NONE 0
#define FSNOTIFY_EVENT_PATH 1
#define FSNOTIFY_EVENT_INODE 2

struct dentry;
struct file;
struct fsnotify_mark_connector;
struct inode;
struct path;
struct super_block;
struct vfsmount;

extern "C" {
/* Delivers mask on to_tell to every interested group; data is a path or
 * an inode as data_is says.  0, or a permission event's refusal. */
int fsnotify(struct inode *to_tell, u32 mask, const void *data, int data_is, const unsigned char *file_name,
	     u32 cookie);
/* Hands an event on dentry (or on path's dentry when dentry is NULL) to
 * its parent's watchers when the parent watches its children. */
int __fsnotify_parent(const struct path *path, struct dentry *dentry, u32 mask);
/* Drop every mark of an inode that goes, or of a mount that goes. */
void __fsnotify_inode_delete(struct inode *inode);
void __fsnotify_vfsmount_delete(struct vfsmount *mnt);
/* Drops the marks of every inode of a super block being shut down. */
void fsnotify_unmount_inodes(struct super_block *sb);
/* Sets or clears the parent-watched flag on every child of a directory. */
void __fsnotify_update_child_dentry_flags(struct inode *inode);
/* Recomputes the combined mask of the object a connector belongs to;
 * called with the connector's lock held. */
void __fsnotify_recalc_mask(struct fsnotify_mark_connector *conn);
/* A fresh value pairing the two halves of one rename. */
u32 fsnotify_get_cookie(void);
}

#endif
