/* Reading and writing files: positions and seeking.
 *
 * Temporary: the readers of user segment arrays are stand-ins that refuse
 * every array; the open-files code replaces them with the real checks
 * (and brings the read and write calls). Nothing calls them before it
 * lands. */
#include <tarel/compat.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/uio.h>

extern "C" loff_t vfs_setpos(struct file *file, loff_t offset, loff_t maxsize)
{
	if (offset < 0 && !(file->f_mode & FILE_MODE_UNSIGNED_POSITION))
		return -EINVAL;
	if (offset > maxsize)
		return -EINVAL;

	if (offset != file->f_pos) {
		file->f_pos = offset;
		file->f_version = 0;
	}
	return offset;
}
EXPORT_SYMBOL(vfs_setpos);

extern "C" loff_t generic_file_llseek_size(struct file *file, loff_t offset, int whence,
					   loff_t maxsize, loff_t eof)
{
	switch (whence) {
	case SEEK_END:
		offset += eof;
		break;
	case SEEK_CUR:
		/* A position of 0 needs no lock: a concurrent read or write
		 * may have moved f_pos, and any of its values will do. */
		if (offset == 0)
			return file->f_pos;
		/* f_lock keeps the read-modify-write of f_pos whole against
		 * other seekers. */
		spin_lock(&file->f_lock);
		offset = vfs_setpos(file, file->f_pos + offset, maxsize);
		spin_unlock(&file->f_lock);
		return offset;
	case SEEK_DATA:
		/* The whole file is data. */
		if ((unsigned long long)offset >= (unsigned long long)eof)
			return -ENXIO;
		break;
	case SEEK_HOLE:
		/* The only hole is at the end of the file. */
		if ((unsigned long long)offset >= (unsigned long long)eof)
			return -ENXIO;
		offset = eof;
		break;
	}

	return vfs_setpos(file, offset, maxsize);
}
EXPORT_SYMBOL(generic_file_llseek_size);

extern "C" loff_t generic_file_llseek(struct file *file, loff_t offset, int whence)
{
	struct inode *inode = file->f_mapping->host;

	return generic_file_llseek_size(file, offset, whence, inode->i_sb->s_maxbytes,
					i_size_read(inode));
}
EXPORT_SYMBOL(generic_file_llseek);

extern "C" loff_t noop_llseek(struct file *file, loff_t offset, int whence)
{
	return file->f_pos;
}
EXPORT_SYMBOL(noop_llseek);

extern "C" loff_t no_llseek(struct file *file, loff_t offset, int whence)
{
	return -ESPIPE;
}
EXPORT_SYMBOL(no_llseek);

extern "C" loff_t default_llseek(struct file *file, loff_t offset, int whence)
{
	struct inode *inode = file_inode(file);
	loff_t retval;

	inode_lock(inode);
	switch (whence) {
	case SEEK_END:
		offset += i_size_read(inode);
		break;
	case SEEK_CUR:
		if (offset == 0) {
			retval = file->f_pos;
			goto out;
		}
		offset += file->f_pos;
		break;
	case SEEK_DATA:
		/* The whole file is data. */
		if (offset >= inode->i_size) {
			retval = -ENXIO;
			goto out;
		}
		break;
	case SEEK_HOLE:
		/* The only hole is at the end of the file. */
		if (offset >= inode->i_size) {
			retval = -ENXIO;
			goto out;
		}
		offset = inode->i_size;
		break;
	}
	retval = -EINVAL;
	if (offset >= 0 || (file->f_mode & FILE_MODE_UNSIGNED_POSITION)) {
		if (offset != file->f_pos) {
			file->f_pos = offset;
			file->f_version = 0;
		}
		retval = offset;
	}
out:
	inode_unlock(inode);
	return retval;
}
EXPORT_SYMBOL(default_llseek);

extern "C" ssize_t rw_copy_check_uvector(int type, const struct iovec __user *uvector,
					 unsigned long nr_segs, unsigned long fast_segs,
					 struct iovec *fast_pointer, struct iovec **ret_pointer)
{
	*ret_pointer = fast_pointer;
	return -EINVAL;
}

extern "C" ssize_t compat_rw_copy_check_uvector(int type,
						const struct compat_iovec __user *uvector,
						unsigned long nr_segs, unsigned long fast_segs,
						struct iovec *fast_pointer,
						struct iovec **ret_pointer)
{
	*ret_pointer = fast_pointer;
	return -EINVAL;
}
