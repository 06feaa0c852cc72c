/* Changing the attributes of kernel mappings. */
#include <linux/types.h>

/* Temporary: splitting large direct-mapping pages comes with the page
 * attribute code; until then the mapping is left as it is, which keeps
 * every attribute unchanged. */
extern "C" int set_memory_4k(unsigned long addr, int numpages)
{
	return 0;
}
