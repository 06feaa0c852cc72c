/* Helpers for layered file systems: copy size and attributes from the
 * inode below. */

#include <tarel/export.h>
#include <tarel/fs.h>

/* Plain copies: these 64-bit fields need no lock in this configuration. */
extern "C" void fsstack_copy_inode_size(struct inode *dst, struct inode *src)
{
	i_size_write(dst, i_size_read(src));
	dst->i_blocks = src->i_blocks;
}
EXPORT_SYMBOL_GPL(fsstack_copy_inode_size);

extern "C" void fsstack_copy_attr_all(struct inode *dest, const struct inode *src)
{
	dest->i_mode = src->i_mode;
	dest->i_uid = src->i_uid;
	dest->i_gid = src->i_gid;
	dest->i_rdev = src->i_rdev;
	dest->i_atime = src->i_atime;
	dest->i_mtime = src->i_mtime;
	dest->i_ctime = src->i_ctime;
	dest->i_blkbits = src->i_blkbits;
	dest->i_flags = src->i_flags;
	set_nlink(dest, src->i_nlink);
}
EXPORT_SYMBOL_GPL(fsstack_copy_attr_all);
