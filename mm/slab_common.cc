/* Cache bookkeeping of the slab allocator.
 *
 * Temporary: the slab allocator itself (mm/slub.cc, with kmem_cache_init)
 * has not landed yet.  Until it does, caches can be created, so that
 * start-up code registering its caches runs unchanged, but every object
 * allocation fails: callers take their out-of-memory path, which they must
 * handle anyway.  The allocator replaces this whole file. */
#include <linux/bug.h>
#include <linux/kernel.h>
#include <linux/export.h>
#include <linux/slab.h>

struct kmem_cache {
	const char *name;
	unsigned int size;
	unsigned int align;
	slab_flags_t flags;
	void (*ctor)(void *);
};

/* Enough for the caches that start-up code creates before the allocator. */
static struct kmem_cache boot_caches[32];
static unsigned int nr_boot_caches;

extern "C" {

struct kmem_cache *kmem_cache_create(const char *name, unsigned int size, unsigned int align,
				     slab_flags_t flags, void (*ctor)(void *))
{
	struct kmem_cache *s;

	if (!name || !size || nr_boot_caches == ARRAY_SIZE(boot_caches)) {
		if (flags & SLAB_PANIC)
			panic("kmem_cache_create: Failed to create slab '%s'.\n",
			      name ? name : "(null)");
		return NULL;
	}
	s = &boot_caches[nr_boot_caches++];
	s->name = name;
	s->size = size;
	s->align = align;
	s->flags = flags;
	s->ctor = ctor;
	return s;
}
EXPORT_SYMBOL(kmem_cache_create);

void kmem_cache_destroy(struct kmem_cache *s)
{
	/* The descriptors are static until the allocator lands. */
}
EXPORT_SYMBOL(kmem_cache_destroy);

void *kmem_cache_alloc(struct kmem_cache *s, gfp_t flags)
{
	return NULL;
}
EXPORT_SYMBOL(kmem_cache_alloc);

void kmem_cache_free(struct kmem_cache *s, void *objp)
{
	/* Nothing can have come from kmem_cache_alloc yet. */
	WARN_ON_ONCE(objp != NULL);
}
EXPORT_SYMBOL(kmem_cache_free);

void *__kmalloc(size_t size, gfp_t flags)
{
	return NULL;
}
EXPORT_SYMBOL(__kmalloc);

void kfree(const void *objp)
{
	WARN_ON_ONCE(objp != NULL);
}
EXPORT_SYMBOL(kfree);

bool slab_is_available(void)
{
	/* The allocator that would say otherwise has not landed. */
	return false;
}

} /* extern "C" */
