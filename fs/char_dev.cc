/* Character devices.
 *
 * Temporary: the device registry comes with open files; until then a
 * character device node cannot be opened and no inode is linked to a
 * device record. */

#include <tarel/errno.h>
#include <tarel/fs.h>

static int chrdev_open(struct inode *inode, struct file *filp)
{
	return -ENXIO;
}

extern "C" {
const struct file_operations def_chr_fops = {
	.open = chrdev_open,
};

void cd_forget(struct inode *inode)
{
	inode->i_cdev = nullptr;
}
}

/* Temporary: the device registry's start-up comes with it. */
extern "C" void chrdev_init(void)
{
}
