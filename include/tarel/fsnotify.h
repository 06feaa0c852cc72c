/* File-change notification calls made by the file system core.
 *
 * Temporary: until the notification subsystem lands these tell nobody
 * (no watch can exist); it replaces this header and fs/notify/fsnotify.cc
 * behind the same calls. */
#ifndef _TAREL_FSNOTIFY_H
#define _TAREL_FSNOTIFY_H

struct dentry;
struct inode;
struct super_block;

extern "C" {
void fsnotify_inoderemove(struct inode *inode);
void fsnotify_nameremove(struct dentry *dentry, int isdir);
void fsnotify_change(struct dentry *dentry, unsigned int ia_valid);
void fsnotify_unmount_inodes(struct super_block *sb);
void __fsnotify_inode_delete(struct inode *inode);
}

#endif
