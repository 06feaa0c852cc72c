/* Pipes and FIFOs.
 *
 * Temporary: pipes come with inter-process communication; until then a
 * FIFO node cannot be opened. */

#include <tarel/errno.h>
#include <tarel/fs.h>

static int fifo_open(struct inode *inode, struct file *filp)
{
	return -ENXIO;
}

extern "C" const struct file_operations pipefifo_fops = {
	.open = fifo_open,
};
