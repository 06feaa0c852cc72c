/* The cache record of the slab allocator and its per-processor state.
 *
 * Only the allocator (mm/) and code that inspects caches (debugging,
 * sysfs, the user-copy checks) include this; everyone else keeps struct
 * kmem_cache opaque through <tarel/slab.h>. */
#ifndef _TAREL_SLUB_DEF_H
#define _TAREL_SLUB_DEF_H

#include <tarel/list.h>
#include <tarel/nodemask.h>
#include <tarel/slab.h>
#include <tarel/types.h>

struct page;
struct kmem_cache_node;
struct mem_cgroup;

/* One processor's view of a cache.  {freelist, tid} change together by one
 * 16-byte compare-and-exchange on the processor's copy, so the pair must
 * stay first and 16-byte aligned. */
struct alignas(16) kmem_cache_cpu {
	void **freelist;   /* first free object of the current slab */
	unsigned long tid; /* transaction id: processor number + k * TID_STEP */
	struct page *page; /* the slab being allocated from, or NULL */
};
static_assert(__builtin_offsetof(struct kmem_cache_cpu, tid) == 8);

/* A slab geometry: page order in bits 16 and up, objects in bits 0-15. */
struct kmem_cache_order_objects {
	unsigned int x;
};

struct memcg_cache_array;

/* Memory-group side of a cache.  Root caches link into slab_root_caches;
 * copies made for a memory group point back at their root. */
struct memcg_cache_params {
	struct kmem_cache *root_cache; /* NULL for a root cache */
	/* Root cache: */
	struct memcg_cache_array *memcg_caches;
	struct list_head __root_caches_node;
	struct list_head children;
	bool dying;
	/* Group copy: */
	struct mem_cgroup *memcg;
	struct list_head children_node;
	struct list_head kmem_caches_node;
};

struct kmem_cache {
	struct kmem_cache_cpu *cpu_slab; /* per-CPU pointer */
	slab_flags_t flags;
	unsigned long min_partial;
	unsigned int size;	  /* slot size, metadata included */
	unsigned int object_size; /* what the caller may use */
	unsigned int offset;	  /* free pointer offset in the slot */
	struct kmem_cache_order_objects oo;
	struct kmem_cache_order_objects max;
	struct kmem_cache_order_objects min;
	gfp_t allocflags; /* added to every page request */
	int refcount;	  /* creators sharing it; -1: never merged yet */
	void (*ctor)(void *);
	unsigned int inuse;	   /* offset of the metadata after the object */
	unsigned int align;
	unsigned int red_left_pad; /* left red zone before each object */
	const char *name;
	struct list_head list; /* in slab_caches */
	/* The sysfs directory joins here with the cache attributes. */
	struct memcg_cache_params memcg_params;
	unsigned int max_attr_size;
	unsigned long random; /* key of the free-pointer encoding */
	unsigned int remote_node_defrag_ratio;
	unsigned int *random_seq; /* shuffled object offsets, or NULL */
	unsigned int useroffset;  /* user-copy window */
	unsigned int usersize;
	struct kmem_cache_node *node[MAX_NUMNODES];
};

#endif
