/* Device memory mappings. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Large ioremap mappings come with ioremap. */
extern "C" void ioremap_huge_init(void)
{
}
