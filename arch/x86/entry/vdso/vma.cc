/* The vDSO and vvar mappings of user programs.
 *
 * Temporary: no 32-bit program can be loaded yet, so no program has a
 * 32-bit vDSO; a fast 32-bit call made anyway returns to address 0 and
 * faults in its program. */
#include "../common.h"

extern "C" unsigned long vdso32_landing_pad(void)
{
	return 0;
}
