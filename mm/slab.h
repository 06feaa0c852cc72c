/* Private declarations of the slab allocator, shared by mm/slub.cc (the
 * allocator proper), mm/slab_common.cc (cache creation, merging, size
 * classes) and mm/usercopy.cc. */
#ifndef _MM_SLAB_H
#define _MM_SLAB_H

#include <tarel/list.h>
#include <tarel/mm_types.h>
#include <tarel/mutex.h>
#include <tarel/slab.h>
#include <tarel/slub_def.h>
#include <tarel/spinlock.h>
#include <tarel/types.h>

/* Flag sets (see the flag table in <tarel/slab.h>). */
#define SLAB_DEBUG_FLAGS                                                         \
	(SLABF_SANITY_CHECKS | SLABF_RED_ZONE | SLABF_POISON | SLABF_STORE_USER | SLABF_TRACE)
#define DEBUG_METADATA_FLAGS (SLABF_RED_ZONE | SLABF_POISON | SLABF_STORE_USER)
#define SLAB_NO_CMPXCHG (SLABF_SANITY_CHECKS | SLABF_STORE_USER | SLABF_TRACE)
#define SLAB_NEVER_MERGE                                                         \
	(SLABF_RED_ZONE | SLABF_POISON | SLABF_STORE_USER | SLABF_TRACE |        \
	 SLABF_DESTROY_BY_RCU | SLABF_NOLEAKTRACE)
#define SLAB_MERGE_SAME                                                          \
	(SLABF_CACHE_DMA | SLABF_CACHE_DMA32 | SLABF_RECLAIM_ACCOUNT | SLABF_ACCOUNT)
/* Everything a caller may pass, and what a cache keeps of it. */
#define SLAB_FLAGS_PERMITTED 0x04bfed00U
#define CACHE_CREATE_MASK (SLAB_FLAGS_PERMITTED & ~SLABF_MEM_SPREAD)

static_assert(SLAB_DEBUG_FLAGS == 0x00210d00 && DEBUG_METADATA_FLAGS == 0x10c00);
static_assert(SLAB_NO_CMPXCHG == 0x210100 && SLAB_NEVER_MERGE == 0x00a90c00);
static_assert(SLAB_MERGE_SAME == 0x0402c000 && CACHE_CREATE_MASK == 0x04afed00);
static_assert(SLAB_FLAGS_PERMITTED ==
	      (SLAB_DEBUG_FLAGS | SLABF_HWCACHE_ALIGN | SLABF_CACHE_DMA | SLABF_CACHE_DMA32 |
	       SLABF_RECLAIM_ACCOUNT | SLABF_PANIC | SLABF_DESTROY_BY_RCU | SLABF_MEM_SPREAD |
	       SLABF_NOLEAKTRACE | SLABF_ACCOUNT));

/* Values written into objects and slabs. */
#define SLUB_RED_ACTIVE 0xcc
#define SLUB_RED_INACTIVE 0xbb
#define POISON_INUSE 0x5a
/* The size of one allocation or free track record (store-user debugging):
 * caller address, 16 return addresses, processor, pid, time. */
#define SLUB_TRACK_SIZE 152

/* Transaction ids advance by the smallest power of two not below the
 * largest processor count, so tid % TID_STEP names the processor. */
#define TID_STEP 512UL

/* Object counts live in 16 bits of an order/objects word and 15 bits of a
 * slab's counters. */
#define MAX_OBJS_PER_PAGE 32767
#define OO_SHIFT 16
#define OO_MASK ((1U << OO_SHIFT) - 1)
/* Orders above this are never used for slabs. */
#define MAX_SLAB_ORDER 11

enum slab_state {
	DOWN,	      /* nothing works */
	PARTIAL,      /* kmem_cache_node records can be allocated */
	PARTIAL_NODE, /* unused here: kept for the order of states */
	UP,	      /* every kmalloc cache exists */
	FULL,	      /* sysfs is up */
};

/* Per cache and memory node. */
struct kmem_cache_node {
	raw_spinlock_t list_lock; /* taken with interrupts off */
	unsigned long nr_partial;
	struct list_head partial;
	atomic_long_t nr_slabs;
	atomic_long_t total_objects;
	struct list_head full; /* store-user debugging only */
};

/* Slab pages whose release was postponed because they became empty with
 * interrupts disabled: the page allocator takes sleeping locks here. */
struct slub_free_list {
	raw_spinlock_t lock;
	struct list_head list;
};

/* Memory-group copies of a root cache, one per group id. */
struct memcg_cache_array {
	struct rcu_head rcu;
	struct kmem_cache *entries[];
};

struct kmalloc_info_struct {
	const char *name;
	unsigned int size;
};

