/* Reading and writing files.
 *
 * Temporary: only the readers of user segment arrays exist, as stand-ins
 * that refuse every array; the open-files code replaces them with the
 * real checks (and brings the read and write calls). Nothing calls them
 * before it lands. */
#include <tarel/compat.h>
#include <tarel/errno.h>
#include <tarel/uio.h>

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
