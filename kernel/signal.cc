/* Signals. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Signals come with processes. */
extern "C" void signals_init(void)
{
}
