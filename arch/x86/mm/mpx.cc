/* Memory protection extensions.
 *
 * Temporary: bounds-table management is not built; a request to manage
 * a process's tables is refused with -EINVAL. */
#include <tarel/errno.h>
#include <asm/mpx.h>

extern "C" int mpx_enable_management(void)
{
	return -EINVAL;
}

extern "C" int mpx_disable_management(void)
{
	return -EINVAL;
}
