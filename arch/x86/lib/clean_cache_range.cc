/* Writing back the cache lines of a range, for data that must reach
 * persistent memory.  A unit of its own so that a host test can count
 * the lines the persistent-memory copies clean. */
#include <asm/cpufeature.h>
#include <asm/processor.h>
#include <asm/uaccess.h>
#include <tarel/export.h>

/* Write back one line: CLWB keeps it cached, CLFLUSHOPT is weakly
 * ordered, CLFLUSH is what every processor has. */
static __always_inline void clwb(const void *p)
{
	if (static_cpu_has(X86_FEATURE_CLWB))
		__asm__ __volatile__("clwb %0" : "+m"(*(volatile char *)p));
	else if (static_cpu_has(X86_FEATURE_CLFLUSHOPT))
		__asm__ __volatile__("clflushopt %0" : "+m"(*(volatile char *)p));
	else
		__asm__ __volatile__("clflush %0" : "+m"(*(volatile char *)p));
}

/* Every line that overlaps [addr, addr + size). */
extern "C" void clean_cache_range(void *addr, size_t size)
{
	unsigned long line = boot_cpu_data.x86_clflush_size;
	unsigned long p = (unsigned long)addr & ~(line - 1);
	unsigned long end = (unsigned long)addr + size;

	for (; p < end; p += line)
		clwb((const void *)p);
}
EXPORT_SYMBOL_GPL(clean_cache_range);
