/* Opening files. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: No file system exists yet: nothing can be opened. */
extern "C" long ksys_open(const char *filename, int flags, unsigned short mode)
{
	return -ENOENT;
}

/* Temporary: No file system exists yet: nothing exists. */
extern "C" long ksys_access(const char *filename, int mode)
{
	return -ENOENT;
}

#include <tarel/export.h>
#include <tarel/fs.h>

extern "C" int nonseekable_open(struct inode *inode, struct file *filp)
{
	filp->f_mode &= ~(FILE_MODE_SEEK | FILE_MODE_READ_AT | FILE_MODE_WRITE_AT);
	return 0;
}
EXPORT_SYMBOL(nonseekable_open);
