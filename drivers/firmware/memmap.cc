/* The firmware memory map in sysfs. */

#include <tarel/firmware-map.h>
#include <tarel/init.h>

/* Temporary: the firmware map and its sysfs entries come with the firmware
 * interfaces; until then the entries are not recorded. */
extern "C" int __init firmware_map_add_early(u64 start, u64 end, const char *type)
{
	return 0;
}