extern "C" {
extern enum slab_state slab_state;
extern struct mutex slab_mutex;
extern struct list_head slab_caches;
extern struct list_head slab_root_caches;
extern struct kmem_cache *kmem_cache;
extern bool slab_nomerge;
extern unsigned int slub_min_order;
extern unsigned int slub_max_order;
extern unsigned int slub_min_objects;
extern slab_flags_t slub_debug;
extern int disable_higher_order_debug;

extern struct kmem_cache *kmalloc_caches[KMALLOC_SHIFT_HIGH + 1];
extern struct kmem_cache *kmalloc_dma_caches[KMALLOC_SHIFT_HIGH + 1];
extern const struct kmalloc_info_struct kmalloc_info[];
extern u8 size_index[24];

/* Size classes. */
struct kmem_cache *kmalloc_slab(size_t size, gfp_t flags);
void new_kmalloc_cache(int idx, slab_flags_t flags);
void setup_kmalloc_cache_index_table(void);
void create_kmalloc_caches(slab_flags_t flags);
struct kmem_cache *create_kmalloc_cache(const char *name, unsigned int size, slab_flags_t flags,
					unsigned int useroffset, unsigned int usersize);
void create_boot_cache(struct kmem_cache *s, const char *name, unsigned int size,
		       slab_flags_t flags, unsigned int useroffset, unsigned int usersize);

/* Creation, merging and release. */
unsigned int calculate_alignment(slab_flags_t flags, unsigned int align, unsigned int size);
int slab_unmergeable(struct kmem_cache *s);
struct kmem_cache *find_mergeable(unsigned int size, unsigned int align, slab_flags_t flags,
				  const char *name, void (*ctor)(void *));
struct kmem_cache *__kmem_cache_alias(const char *name, unsigned int size, unsigned int align,
				      slab_flags_t flags, void (*ctor)(void *));
slab_flags_t kmem_cache_flags(unsigned int object_size, slab_flags_t flags, const char *name);
int __kmem_cache_create(struct kmem_cache *s, slab_flags_t flags);
int __kmem_cache_shutdown(struct kmem_cache *s);
int __kmem_cache_shrink(struct kmem_cache *s);
void __kmem_cache_release(struct kmem_cache *s);
bool __kmem_cache_empty(struct kmem_cache *s);
void slab_kmem_cache_release(struct kmem_cache *s);
int shutdown_cache(struct kmem_cache *s);
int cache_random_seq_create(struct kmem_cache *s, unsigned int count, gfp_t gfp);
void cache_random_seq_destroy(struct kmem_cache *s);
void slab_init_memcg_params(struct kmem_cache *s);
void memcg_link_cache(struct kmem_cache *s);
bool should_failslab(struct kmem_cache *s, gfp_t flags);

/* Layout: exposed for the geometry tests. */
int calculate_sizes(struct kmem_cache *s, int forced_order);
int calculate_order(unsigned int size);
unsigned int slab_order(unsigned int size, unsigned int min_objects, unsigned int max_order,
			unsigned int fract_leftover);

/* Generic bulk helpers. */
int __kmem_cache_alloc_bulk(struct kmem_cache *s, gfp_t flags, size_t nr, void **p);
void __kmem_cache_free_bulk(struct kmem_cache *s, size_t nr, void **p);

/* Objects on a slab's free list, as a bitmap of object indexes. */
void get_map(struct kmem_cache *s, struct page *page, unsigned long *map);
}

static inline bool is_root_cache(const struct kmem_cache *s)
{
	return !s->memcg_params.root_cache;
}

static inline unsigned int oo_order(struct kmem_cache_order_objects x)
{
	return x.x >> OO_SHIFT;
}

static inline unsigned int oo_objects(struct kmem_cache_order_objects x)
{
	return x.x & OO_MASK;
}

static inline struct kmem_cache_order_objects oo_make(unsigned int order, unsigned int size)
{
	struct kmem_cache_order_objects x = {(order << OO_SHIFT) +
					     (unsigned int)((4096UL << order) / size)};
	return x;
}

/* Free pointers are stored scrambled: next ^ random ^ byteswap(address of
 * the stored word).  An overwritten or forged pointer decodes to garbage
 * instead of an address of the attacker's choosing; NULL is stored in the
 * same encoded form. */
static inline void *freelist_ptr(const struct kmem_cache *s, void *ptr, unsigned long ptr_addr)
{
	return (void *)((unsigned long)ptr ^ s->random ^ __builtin_bswap64(ptr_addr));
}

static inline void *get_freepointer(const struct kmem_cache *s, void *object)
{
	unsigned long addr = (unsigned long)object + s->offset;

	return freelist_ptr(s, *(void **)addr, addr);
}

static inline void set_freepointer(const struct kmem_cache *s, void *object, void *fp)
{
	unsigned long addr = (unsigned long)object + s->offset;

	*(void **)addr = freelist_ptr(s, fp, addr);
}

#endif
