/* The Simple Firmware Interface. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: SFI comes with the firmware interfaces. */
extern "C" int sfi_init_late(void)
{
	return 0;
}
