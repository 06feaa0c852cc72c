/* Sequential files. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Sequential files come with the VFS. */
extern "C" void seq_file_init(void)
{
}
