/* The firmware's memory map as the boot loader gave it, kept for sysfs
 * (/sys/firmware/memmap) and for kexec tools. */
#ifndef _TAREL_FIRMWARE_MAP_H
#define _TAREL_FIRMWARE_MAP_H

#include <tarel/types.h>

extern "C" {
/* Records [start, end) of the given type name; 0 or a negative errno. */
int firmware_map_add_early(u64 start, u64 end, const char *type);
}

#endif
