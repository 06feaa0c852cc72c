/* Inode dirtying and writeback.
 *
 * Temporary: until writeback lands an inode's dirty bits are recorded
 * and the file system told, but nothing is queued or written; these
 * bodies are exact for in-memory file systems, whose inodes have nothing
 * to write. */

#include <tarel/fs.h>

extern "C" void __mark_inode_dirty(struct inode *inode, int flags)
{
	struct super_block *sb = inode->i_sb;

	if ((flags & (I_DIRTY_SYNC | I_DIRTY_DATASYNC | I_DIRTY_TIME)) && sb->s_op->dirty_inode)
		sb->s_op->dirty_inode(inode, flags);
}

extern "C" int write_inode_now(struct inode *inode, int sync)
{
	return 0;
}

extern "C" void inode_wait_for_writeback(struct inode *inode)
{
}

extern "C" void inode_io_list_del(struct inode *inode)
{
}

/* Temporary: an inode has nothing to write until writeback lands. */
extern "C" int sync_inode_metadata(struct inode *inode, int wait)
{
	return 0;
}
