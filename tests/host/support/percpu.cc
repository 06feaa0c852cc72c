/* Host stand-in for dynamic per-CPU memory: per-CPU offsets are all 0 in
 * host builds, so one zeroed block serves every processor.  Weak: the real
 * allocator (mm/percpu-alloc.cc) wins where a test links it. */
#include <tarel/compiler.h>
#include <tarel/gfp.h>
#include <tarel/percpu.h>

extern "C" {
void *aligned_alloc(size_t alignment, size_t size);
void free(void *ptr);

__weak void *__alloc_percpu_gfp(size_t size, size_t align, gfp_t gfp)
{
	void *p;

	if (!size || align > 4096 || (align & (align - 1)))
		return NULL;
	if (align < 16)
		align = 16;
	p = aligned_alloc(align, (size + align - 1) / align * align);
	if (p)
		__builtin_memset(p, 0, size);
	return p;
}

__weak void *__alloc_percpu(size_t size, size_t align)
{
	return __alloc_percpu_gfp(size, align, GFP_KERNEL);
}

__weak void free_percpu(void *ptr)
{
	free(ptr);
}
}
