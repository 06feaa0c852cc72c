/* The common front of the slab allocator: cache creation with its flag and
 * user-copy checks, merging of compatible caches, destruction, the kmalloc
 * size classes and the small helpers built on ksize and kfree.
 *
 * slab_mutex serialises every change of cache membership and every walk of
 * the cache lists.  Processor and memory hot-plug do not exist yet, so the
 * hot-plug holds around it are not taken; they go in front of slab_mutex
 * when those subsystems arrive. */
#define MODULE_PARAM_PREFIX "slab_common."

#include <asm/cpufeature.h>
#include <asm/processor.h>
#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/gfp.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/moduleparam.h>
#include <tarel/mm.h>
#include <tarel/mutex.h>
#include <tarel/printk.h>
#include <tarel/random.h>
#include <tarel/rcupdate.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/workqueue.h>

#include "slab.h"

extern "C" {

enum slab_state slab_state;
DEFINE_MUTEX(slab_mutex);
LIST_HEAD(slab_caches);
LIST_HEAD(slab_root_caches);
struct kmem_cache *kmem_cache;
bool slab_nomerge;

struct kmem_cache *kmalloc_caches[KMALLOC_SHIFT_HIGH + 1];
struct kmem_cache *kmalloc_dma_caches[KMALLOC_SHIFT_HIGH + 1];

/* Shut-down caches whose slab pages are freed through RCU wait here until
 * every callback that may still read them has run. */
static LIST_HEAD(slab_caches_to_rcu_destroy);
static void slab_caches_to_rcu_destroy_workfn(struct work_struct *work);
static DECLARE_WORK(slab_caches_to_rcu_destroy_work, slab_caches_to_rcu_destroy_workfn);

/* When set, a user copy outside a cache's window but inside the object is
 * only warned about (see mm/usercopy.cc). */
bool usercopy_fallback;
module_param(usercopy_fallback, bool, 0400);

static int setup_slab_nomerge(char *str)
{
	slab_nomerge = true;
	return 1;
}
__setup_param("slab_nomerge", slab_nomerge_opt, setup_slab_nomerge, 0);
__setup_param("slub_nomerge", slub_nomerge_opt, setup_slab_nomerge, 0);

unsigned int kmem_cache_size(struct kmem_cache *s)
{
	return s->object_size;
}
EXPORT_SYMBOL(kmem_cache_size);

/* Allocation-failure injection is not built in: the hook stays for the
 * allocation paths and never fails. */
bool should_failslab(struct kmem_cache *s, gfp_t flags)
{
	return false;
}

bool slab_is_available(void)
{
	return slab_state >= UP;
}

/* --- Memory-group links (only root caches exist until memory groups do) --- */

void slab_init_memcg_params(struct kmem_cache *s)
{
	s->memcg_params.root_cache = NULL;
	RCU_INIT_POINTER(s->memcg_params.memcg_caches, NULL);
	INIT_LIST_HEAD(&s->memcg_params.children);
	s->memcg_params.dying = false;
}

void memcg_link_cache(struct kmem_cache *s)
{
	if (is_root_cache(s)) {
		list_add(&s->memcg_params.__root_caches_node, &slab_root_caches);
	} else {
		list_add(&s->memcg_params.children_node,
			 &s->memcg_params.root_cache->memcg_params.children);
	}
}

static void memcg_unlink_cache(struct kmem_cache *s)
{
	if (is_root_cache(s))
		list_del(&s->memcg_params.__root_caches_node);
	else
		list_del(&s->memcg_params.children_node);
}

static void free_memcg_params(struct kmem_cache *s)
{
	if (is_root_cache(s))
		kvfree(rcu_access_pointer(s->memcg_params.memcg_caches));
}

/* --- Alignment, merging --- */

static unsigned int cache_line_size(void)
{
	int line = boot_cpu_data.x86_cache_alignment;

	return line > 0 ? (unsigned int)line : 64;
}

/* With the cache-line flag an object gets the largest power-of-two share of
 * a cache line it still fills more than half of, so small objects are not
 * spread one per line.  Never below the word size. */
unsigned int calculate_alignment(slab_flags_t flags, unsigned int align, unsigned int size)
{
	if (flags & SLABF_HWCACHE_ALIGN) {
		unsigned int ralign = cache_line_size();

		while (size <= ralign / 2)
			ralign /= 2;
		align = max(align, ralign);
	}
	if (align < 8)
		align = 8;
	return ALIGN(align, (unsigned int)sizeof(void *));
}

/* Boot-time debug flags would be added here for the caches the debug
 * option names; without that option the flags pass through unchanged. */
slab_flags_t kmem_cache_flags(unsigned int object_size, slab_flags_t flags, const char *name)
{
	return flags | slub_debug;
}

int slab_unmergeable(struct kmem_cache *s)
{
	if (slab_nomerge || (s->flags & SLAB_NEVER_MERGE))
		return 1;
	if (!is_root_cache(s))
		return 1;
	if (s->ctor)
		return 1;
	if (s->usersize)
		return 1;
	/* Boot caches are not merged until their creator says so. */
	if (s->refcount < 0)
		return 1;
	return 0;
}

struct kmem_cache *find_mergeable(unsigned int size, unsigned int align, slab_flags_t flags,
				  const char *name, void (*ctor)(void *))
{
	struct kmem_cache *s;

	if (slab_nomerge || ctor)
		return NULL;

	size = ALIGN(size, (unsigned int)sizeof(void *));
	align = calculate_alignment(flags, align, size);
	size = ALIGN(size, align);
	flags = kmem_cache_flags(size, flags, name);

	if (flags & SLAB_NEVER_MERGE)
		return NULL;

	/* Oldest first: new root caches go to the head of the list. */
	list_for_each_entry_reverse(s, &slab_root_caches, memcg_params.__root_caches_node) {
		if (slab_unmergeable(s))
			continue;
		if (size > s->size)
			continue;
		if ((flags & SLAB_MERGE_SAME) != (s->flags & SLAB_MERGE_SAME))
			continue;
		/* The existing cache's slots must keep the new alignment. */
		if ((s->size & ~(align - 1)) != s->size)
			continue;
		if (s->size - size >= sizeof(void *))
			continue;
		return s;
	}
	return NULL;
}

/* --- Creation --- */

static struct kmem_cache *create_cache(const char *name, unsigned int object_size,
				       unsigned int align, slab_flags_t flags,
				       unsigned int useroffset, unsigned int usersize,
				       void (*ctor)(void *), struct mem_cgroup *memcg,
				       struct kmem_cache *root_cache)
{
	struct kmem_cache *s;
	int err;

	if (WARN_ON(useroffset + usersize > object_size))
		useroffset = usersize = 0;

	s = (struct kmem_cache *)kmem_cache_zalloc(kmem_cache, GFP_KERNEL);
	if (!s)
		return (struct kmem_cache *)ERR_PTR(-ENOMEM);

	s->name = name;
	s->size = s->object_size = object_size;
	s->align = align;
	s->ctor = ctor;
	s->useroffset = useroffset;
	s->usersize = usersize;
	slab_init_memcg_params(s);
	s->memcg_params.root_cache = root_cache;
	s->memcg_params.memcg = memcg;

	err = __kmem_cache_create(s, flags);
	if (err) {
		free_memcg_params(s);
		kmem_cache_free(kmem_cache, s);
		return (struct kmem_cache *)ERR_PTR(err);
	}

	s->refcount = 1;
	list_add(&s->list, &slab_caches);
	memcg_link_cache(s);
	return s;
}

struct kmem_cache *kmem_cache_create_usercopy(const char *name, unsigned int size,
					      unsigned int align, slab_flags_t flags,
					      unsigned int useroffset, unsigned int usersize,
					      void (*ctor)(void *))
{
	struct kmem_cache *s = NULL;
	const char *cache_name;
	int err = 0;

	mutex_lock(&slab_mutex);

	/* A cache needs a name and room for its free pointer's owner; a size
	 * beyond the largest slab can never be laid out. */
	if (!name || !size || size > (PAGE_SIZE << (MAX_SLAB_ORDER - 1))) {
		err = -EINVAL;
		goto out_unlock;
	}

	/* Refuse flags that would only be ignored: they are a caller bug. */
	if (flags & ~SLAB_FLAGS_PERMITTED) {
		err = -EINVAL;
		goto out_unlock;
	}
	flags &= CACHE_CREATE_MASK;

	/* A window that does not fit the object is dropped, not trusted. */
	if (WARN_ON(!usersize && useroffset) ||
	    WARN_ON(size < usersize || size - usersize < useroffset))
		usersize = useroffset = 0;

	if (!usersize)
		s = __kmem_cache_alias(name, size, align, flags, ctor);
	if (s)
		goto out_unlock;

	cache_name = kstrdup_const(name, GFP_KERNEL);
	if (!cache_name) {
		err = -ENOMEM;
		goto out_unlock;
	}

	s = create_cache(cache_name, size, calculate_alignment(flags, align, size), flags,
			 useroffset, usersize, ctor, NULL, NULL);
	if (IS_ERR(s)) {
		err = (int)PTR_ERR(s);
		kfree_const(cache_name);
	}

out_unlock:
	mutex_unlock(&slab_mutex);

	if (err) {
		if (flags & SLABF_PANIC)
			panic("kmem_cache_create: Failed to create slab '%s'. Error %d\n",
			      name ? name : "(null)", err);
		pr_warn("kmem_cache_create(%s) failed with error %d\n", name ? name : "(null)",
			err);
		dump_stack();
		return NULL;
	}
	return s;
}
EXPORT_SYMBOL(kmem_cache_create_usercopy);

struct kmem_cache *kmem_cache_create(const char *name, unsigned int size, unsigned int align,
				     slab_flags_t flags, void (*ctor)(void *))
{
	return kmem_cache_create_usercopy(name, size, align, flags, 0, 0, ctor);
}
EXPORT_SYMBOL(kmem_cache_create);

/* --- Destruction --- */

void slab_kmem_cache_release(struct kmem_cache *s)
{
	__kmem_cache_release(s);
	free_memcg_params(s);
	kfree_const(s->name);
	kmem_cache_free(kmem_cache, s);
}

static void slab_caches_to_rcu_destroy_workfn(struct work_struct *work)
{
	LIST_HEAD(to_destroy);
	struct kmem_cache *s, *s2;

	mutex_lock(&slab_mutex);
	list_splice_init(&slab_caches_to_rcu_destroy, &to_destroy);
	mutex_unlock(&slab_mutex);

	if (list_empty(&to_destroy))
		return;

	/* The last slab pages of these caches are freed by RCU callbacks that
	 * still read the cache record. */
	rcu_barrier();

	list_for_each_entry_safe(s, s2, &to_destroy, list)
		slab_kmem_cache_release(s);
}

int shutdown_cache(struct kmem_cache *s)
{
	if (__kmem_cache_shutdown(s) != 0)
		return -EBUSY;

	memcg_unlink_cache(s);
	list_del(&s->list);

	if (s->flags & SLABF_DESTROY_BY_RCU) {
		list_add_tail(&s->list, &slab_caches_to_rcu_destroy);
		schedule_work(&slab_caches_to_rcu_destroy_work);
	} else {
		slab_kmem_cache_release(s);
	}
	return 0;
}

/* Copies of memory groups are shut down before their root; there are none
 * until memory groups exist, so only the children list is walked. */
static int shutdown_memcg_caches(struct kmem_cache *s)
{
	struct kmem_cache *c, *c2;
	LIST_HEAD(busy);

	BUG_ON(!is_root_cache(s));
	list_for_each_entry_safe(c, c2, &s->memcg_params.children, memcg_params.children_node) {
		if (shutdown_cache(c))
			list_move(&c->memcg_params.children_node, &busy);
	}
	list_splice(&busy, &s->memcg_params.children);
	return list_empty(&s->memcg_params.children) ? 0 : -EBUSY;
}

void kmem_cache_destroy(struct kmem_cache *s)
{
	int err;

	if (unlikely(!s))
		return;

	mutex_lock(&slab_mutex);

	s->refcount--;
	if (s->refcount)
		goto out_unlock;

	/* No new group copies from here on. */
	s->memcg_params.dying = true;

	err = shutdown_memcg_caches(s);
	if (!err)
		err = shutdown_cache(s);

	if (err) {
		pr_err("kmem_cache_destroy %s: Slab cache still has objects\n", s->name);
		dump_stack();
	}
out_unlock:
	mutex_unlock(&slab_mutex);
}
EXPORT_SYMBOL(kmem_cache_destroy);

int kmem_cache_shrink(struct kmem_cache *s)
{
	return __kmem_cache_shrink(s);
}
EXPORT_SYMBOL(kmem_cache_shrink);

/* --- Boot caches and the size classes --- */

void create_boot_cache(struct kmem_cache *s, const char *name, unsigned int size,
		       slab_flags_t flags, unsigned int useroffset, unsigned int usersize)
{
	int err;

	s->name = name;
	s->size = s->object_size = size;
	s->align = calculate_alignment(flags, KMALLOC_MIN_SIZE, size);
	s->useroffset = useroffset;
	s->usersize = usersize;
	slab_init_memcg_params(s);

	err = __kmem_cache_create(s, flags);
	if (err)
		panic("Creation of kmalloc slab %s size=%u failed. Reason %d\n", name, size, err);

	s->refcount = -1; /* not merged until the creator says so */
}

struct kmem_cache *create_kmalloc_cache(const char *name, unsigned int size, slab_flags_t flags,
					unsigned int useroffset, unsigned int usersize)
{
	struct kmem_cache *s = (struct kmem_cache *)kmem_cache_zalloc(kmem_cache, GFP_NOWAIT);

	if (!s)
		panic("Out of memory when creating slab %s\n", name);

	create_boot_cache(s, name, size, flags, useroffset, usersize);
	list_add(&s->list, &slab_caches);
	memcg_link_cache(s);
	s->refcount = 1;
	return s;
}

/* Requests of 1-192 bytes, in steps of 8: entry (size - 1) / 8. */
u8 size_index[24] = {
	3, /* 8 */
	4, /* 16 */
	5, /* 24 */
	5, /* 32 */
	6, /* 40 */
	6, /* 48 */
	6, /* 56 */
	6, /* 64 */
	1, /* 72 */
	1, /* 80 */
	1, /* 88 */
	1, /* 96 */
	7, /* 104 */
	7, /* 112 */
	7, /* 120 */
	7, /* 128 */
	2, /* 136 */
	2, /* 144 */
	2, /* 152 */
	2, /* 160 */
	2, /* 168 */
	2, /* 176 */
	2, /* 184 */
	2, /* 192 */
};

static inline unsigned int size_index_elem(unsigned int bytes)
{
	return (bytes - 1) / 8;
}

struct kmem_cache *kmalloc_slab(size_t size, gfp_t flags)
{
	unsigned int index;

	if (!size)
		return (struct kmem_cache *)ZERO_SIZE_BLOCK;

	if (size <= 192) {
		index = size_index[size_index_elem((unsigned int)size)];
	} else {
		if (WARN_ON(size > KMALLOC_MAX_CACHE_SIZE))
			return NULL;
		index = (unsigned int)fls64(size - 1);
	}

	if (unlikely(flags & GFP_DMA))
		return kmalloc_dma_caches[index];
	return kmalloc_caches[index];
}

const struct kmalloc_info_struct kmalloc_info[] = {
	{NULL, 0},
	{"kmalloc-96", 96},
	{"kmalloc-192", 192},
	{"kmalloc-8", 8},
	{"kmalloc-16", 16},
	{"kmalloc-32", 32},
	{"kmalloc-64", 64},
	{"kmalloc-128", 128},
	{"kmalloc-256", 256},
	{"kmalloc-512", 512},
	{"kmalloc-1024", 1024},
	{"kmalloc-2048", 2048},
	{"kmalloc-4096", 4096},
	{"kmalloc-8192", 8192},
	{"kmalloc-16384", 16384},
	{"kmalloc-32768", 32768},
	{"kmalloc-65536", 65536},
	{"kmalloc-131072", 131072},
	{"kmalloc-262144", 262144},
	{"kmalloc-524288", 524288},
	{"kmalloc-1048576", 1048576},
	{"kmalloc-2097152", 2097152},
	{"kmalloc-4194304", 4194304},
	{"kmalloc-8388608", 8388608},
	{"kmalloc-16777216", 16777216},
	{"kmalloc-33554432", 33554432},
	{"kmalloc-67108864", 67108864},
};
static_assert(ARRAY_SIZE(kmalloc_info) == 27);

/* The minimum kmalloc alignment is the word size here, so every class of
 * the table already starts on it: nothing to adapt. */
void setup_kmalloc_cache_index_table(void)
{
	BUILD_BUG_ON(KMALLOC_MIN_SIZE > 256 || (KMALLOC_MIN_SIZE & (KMALLOC_MIN_SIZE - 1)));
}

void new_kmalloc_cache(int idx, slab_flags_t flags)
{
	kmalloc_caches[idx] = create_kmalloc_cache(kmalloc_info[idx].name, kmalloc_info[idx].size,
						   flags, 0, kmalloc_info[idx].size);
}

void create_kmalloc_caches(slab_flags_t flags)
{
	int i;

	for (i = KMALLOC_SHIFT_LOW; i <= KMALLOC_SHIFT_HIGH; i++) {
		if (!kmalloc_caches[i])
			new_kmalloc_cache(i, flags);
		/* 96 and 192 sit between the powers of two they follow. */
		if (!kmalloc_caches[1] && i == 6)
			new_kmalloc_cache(1, flags);
		if (!kmalloc_caches[2] && i == 7)
			new_kmalloc_cache(2, flags);
	}

	/* Ordinary caches may be created from here on. */
	slab_state = UP;

	for (i = 0; i <= KMALLOC_SHIFT_HIGH; i++) {
		struct kmem_cache *s = kmalloc_caches[i];

		if (s) {
			unsigned int size = kmalloc_info[i].size;
			char *n = kasprintf(GFP_NOWAIT, "dma-kmalloc-%u", size);

			BUG_ON(!n);
			kmalloc_dma_caches[i] =
				create_kmalloc_cache(n, size, SLABF_CACHE_DMA | flags, 0, 0);
		}
	}
}

/* --- Large blocks and the ksize-based helpers --- */

void *kmalloc_order(size_t size, gfp_t flags, unsigned int order)
{
	struct page *page;

	flags |= __GFP_COMP;
	page = alloc_pages(flags, order);
	return page ? page_address(page) : NULL;
}
EXPORT_SYMBOL(kmalloc_order);

void *kmalloc_order_trace(size_t size, gfp_t flags, unsigned int order)
{
	/* The kmalloc trace event joins here with the trace-event catalogue. */
	return kmalloc_order(size, flags, order);
}
EXPORT_SYMBOL(kmalloc_order_trace);

static __always_inline void *__do_krealloc(const void *p, size_t new_size, gfp_t flags,
					   unsigned long caller)
{
	void *ret;
	size_t ks = 0;

	if (p)
		ks = ksize(p);
	if (ks >= new_size)
		return (void *)p;

	ret = __kmalloc_track_caller(new_size, flags, caller);
	if (ret && p)
		memcpy(ret, p, ks);
	return ret;
}

void *__krealloc(const void *p, size_t new_size, gfp_t flags)
{
	if (unlikely(!new_size))
		return ZERO_SIZE_BLOCK;
	return __do_krealloc(p, new_size, flags, _RET_IP_);
}
EXPORT_SYMBOL(__krealloc);

void *krealloc(const void *p, size_t new_size, gfp_t flags)
{
	void *ret;

	if (unlikely(!new_size)) {
		kfree(p);
		return ZERO_SIZE_BLOCK;
	}
	ret = __do_krealloc(p, new_size, flags, _RET_IP_);
	if (ret && p != ret)
		kfree(p);
	return ret;
}
EXPORT_SYMBOL(krealloc);

void kzfree(const void *p)
{
	void *mem = (void *)p;

	if (unlikely(ZERO_OR_NULL_PTR(mem)))
		return;
	memzero_explicit(mem, ksize(mem));
	kfree(mem);
}
EXPORT_SYMBOL(kzfree);

/* --- Bulk helpers --- */

void __kmem_cache_free_bulk(struct kmem_cache *s, size_t nr, void **p)
{
	size_t i;

	for (i = 0; i < nr; i++) {
		if (s)
			kmem_cache_free(s, p[i]);
		else
			kfree(p[i]);
	}
}

int __kmem_cache_alloc_bulk(struct kmem_cache *s, gfp_t flags, size_t nr, void **p)
{
	size_t i;

	for (i = 0; i < nr; i++) {
		void *x = p[i] = kmem_cache_alloc(s, flags);

		if (!x) {
			__kmem_cache_free_bulk(s, i, p);
			return 0;
		}
	}
	return (int)i;
}

/* --- Random free-list order --- */

/* A small LFSR113 (Tausworthe) generator: the shuffle only needs to be
 * unpredictable from outside, and one seed from the random pool per cache
 * keeps the table cheap. */
struct lfsr113_state {
	u32 s1, s2, s3, s4;
};

static u32 lfsr113_next(struct lfsr113_state *st)
{
#define TAUSWORTHE(s, a, b, c, d) ((((s) & (c)) << (d)) ^ ((((s) << (a)) ^ (s)) >> (b)))
	st->s1 = TAUSWORTHE(st->s1, 6U, 13U, 4294967294U, 18U);
	st->s2 = TAUSWORTHE(st->s2, 2U, 27U, 4294967288U, 2U);
	st->s3 = TAUSWORTHE(st->s3, 13U, 21U, 4294967280U, 7U);
	st->s4 = TAUSWORTHE(st->s4, 3U, 12U, 4294967168U, 13U);
#undef TAUSWORTHE
	return st->s1 ^ st->s2 ^ st->s3 ^ st->s4;
}

static void lfsr113_seed(struct lfsr113_state *st, u64 seed)
{
	u32 i = (u32)((seed >> 32) ^ (seed << 10) ^ seed);

	/* Each component needs a minimum of set high bits to leave its
	 * degenerate states. */
	st->s1 = (i = 1103515245U * i + 12345U) | 2U;
	st->s2 = (i = 1103515245U * i + 12345U) | 8U;
	st->s3 = (i = 1103515245U * i + 12345U) | 16U;
	st->s4 = (i = 1103515245U * i + 12345U) | 128U;
	for (i = 0; i < 10; i++)
		lfsr113_next(st);
}

int cache_random_seq_create(struct kmem_cache *s, unsigned int count, gfp_t gfp)
{
	struct lfsr113_state st;
	unsigned int i;

	if (count < 2 || s->random_seq)
		return 0;

	s->random_seq = (unsigned int *)kcalloc(count, sizeof(unsigned int), gfp);
	if (!s->random_seq)
		return -ENOMEM;

	lfsr113_seed(&st, get_random_u64());
	for (i = 0; i < count; i++)
		s->random_seq[i] = i;
	/* Fisher-Yates from the last entry down. */
	for (i = count - 1; i > 0; i--) {
		unsigned int j = lfsr113_next(&st) % (i + 1);
		unsigned int tmp = s->random_seq[i];

		s->random_seq[i] = s->random_seq[j];
		s->random_seq[j] = tmp;
	}
	return 0;
}

void cache_random_seq_destroy(struct kmem_cache *s)
{
	kfree(s->random_seq);
	s->random_seq = NULL;
}

} /* extern "C" */
