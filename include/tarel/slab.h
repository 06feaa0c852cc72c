/* The slab allocator's interface: kmalloc and its relatives, and caches of
 * equal-sized objects (mm/slub.cc, mm/slab_common.cc).
 *
 * Every allocation may fail and every caller handles NULL.  Requests of up
 * to KMALLOC_MAX_CACHE_SIZE bytes come from the size-class caches; larger
 * ones are whole compound pages from the page allocator.  A request of zero
 * bytes returns ZERO_SIZE_BLOCK, which may be freed but never dereferenced.
 *
 * The cache record itself is private to the allocator (include/tarel/
 * slub_def.h); callers hold opaque pointers.  Host tests link either the
 * real allocator over a fake page source or a malloc-based stand-in. */
#ifndef _TAREL_SLAB_H
#define _TAREL_SLAB_H

#include <tarel/compiler.h>
#include <tarel/gfp.h>
#include <tarel/types.h>

/* Cache flags: one 32-bit word per cache. */
typedef unsigned int slab_flags_t;

#define SLABF_SANITY_CHECKS ((slab_flags_t)0x00000100U)	 /* consistency checks on alloc and free */
#define SLABF_RED_ZONE ((slab_flags_t)0x00000400U)	 /* guard bytes around each object */
#define SLABF_POISON ((slab_flags_t)0x00000800U)	 /* fill free objects with a pattern */
#define SLABF_HWCACHE_ALIGN ((slab_flags_t)0x00002000U)	 /* align objects to the cache line */
#define SLABF_CACHE_DMA ((slab_flags_t)0x00004000U)	 /* slab pages from the DMA zone */
#define SLABF_CACHE_DMA32 ((slab_flags_t)0x00008000U)	 /* slab pages from the DMA32 zone */
#define SLABF_STORE_USER ((slab_flags_t)0x00010000U)	 /* remember last alloc and free site */
#define SLABF_RECLAIM_ACCOUNT ((slab_flags_t)0x00020000U) /* slab pages count as reclaimable */
#define SLABF_PANIC ((slab_flags_t)0x00040000U)		 /* a failed creation panics */
#define SLABF_DESTROY_BY_RCU ((slab_flags_t)0x00080000U) /* pages freed after an RCU grace period */
#define SLABF_MEM_SPREAD ((slab_flags_t)0x00100000U)	 /* accepted and dropped */
#define SLABF_TRACE ((slab_flags_t)0x00200000U)		 /* log every alloc and free */
#define SLABF_NOLEAKTRACE ((slab_flags_t)0x00800000U)	 /* only effect: never merged */
#define SLABF_ACCOUNT ((slab_flags_t)0x04000000U)	 /* charge objects to the memory group */
/* Internal: set by the allocator, refused from callers. */
#define SLABF_CMPXCHG_DOUBLE ((slab_flags_t)0x40000000U)
#define SLABF_OBJECT_POISON ((slab_flags_t)0x80000000U)

/* Older spellings kept for the callers that use them. */
#define SLAB_HWCACHE_ALIGN SLABF_HWCACHE_ALIGN
#define SLAB_RECLAIM_ACCOUNT SLABF_RECLAIM_ACCOUNT
#define SLAB_PANIC SLABF_PANIC
#define SLAB_TYPESAFE_BY_RCU SLABF_DESTROY_BY_RCU
#define SLAB_ACCOUNT SLABF_ACCOUNT

/* The largest size class: two pages.  Larger requests go to the page
 * allocator whole. */
#define KMALLOC_SHIFT_LOW 3
#define KMALLOC_SHIFT_HIGH 13
#define KMALLOC_MIN_SIZE (1U << KMALLOC_SHIFT_LOW)
#define KMALLOC_MAX_CACHE_SIZE (1UL << KMALLOC_SHIFT_HIGH)

/* The result of a zero-byte request.  Every address up to 16 counts as
 * "nothing" for freeing and size queries. */
#define ZERO_SIZE_BLOCK ((void *)16)
#define ZERO_SIZE_PTR ZERO_SIZE_BLOCK
#define ZERO_OR_NULL_PTR(x) ((unsigned long)(x) <= (unsigned long)ZERO_SIZE_BLOCK)

/* The caller's address, recorded by the tracking variants. */
#ifndef _RET_IP_
#define _RET_IP_ ((unsigned long)__builtin_return_address(0))
#endif

#ifndef NUMA_NO_NODE
#define NUMA_NO_NODE (-1)
#endif

struct kmem_cache;

