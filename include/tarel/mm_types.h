/* Page descriptors and address spaces. */
#ifndef _TAREL_MM_TYPES_H
#define _TAREL_MM_TYPES_H

#include <asm/mmu.h>
#include <asm/pgtable_types.h>
#include <tarel/atomic.h>
#include <tarel/cpumask.h>
#include <tarel/spinlock_types.h>
#include <tarel/types.h>

typedef unsigned long pgoff_t;

struct address_space;
struct user_namespace;
struct kmem_cache;
struct mem_cgroup;
struct dev_pagemap;
struct mm_struct;

/*
 * The descriptor of one physical page frame: exactly 64 bytes, one per
 * page frame, all of them in one virtually contiguous array indexed by
 * page frame number (the memory map).
 *
 * flags: bits 0-22 page flags (page-flags.h), bits 38-54 the last CPU and
 * PID of NUMA balancing, bits 55-57 the zone index, bits 58-63 the node.
 *
 * The five words after flags are shared by the users of a page; only one
 * view is live at a time.  The buddy allocator uses the first view: lru
 * links a free block's first page into its free list (or a page into a
 * per-CPU list), private holds a free block's order, index holds the
 * migrate type a page is accounted to while it travels between the buddy
 * lists, the per-CPU lists and the caller.
 *
 * freelist and counters of the slab view are one 16-byte aligned pair
 * (descriptors are 64 bytes in a 64-byte aligned array): the slab
 * allocator swaps them together with a 16-byte compare-exchange.  The
 * type itself keeps 8-byte alignment, so that walking a list of pages
 * from a list head elsewhere stays well-defined.
 */
struct page {
	unsigned long flags;
	union {
		struct {
			struct list_head lru;
			struct address_space *mapping;
			pgoff_t index;
			unsigned long private_; /* see page_private() */
		};
		struct {
			union {
				struct list_head slab_list;
				struct {
					struct page *next;
					int pages;    /* slabs on the CPU's partial list */
					int pobjects; /* approximate free objects there */
				};
			};
			struct kmem_cache *slab_cache;
			void *freelist; /* first free object */
			union {
				void *s_mem;
				unsigned long counters;
				struct {
					unsigned inuse : 16;
					unsigned objects : 15;
					unsigned frozen : 1;
				};
			};
		};
		struct { /* tail page of a compound page */
			unsigned long compound_head; /* head page address | 1 */
			unsigned char compound_dtor; /* first tail page only */
			unsigned char compound_order;
			atomic_t compound_mapcount;
		};
		struct { /* second tail page */
			unsigned long _compound_pad_1;
			unsigned long _compound_pad_2;
			struct list_head deferred_list;
		};
		struct { /* page-table page */
			unsigned long _pt_pad_1;
			struct page *pmd_huge_pte;
			unsigned long _pt_pad_2;
			union {
				struct mm_struct *pt_mm;
				atomic_t pt_frag_refcount;
			};
			spinlock_t *ptl; /* split lock (mm/memory.cc) */
		};
		struct { /* device memory */
			struct dev_pagemap *pgmap;
			unsigned long hmm_data;
			unsigned long _zd_pad_1;
		};
		struct callback_head callback_head;
	};
	union {
		/* -1 when the page is mapped nowhere. */
		atomic_t _mapcount;
		/* A page type is set by clearing its bit under the 0xf0000000
		 * base (see page-flags.h). */
		unsigned int page_type;
		unsigned int active;
		int units;
	};
	/* 0 for free and tail pages; 1 for a freshly allocated page. */
	atomic_t _refcount;
	struct mem_cgroup *mem_cgroup;
};

static_assert(sizeof(struct page) == 64, "the memory map holds 64-byte descriptors");
static_assert(__builtin_offsetof(struct page, freelist) % 16 == 0,
	      "freelist and counters are swapped as one 16-byte pair");
static_assert(__builtin_offsetof(struct page, compound_head) == __builtin_offsetof(struct page, lru),
	      "a tail page's head link overlays lru.next");

/* A cache of one page block that small fragments are carved from,
 * downwards from its end (networking's receive buffers).  The block's
 * reference count is raised once by a large bias; each fragment spends one
 * of it, so the block is freed when the cache and every fragment are done
 * with it. */
#define PAGE_FRAG_CACHE_MAX_SIZE 32768u
#define PAGE_FRAG_CACHE_MAX_ORDER 3

struct page_frag_cache {
	void *va;          /* the block, NULL when empty */
	u16 offset;        /* bytes still free below it */
	u16 size;          /* 32768 or 4096 */
	u32 pagecnt_bias;  /* references the cache still owns */
	bool pfmemalloc;   /* the block came from the reserves */
};

/* Address spaces.  Only what start-up touches so far; the address-space
 * code adds the rest (areas, page tables, counters, mmap_sem). */
struct mm_struct {
	/* Processors that may hold this address space in their TLBs. */
	struct cpumask cpu_bitmap;
	/* The top-level page table. */
	pgd_t *pgd;
	/* Users of the address space, and references on this structure
	 * (all users together hold one). */
	atomic_t mm_users;
	atomic_t mm_count;
	/* Architecture state: TLB identity and generation, LDT. */
	mm_context_t context;
	/* Guards installing PUD and PMD tables (and, for the kernel's own
	 * address space, PTE tables). */
	spinlock_t page_table_lock;
	/* MMF_* bits; the low two are the dumpable mode. */
	unsigned long flags;
	/* The user namespace the address space was made in. */
	struct user_namespace *user_ns;
};

static inline struct cpumask *mm_cpumask(struct mm_struct *mm)
{
	return &mm->cpu_bitmap;
}

extern "C" struct mm_struct init_mm;

#endif
