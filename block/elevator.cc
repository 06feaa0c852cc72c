/* I/O schedulers. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: I/O schedulers come with the block layer. */
extern "C" void load_default_elevator_module(void)
{
}
