/* The BIOS memory map. */
#include <linux/types.h>

/* Temporary: the memory map is read with the memory-map code; until then
 * no range is known to hold memory of any type. */
extern "C" bool e820__mapped_any(u64 start, u64 end, unsigned int type)
{
	return false;
}
