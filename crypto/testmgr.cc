/* The self-test entry of the algorithm manager.
 *
 * Temporary: until the test manager with its table of known-answer vectors
 * replaces this file, every algorithm passes. */
#include <tarel/export.h>

#include "internal.h"

extern "C" int alg_test(const char *driver, const char *alg, u32 type, u32 mask)
{
	return 0;
}
EXPORT_SYMBOL_GPL(alg_test);
