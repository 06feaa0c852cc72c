/* I/O schedulers. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: I/O schedulers come with the block layer. */
extern "C" void load_default_elevator_module(void)
{
}
