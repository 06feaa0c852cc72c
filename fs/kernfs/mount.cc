/* Kernfs mounts.
 *
 * Temporary: kernfs comes with sysfs; until then its start-up has nothing
 * to set up. */
#include <tarel/kernfs.h>

extern "C" void kernfs_init(void)
{
}
