/* Host stand-in for the slab allocator: the C library's malloc, with a
 * count of live objects and fault injection for the tests
 * (host_services.h).  Constructors run on every allocation, which gives
 * the same clean object a real cache hands out. */
#include <tarel/atomic.h>
#include <tarel/slab.h>

#include "host_services.h"

extern "C" {
void *malloc(size_t size);
void *aligned_alloc(size_t alignment, size_t size);
void free(void *ptr);
}

struct kmem_cache {
	const char *name;
	unsigned int size;
	unsigned int align;
	slab_flags_t flags;
	void (*ctor)(void *);
};

extern "C" {

long tarel_host_slab_fail_after = -1;
bool tarel_host_slab_fail_nonblocking;
static long live_objects;

long tarel_host_slab_live(void)
{
	return __atomic_load_n(&live_objects, __ATOMIC_SEQ_CST);
}

size_t tarel_host_slab_fail_above = ~(size_t)0;

static bool should_fail(size_t size, gfp_t flags)
{
	/* The allocator never fails these once it is up. */
	if (flags & __GFP_NOFAIL)
		return false;
	if (size > tarel_host_slab_fail_above)
		return true;
	if (tarel_host_slab_fail_nonblocking && !gfpflags_allow_blocking(flags))
		return true;
	long left = __atomic_load_n(&tarel_host_slab_fail_after, __ATOMIC_SEQ_CST);
	while (left >= 0) {
		if (left == 0)
			return true;
		if (__atomic_compare_exchange_n(&tarel_host_slab_fail_after, &left, left - 1, false,
						__ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
			break;
	}
	return false;
}

static void *host_alloc(size_t size, size_t align, gfp_t flags)
{
	void *p;

	if (should_fail(size, flags))
		return NULL;
	if (!size)
		size = 1;
	if (align > 16)
		p = aligned_alloc(align, (size + align - 1) / align * align);
	else
		p = malloc(size);
	if (!p)
		return NULL;
	if (flags & __GFP_ZERO)
		__builtin_memset(p, 0, size);
	__atomic_add_fetch(&live_objects, 1, __ATOMIC_SEQ_CST);
	return p;
}

static void host_free(const void *p)
{
	if (!p)
		return;
	__atomic_sub_fetch(&live_objects, 1, __ATOMIC_SEQ_CST);
	free((void *)p);
}

void *__kmalloc(size_t size, gfp_t flags)
{
	return host_alloc(size, 16, flags);
}

/* Node placement means nothing on the host.  Objects of a cache line or
 * more are aligned to one, as the size-class caches align them. */
void *__kmalloc_node(size_t size, gfp_t flags, int node)
{
	return host_alloc(size, size >= 64 ? 64 : 16, flags);
}

void kfree(const void *objp)
{
	host_free(objp);
}

size_t malloc_usable_size(void *ptr);

/* Clears the whole usable size, as the real one does, then frees. */
void kzfree(const void *p)
{
	if (!p)
		return;
	__builtin_memset((void *)p, 0, malloc_usable_size((void *)p));
	host_free(p);
}

/* Host programs have no image read-only data: every string is copied, and
 * kfree_const frees every copy. */
const char *kstrdup_const(const char *s, gfp_t gfp)
{
	if (!s)
		return NULL;
	size_t len = __builtin_strlen(s) + 1;
	char *p = (char *)host_alloc(len, 16, gfp);
	if (p)
		__builtin_memcpy(p, s, len);
	return p;
}

void kfree_const(const void *x)
{
	host_free(x);
}

/* The copies of the real allocator's helpers, over the stand-in. */
void *kmemdup(const void *src, size_t len, gfp_t gfp)
{
	void *p = host_alloc(len, 16, gfp);

	if (p)
		__builtin_memcpy(p, src, len);
	return p;
}

char *kmemdup_nul(const char *s, size_t len, gfp_t gfp)
{
	char *buf;

	if (!s)
		return NULL;
	buf = (char *)host_alloc(len + 1, 16, gfp);
	if (buf) {
		__builtin_memcpy(buf, s, len);
		buf[len] = '\0';
	}
	return buf;
}

char *kstrndup(const char *s, size_t max, gfp_t gfp)
{
	size_t len = 0;

	if (!s)
		return NULL;
	while (len < max && s[len])
		len++;
	return kmemdup_nul(s, len, gfp);
}

/* A test process has its allocator from the start, unless a test of
 * start-up code says it has not started yet. */
bool tarel_host_slab_not_started;

bool slab_is_available(void)
{
	return !tarel_host_slab_not_started;
}

void *kvmalloc_node(size_t size, gfp_t flags, int node)
{
	return host_alloc(size, 16, flags);
}

void kvfree(const void *addr)
{
	host_free(addr);
}

void kvfree_sensitive(const void *addr, size_t len)
{
	if (addr)
		__builtin_memset((void *)addr, 0, len);
	host_free(addr);
}

struct kmem_cache *kmem_cache_create(const char *name, unsigned int size, unsigned int align,
				     slab_flags_t flags, void (*ctor)(void *))
{
	struct kmem_cache *s = (struct kmem_cache *)malloc(sizeof(*s));

	if (!s)
		return NULL;
	s->name = name;
	s->size = size;
	s->align = (flags & SLAB_HWCACHE_ALIGN) ? 64 : align;
	s->flags = flags;
	s->ctor = ctor;
	return s;
}

void kmem_cache_destroy(struct kmem_cache *s)
{
	free(s);
}

void *kmem_cache_alloc(struct kmem_cache *s, gfp_t flags)
{
	void *p = host_alloc(s->size, s->align, flags);

	if (p && s->ctor)
		s->ctor(p);
	return p;
}

void kmem_cache_free(struct kmem_cache *s, void *objp)
{
	host_free(objp);
}

} /* extern "C" */
