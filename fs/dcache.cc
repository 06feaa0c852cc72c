/* The directory-entry cache. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Early dentry and inode hash tables come with the VFS. */
extern "C" void vfs_caches_init_early(void)
{
}

/* Temporary: The VFS caches come with the VFS. */
extern "C" void vfs_caches_init(void)
{
}
