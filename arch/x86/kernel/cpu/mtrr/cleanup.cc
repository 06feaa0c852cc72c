/* Rewriting the firmware's variable ranges and trimming RAM the MTRRs
 * leave uncached. */
#include "mtrr.h"

/* Temporary: the variable-range clean-up is not built yet; until it is,
 * the firmware's ranges are kept as they are, which is what the clean-up
 * also does whenever it finds no better layout. */
extern "C" int mtrr_cleanup(unsigned int address_bits)
{
	return 0;
}
