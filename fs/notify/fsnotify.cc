/* File-change notification.
 *
 * Temporary: no watch can exist until the notification subsystem lands,
 * so every event goes to nobody; it replaces this file. */

#include <tarel/fsnotify.h>

extern "C" {
void fsnotify_inoderemove(struct inode *inode)
{
}

void fsnotify_nameremove(struct dentry *dentry, int isdir)
{
}

void fsnotify_change(struct dentry *dentry, unsigned int ia_valid)
{
}

void fsnotify_unmount_inodes(struct super_block *sb)
{
}

void __fsnotify_inode_delete(struct inode *inode)
{
}
}
