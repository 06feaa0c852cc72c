/* The hibernation image. */

#include <tarel/init.h>
#include <tarel/suspend.h>

/* Temporary: hibernation comes with power management; until then there is
 * no image to keep these frames out of. */
extern "C" void __init __register_nosave_region(unsigned long start_pfn, unsigned long end_pfn,
						 int use_kmalloc)
{
}