extern "C" {
void *__kmalloc(size_t size, gfp_t flags) __attribute__((__malloc__));
void *__kmalloc_node(size_t size, gfp_t flags, int node) __attribute__((__malloc__));
void *__kmalloc_track_caller(size_t size, gfp_t flags, unsigned long caller);
void *__kmalloc_node_track_caller(size_t size, gfp_t flags, int node, unsigned long caller);
void kfree(const void *objp);
/* Usable bytes of a kmalloc block (at least what was asked for). */
size_t ksize(const void *objp);
/* Grows a block; the old block is freed only when a new one was made. */
void *krealloc(const void *p, size_t new_size, gfp_t flags);
/* The same without freeing the old block. */
void *__krealloc(const void *p, size_t new_size, gfp_t flags);
/* Clears the whole usable size before freeing. */
void kzfree(const void *p);
/* Whole compound pages for requests above the size classes. */
void *kmalloc_order(size_t size, gfp_t flags, unsigned int order);
void *kmalloc_order_trace(size_t size, gfp_t flags, unsigned int order);
void *kmalloc_large_node(size_t size, gfp_t flags, int node);
/* Whether kmalloc works yet; code that runs both before and after the
 * allocator sets itself up (boot parameters) keeps static storage until then. */
bool slab_is_available(void);

struct kmem_cache *kmem_cache_create(const char *name, unsigned int size, unsigned int align,
				     slab_flags_t flags, void (*ctor)(void *));
/* The same with a window [useroffset, useroffset + usersize) of each object
 * that may be copied to or from user space. */
struct kmem_cache *kmem_cache_create_usercopy(const char *name, unsigned int size,
					      unsigned int align, slab_flags_t flags,
					      unsigned int useroffset, unsigned int usersize,
					      void (*ctor)(void *));
void kmem_cache_destroy(struct kmem_cache *s);
int kmem_cache_shrink(struct kmem_cache *s);
unsigned int kmem_cache_size(struct kmem_cache *s);
void *kmem_cache_alloc(struct kmem_cache *s, gfp_t flags) __attribute__((__malloc__));
void *kmem_cache_alloc_node(struct kmem_cache *s, gfp_t flags, int node) __attribute__((__malloc__));
void *kmem_cache_alloc_trace(struct kmem_cache *s, gfp_t flags, size_t size);
void *kmem_cache_alloc_node_trace(struct kmem_cache *s, gfp_t flags, int node, size_t size);
void kmem_cache_free(struct kmem_cache *s, void *objp);
/* Fills p[0..size) and returns size, or returns 0 with nothing allocated. */
int kmem_cache_alloc_bulk(struct kmem_cache *s, gfp_t flags, size_t size, void **p);
/* s may be NULL for kmalloc blocks. */
void kmem_cache_free_bulk(struct kmem_cache *s, size_t size, void **p);

/* Physically contiguous when the flags allow sleeping and that works, else
 * virtually contiguous; freed with kvfree.  node -1 means any node. */
void *kvmalloc_node(size_t size, gfp_t flags, int node) __attribute__((__malloc__));
void kvfree(const void *addr);
/* Clears len bytes (a clear the compiler keeps) before kvfree. */
void kvfree_sensitive(const void *addr, size_t len);

/* Copies into kmalloc blocks; NULL for a NULL source or no memory. */
char *kstrdup(const char *s, gfp_t gfp) __attribute__((__malloc__));
/* The string itself when it lies in read-only data; free with kfree_const. */
const char *kstrdup_const(const char *s, gfp_t gfp);
void kfree_const(const void *x);
char *kstrndup(const char *s, size_t max, gfp_t gfp);
void *kmemdup(const void *src, size_t len, gfp_t gfp);
char *kmemdup_nul(const char *s, size_t len, gfp_t gfp);

/* Copies of user memory into kmalloc blocks (error pointers: -ENOMEM,
 * -EFAULT; strndup_user also -EINVAL for a string longer than n).
 * vmemdup_user's block is freed with kvfree. */
void *memdup_user(const void __user *src, size_t len);
void *vmemdup_user(const void __user *src, size_t len);
char *memdup_user_nul(const void __user *src, size_t len);
char *strndup_user(const char __user *s, long n);

/* User-copy object checks (mm/usercopy.cc): a copy of n bytes at ptr to or
 * from user space must lie inside one object, within its cache's user-copy
 * window; a failed check reports and stops the task (never returns). */
struct page;
void __check_object_size(const void *ptr, unsigned long n, bool to_user);
void __check_heap_object(const void *ptr, unsigned long n, struct page *page, bool to_user);
__attribute__((__noreturn__)) void usercopy_abort(const char *name, const char *detail,
						  bool to_user, unsigned long offset,
						  unsigned long len);
void usercopy_warn(const char *name, const char *detail, bool to_user, unsigned long offset,
		   unsigned long len);
extern bool usercopy_fallback;
}

/* Sizes known at compile time are checked by the compiler instead. */
static __always_inline void check_object_size(const void *ptr, unsigned long n, bool to_user)
{
	if (!__builtin_constant_p(n))
		__check_object_size(ptr, n, to_user);
}

static inline void *kmalloc(size_t size, gfp_t flags)
{
	return __kmalloc(size, flags);
}
static inline void *kmalloc_node(size_t size, gfp_t flags, int node)
{
	return __kmalloc_node(size, flags, node);
}
static inline void *kzalloc(size_t size, gfp_t flags)
{
	return kmalloc(size, flags | __GFP_ZERO);
}
static inline void *kzalloc_node(size_t size, gfp_t flags, int node)
{
	return kmalloc_node(size, flags | __GFP_ZERO, node);
}
/* n objects of size bytes; an overflowing product fails like no memory. */
static inline void *kmalloc_array(size_t n, size_t size, gfp_t flags)
{
	size_t bytes;

	if (unlikely(__builtin_mul_overflow(n, size, &bytes)))
		return NULL;
	return __kmalloc(bytes, flags);
}
static inline void *kmalloc_array_node(size_t n, size_t size, gfp_t flags, int node)
{
	size_t bytes;

	if (unlikely(__builtin_mul_overflow(n, size, &bytes)))
		return NULL;
	return __kmalloc_node(bytes, flags, node);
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
