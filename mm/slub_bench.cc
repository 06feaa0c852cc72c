/* Slab allocator: the per-CPU fast path of kmalloc and of a cache of its
 * own, the page path of large kmalloc, and what an object costs in slab
 * memory. */

#include <tarel/errno.h>
#include <tarel/gfp.h>
#include <tarel/kbench.h>
#include <tarel/kernel.h>
#include <tarel/mm.h>
#include <tarel/slab.h>
#include <tarel/slub_def.h>

#include "slab.h"

/* The allocation escapes through the asm, so neither call can be dropped. */
static void kmalloc_kfree(struct kbench *b)
{
	void *p = kmalloc(b->arg, GFP_KERNEL);
	__asm__ __volatile__("" : : "r"(p) : "memory");
	kfree(p);
}
KBENCH(kmalloc_8, .op = kmalloc_kfree, .arg = 8, .iters = 10000);
KBENCH(kmalloc_64, .op = kmalloc_kfree, .arg = 64, .iters = 10000);
KBENCH(kmalloc_256, .op = kmalloc_kfree, .arg = 256, .iters = 10000);
KBENCH(kmalloc_4096, .op = kmalloc_kfree, .arg = 4096, .iters = 10000);
/* One byte past the largest kmalloc cache: straight to the page allocator. */
KBENCH(kmalloc_8193, .op = kmalloc_kfree, .arg = 8193, .iters = 1000);

static int cache_128_setup(struct kbench *b)
{
	b->priv = kmem_cache_create("bench_128", 128, 0, 0, nullptr);
	return b->priv ? 0 : -ENOMEM;
}

static void cache_128_teardown(struct kbench *b)
{
	kmem_cache_destroy((struct kmem_cache *)b->priv);
}

static void cache_alloc_free(struct kbench *b)
{
	struct kmem_cache *s = (struct kmem_cache *)b->priv;
	void *p = kmem_cache_alloc(s, GFP_KERNEL);
	__asm__ __volatile__("" : : "r"(p) : "memory");
	kmem_cache_free(s, p);
}
KBENCH(kmem_cache_128, .op = cache_alloc_free, .iters = 10000, .setup = cache_128_setup,
       .teardown = cache_128_teardown);

/* Slab memory per object of kmalloc-64: the slab's bytes over the objects
 * it holds, so metadata, alignment and the slab's unused tail all count. */
static unsigned long kmalloc_64_slab_bytes(struct kbench *b)
{
	struct kmem_cache *s = kmalloc_slab(64, GFP_KERNEL);

	if (!s || !oo_objects(s->oo))
		return 0;
	return (PAGE_SIZE << oo_order(s->oo)) / oo_objects(s->oo);
}
KBENCH(kmalloc_64_slab, .bytes = kmalloc_64_slab_bytes, .unit = "bytes/object");
