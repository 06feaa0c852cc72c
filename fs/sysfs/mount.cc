/* Sysfs mounts.
 *
 * Temporary: sysfs comes later; until then its start-up succeeds with
 * nothing to set up. */
#include <tarel/sysfs.h>

extern "C" int sysfs_init(void)
{
	return 0;
}
