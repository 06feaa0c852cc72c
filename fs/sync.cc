/* Writing file systems back.
 *
 * Temporary: nothing is dirty in the page cache until it lands, so a
 * sync only asks the file system itself. */

#include <tarel/fs.h>

extern "C" int sync_filesystem(struct super_block *sb)
{
	if (sb_rdonly(sb))
		return 0;
	if (sb->s_op->sync_fs)
		return sb->s_op->sync_fs(sb, 1);
	return 0;
}
