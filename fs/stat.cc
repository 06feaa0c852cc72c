/* File status: the attribute record a file system fills for the status
 * calls. */

#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/stat.h>

extern "C" void generic_fillattr(struct inode *inode, struct kstat *stat)
{
	stat->dev = inode->i_sb->s_dev;
	stat->ino = inode->i_ino;
	stat->mode = inode->i_mode;
	stat->nlink = inode->i_nlink;
	stat->uid = inode->i_uid;
	stat->gid = inode->i_gid;
	stat->rdev = inode->i_rdev;
	stat->size = i_size_read(inode);
	stat->atime = inode->i_atime;
	stat->mtime = inode->i_mtime;
	stat->ctime = inode->i_ctime;
	stat->blksize = 1U << inode->i_blkbits;
	stat->blocks = inode->i_blocks;

	/* Access times never change there. */
	if (inode->i_sb->s_flags & (SUPER_RDONLY | SUPER_NOATIME))
		stat->result_mask &= ~STATX_ATIME;
	if (inode->i_flags & INODE_AUTOMOUNT)
		stat->attributes |= STATX_ATTR_AUTOMOUNT;
}
EXPORT_SYMBOL(generic_fillattr);
