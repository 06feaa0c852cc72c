/* Ramfs: files that live only in the page cache. */
#ifndef _TAREL_RAMFS_H
#define _TAREL_RAMFS_H

#include <tarel/types.h>

struct inode;
struct super_block;
struct seq_file;
struct dentry;

extern "C" {
struct inode *ramfs_get_inode(struct super_block *sb, const struct inode *dir, umode_t mode,
			      dev_t dev);
int ramfs_fill_super(struct super_block *sb, void *data, int silent);
int init_ramfs_fs(void);
/* ",mode=%o" when the root's mode is not 0755. */
int ramfs_show_options(struct seq_file *m, struct dentry *root);
}

#endif
