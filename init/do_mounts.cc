/* The root file system: the "rootfs" type that start-up mounts first, and
 * the options that choose what backs it.
 *
 * Temporary: the root-device mount (prepare_namespace and the device-name
 * parsing) comes with the start-up program's archive; only the rootfs
 * type is here, choosing between tmpfs and ramfs as start-up will. */

#include <tarel/errno.h>
#include <tarel/fs.h>
#include <tarel/init.h>
#include <tarel/ramfs.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>

static char __initdata saved_root_name[64];
static char *__initdata root_fs_names;

static int __init root_dev_setup(char *line)
{
	strlcpy(saved_root_name, line, sizeof(saved_root_name));
	return 1;
}
__setup("root=", root_dev_setup);

static int __init fs_names_setup(char *str)
{
	root_fs_names = str;
	return 1;
}
__setup("rootfstype=", fs_names_setup);

static struct dentry *rootfs_mount(struct file_system_type *fs_type, int flags,
				   const char *dev_name, void *data)
{
	static unsigned long once;

	if (test_and_set_bit(0, &once))
		return (struct dentry *)ERR_PTR(-ENODEV);
	return mount_nodev(fs_type, flags, data, ramfs_fill_super);
}

static struct file_system_type rootfs_fs_type = {
	.name = "rootfs",
	.mount = rootfs_mount,
	.kill_sb = kill_litter_super,
};

extern "C" int __init init_rootfs(void)
{
	int err = register_filesystem(&rootfs_fs_type);

	if (err)
		return err;

	/* Temporary: tmpfs is not built yet, so ramfs backs rootfs also
	 * where no "root=" is given and "rootfstype=" allows tmpfs. */
	err = init_ramfs_fs();

	if (err)
		(void)unregister_filesystem(&rootfs_fs_type);

	return err;
}

/* Temporary: The root device mount comes with the start-up program's
 * archive; the archive's root is the root until then. */
extern "C" void prepare_namespace(void)
{
}
