/* The slab allocator's interface: kmalloc and its relatives, and caches of
 * equal-sized objects.
 *
 * Every allocation may fail and every caller handles NULL.  Until the slab
 * allocator lands (mm/slub.cc), mm/slab_common.cc stands in for it and
 * fails every allocation; code that reaches it at start-up takes its
 * ordinary out-of-memory path.  Host tests link a malloc-based stand-in. */
#ifndef _LINUX_SLAB_H
#define _LINUX_SLAB_H

#include <linux/compiler.h>
#include <linux/gfp.h>
#include <linux/types.h>

typedef unsigned long slab_flags_t;

/* Cache creation flags. */
#define SLAB_HWCACHE_ALIGN ((slab_flags_t)0x00002000UL) /* align objects to cache lines */
#define SLAB_RECLAIM_ACCOUNT ((slab_flags_t)0x00020000UL) /* objects are reclaimable */
#define SLAB_PANIC ((slab_flags_t)0x00040000UL) /* stop the kernel if creation fails */

struct kmem_cache;

extern "C" {
void *__kmalloc(size_t size, gfp_t flags) __attribute__((__malloc__));
void kfree(const void *objp);
/* Whether kmalloc works yet; code that runs both before and after the
 * allocator sets itself up (boot parameters) keeps static storage until then. */
bool slab_is_available(void);
struct kmem_cache *kmem_cache_create(const char *name, unsigned int size, unsigned int align,
				     slab_flags_t flags, void (*ctor)(void *));
void kmem_cache_destroy(struct kmem_cache *s);
void *kmem_cache_alloc(struct kmem_cache *s, gfp_t flags) __attribute__((__malloc__));
void kmem_cache_free(struct kmem_cache *s, void *objp);

/* Physically contiguous when the flags allow sleeping and that works, else
 * virtually contiguous; freed with kvfree.  node -1 means any node. */
void *kvmalloc_node(size_t size, gfp_t flags, int node) __attribute__((__malloc__));
void kvfree(const void *addr);
}

#define NUMA_NO_NODE (-1)

static inline void *kmalloc(size_t size, gfp_t flags)
{
	return __kmalloc(size, flags);
}
static inline void *kzalloc(size_t size, gfp_t flags)
{
	return kmalloc(size, flags | __GFP_ZERO);
}
/* n objects of size bytes; an overflowing product fails like no memory. */
static inline void *kmalloc_array(size_t n, size_t size, gfp_t flags)
{
	size_t bytes;

	if (unlikely(__builtin_mul_overflow(n, size, &bytes)))
		return NULL;
	return __kmalloc(bytes, flags);
}
static inline void *kcalloc(size_t n, size_t size, gfp_t flags)
{
	return kmalloc_array(n, size, flags | __GFP_ZERO);
}
static inline void *kmem_cache_zalloc(struct kmem_cache *s, gfp_t flags)
{
	return kmem_cache_alloc(s, flags | __GFP_ZERO);
}
static inline void *kvmalloc(size_t size, gfp_t flags)
{
	return kvmalloc_node(size, flags, NUMA_NO_NODE);
}
static inline void *kvzalloc(size_t size, gfp_t flags)
{
	return kvmalloc(size, flags | __GFP_ZERO);
}
static inline void *kvmalloc_array(size_t n, size_t size, gfp_t flags)
{
	size_t bytes;

	if (unlikely(__builtin_mul_overflow(n, size, &bytes)))
		return NULL;
	return kvmalloc(bytes, flags);
}

#endif
