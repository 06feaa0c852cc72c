/* Delay accounting. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Delay accounting comes with accounting. */
extern "C" void delayacct_init(void)
{
}

struct task_struct;

/* Temporary: block-I/O delay accounting comes with accounting. */
extern "C" void __delayacct_blkio_start(void)
{
}

/* Temporary: block-I/O delay accounting comes with accounting. */
extern "C" void __delayacct_blkio_end(struct task_struct *p)
{
}
