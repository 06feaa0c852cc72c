/* memremap: kernel addresses for memory-like physical ranges. */

#include <tarel/io.h>

/* Temporary: ranges are classified once ioremap maps; until then nothing
 * is mapped. */
extern "C" void *memremap(resource_size_t offset, size_t size, unsigned long flags)
{
	return nullptr;
}

extern "C" void memunmap(void *addr)
{
}
