/* The slab allocator (SLUB).
 *
 * A cache hands out equal-sized objects from slabs: blocks of 2^order pages
 * cut into slots.  Each processor owns at most one slab per cache (its
 * "current" slab, frozen) and a private free list inside it; allocation and
 * free on that list are lock-free through a compare-and-exchange on the
 * processor's {freelist, tid} pair.  Every other slab with free objects
 * sits on its node's partial list under the node's raw list_lock.
 *
 * Real-time rules: there are no per-processor partial lists; the slow paths
 * run with interrupts off and turn them on only around the page allocator
 * (after start-up); slab pages that become empty while interrupts are off
 * are parked on a per-processor list (slub_free_list) and handed back to
 * the page allocator once interrupts are on again, because its locks sleep.
 *
 * Slab state lives in the head page: slab_cache, freelist and counters
 * (inuse:16, objects:15, frozen:1 in the low half of one 64-bit word).
 * {freelist, counters} change together, by a 16-byte compare-and-exchange
 * when the processor has one, otherwise under the page's bit lock (bit 0 of
 * the flags word) with interrupts disabled: a bit-lock holder must never be
 * interrupted by a free that spins on the same lock.
 *
 * Debug checks, tracking records, sysfs files and /proc/slabinfo attach at
 * the marked hooks when they arrive; cache flags that ask for them already
 * change the layout and disable merging. */
#include <asm/cpufeature.h>
#include <asm/msr.h>
#include <asm/processor.h>
#include <tarel/atomic.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/gfp.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/list.h>
#include <tarel/log2.h>
#include <tarel/mm.h>
#include <tarel/mutex.h>
#include <tarel/nodemask.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/random.h>
#include <tarel/ratelimit.h>
#include <tarel/rcupdate.h>
#include <tarel/slab.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>
#include <tarel/vmstat.h>

#include "slab.h"

/* The counters word of a slab page, as the page itself lays it out. */
union slab_counters {
	unsigned long counters;
	struct {
		unsigned inuse : 16;
		unsigned objects : 15;
		unsigned frozen : 1;
	};
};
static_assert(sizeof(union slab_counters) == sizeof(((struct page *)0)->counters));

enum { DEACTIVATE_TO_HEAD, DEACTIVATE_TO_TAIL };

extern "C" {

unsigned int slub_min_order;
unsigned int slub_max_order = 3;
unsigned int slub_min_objects;
slab_flags_t slub_debug;
int disable_higher_order_debug;

/* The cache of kmem_cache_node records (a variable named like the type it
 * allocates, so the type is always spelt "struct kmem_cache_node"). */
static struct kmem_cache *kmem_cache_node;

static DEFINE_PER_CPU(struct slub_free_list, slub_free_list);

/* Whether slab pages may use the 16-byte compare-and-exchange; decided once
 * at start-up from the processor's features. */
static bool slub_cmpxchg16b;

/* --- Small helpers --- */

static inline struct kmem_cache_node *get_node(struct kmem_cache *s, int node)
{
	return s->node[node];
}

#define for_each_kmem_cache_node(__s, __node, __n)                               \
	for (__node = 0; __node < (int)nr_node_ids; __node++)                    \
		if ((__n = get_node(__s, __node)))

static inline bool kmem_cache_debug(const struct kmem_cache *s)
{
	return s->flags & SLAB_DEBUG_FLAGS;
}

/* The head page of the block holding x (tail pages point at it). */
static inline struct page *slab_head_page(const void *x)
{
	return compound_head(virt_to_page(x));
}

static inline void *fixup_red_left(const struct kmem_cache *s, void *p)
{
	if (s->flags & SLABF_RED_ZONE)
		p = (char *)p + s->red_left_pad;
	return p;
}

static inline unsigned int slab_index(const void *p, const struct kmem_cache *s, const void *addr)
{
	return (unsigned int)(((const char *)p - (const char *)addr) / s->size);
}

static inline unsigned int order_objects(unsigned int order, unsigned int size)
{
	return (unsigned int)((PAGE_SIZE << order) / size);
}

static inline unsigned long next_tid(unsigned long tid)
{
	return tid + TID_STEP;
}

static inline unsigned long init_tid(int cpu)
{
	return (unsigned long)cpu;
}

/* The node the current processor allocates from.  One node until the
 * processor-to-node map exists. */
static inline int slab_local_node(void)
{
	return 0;
}

static inline bool node_match(struct page *page, int node)
{
	return node == NUMA_NO_NODE || page_to_nid(page) == node;
}

/* Slabs built from the emergency reserves serve only callers allowed to
 * use them.  The mark is the active bit, free on slab pages. */
static inline bool PageSlabPfmemalloc(const struct page *page)
{
	return test_bit(PG_active, &page->flags);
}

static inline bool pfmemalloc_match(struct page *page, gfp_t gfpflags)
{
	if (unlikely(PageSlabPfmemalloc(page)))
		return gfp_pfmemalloc_allowed(gfpflags);
	return true;
}

/* --- {freelist, counters} of a slab page --- */

static inline bool cmpxchg16b_local(void *ptr, unsigned long o1, unsigned long o2,
				    unsigned long n1, unsigned long n2)
{
	bool ret;

	__asm__ __volatile__("lock cmpxchg16b %1"
			     : "=@ccz"(ret), "+m"(*(unsigned __int128 *)ptr), "+a"(o1), "+d"(o2)
			     : "b"(n1), "c"(n2)
			     : "memory");
	return ret;
}

static inline void slab_lock(struct page *page)
{
	while (test_and_set_bit_lock(PG_locked, &page->flags))
		cpu_relax();
}

static inline void slab_unlock(struct page *page)
{
	clear_bit_unlock(PG_locked, &page->flags);
}

/* Interrupts are disabled by the caller. */
static inline bool __cmpxchg_double_slab(struct kmem_cache *s, struct page *page,
					 void *freelist_old, unsigned long counters_old,
					 void *freelist_new, unsigned long counters_new)
{
	if (s->flags & SLABF_CMPXCHG_DOUBLE) {
		if (cmpxchg16b_local(&page->freelist, (unsigned long)freelist_old, counters_old,
				     (unsigned long)freelist_new, counters_new))
			return true;
	} else {
		slab_lock(page);
		if (page->freelist == freelist_old && page->counters == counters_old) {
			page->freelist = freelist_new;
			page->counters = counters_new;
			slab_unlock(page);
			return true;
		}
		slab_unlock(page);
	}
	cpu_relax();
	return false;
}

static inline bool cmpxchg_double_slab(struct kmem_cache *s, struct page *page,
				       void *freelist_old, unsigned long counters_old,
				       void *freelist_new, unsigned long counters_new)
{
	unsigned long flags;
	bool ok;

	if (s->flags & SLABF_CMPXCHG_DOUBLE)
		return __cmpxchg_double_slab(s, page, freelist_old, counters_old, freelist_new,
					     counters_new);
	local_irq_save(flags);
	ok = __cmpxchg_double_slab(s, page, freelist_old, counters_old, freelist_new,
				   counters_new);
	local_irq_restore(flags);
	return ok;
}

/* The per-processor {freelist, tid} exchange.  Interrupts are masked for
 * the compare and the two stores, which makes it atomic against anything
 * else on this processor; a task that migrated meanwhile finds another
 * processor's tid and retries. */
static inline bool this_cpu_cmpxchg_double_slab(struct kmem_cache *s, void *old_freelist,
						unsigned long old_tid, void *new_freelist,
						unsigned long new_tid)
{
	struct kmem_cache_cpu *c;
	unsigned long flags;
	bool ok;

	local_irq_save(flags);
	c = raw_cpu_ptr(s->cpu_slab);
	ok = c->freelist == old_freelist && c->tid == old_tid;
	if (ok) {
		c->freelist = (void **)new_freelist;
		c->tid = new_tid;
	}
	local_irq_restore(flags);
	return ok;
}

/* Walks the slab pages of a list; the current page may be unlinked.  The
 * heads live in kmem_cache_node records, which are not aligned like struct
 * page, so the walk never turns a head into a page pointer. */
#define for_each_slab_page(pg, pos, tmp, head)                                   \
	for (pos = (head)->next, tmp = pos->next;                                \
	     pos != (head) && ((pg = list_entry(pos, struct page, slab_list)), true); \
	     pos = tmp, tmp = pos->next)

/* --- Node lists --- */

static inline void __add_partial(struct kmem_cache_node *n, struct page *page, int tail)
{
	n->nr_partial++;
	if (tail == DEACTIVATE_TO_TAIL)
		list_add_tail(&page->slab_list, &n->partial);
	else
		list_add(&page->slab_list, &n->partial);
}

static inline void add_partial(struct kmem_cache_node *n, struct page *page, int tail)
{
	__add_partial(n, page, tail);
}

static inline void remove_partial(struct kmem_cache_node *n, struct page *page)
{
	list_del(&page->slab_list);
	n->nr_partial--;
}

/* Full slabs are tracked only for the store-user debug mode. */
static void add_full(struct kmem_cache *s, struct kmem_cache_node *n, struct page *page)
{
	if (!(s->flags & SLABF_STORE_USER))
		return;
	list_add(&page->slab_list, &n->full);
}

static void remove_full(struct kmem_cache *s, struct kmem_cache_node *n, struct page *page)
{
	if (!(s->flags & SLABF_STORE_USER))
		return;
	list_del(&page->slab_list);
}

static inline unsigned long slabs_node(struct kmem_cache *s, int node)
{
	struct kmem_cache_node *n = get_node(s, node);

	return n ? atomic_long_read(&n->nr_slabs) : 0;
}

static inline void inc_slabs_node(struct kmem_cache *s, int node, int objects)
{
	struct kmem_cache_node *n = get_node(s, node);

	/* The very first slab of the kmem_cache_node cache comes before the
	 * record that would count it. */
	if (likely(n)) {
		atomic_long_inc(&n->nr_slabs);
		atomic_long_add(objects, &n->total_objects);
	}
}

static inline void dec_slabs_node(struct kmem_cache *s, int node, int objects)
{
	struct kmem_cache_node *n = get_node(s, node);

	atomic_long_dec(&n->nr_slabs);
	atomic_long_sub(objects, &n->total_objects);
}

static void init_kmem_cache_node(struct kmem_cache_node *n)
{
	n->nr_partial = 0;
	raw_spin_lock_init(&n->list_lock);
	INIT_LIST_HEAD(&n->partial);
	atomic_long_set(&n->nr_slabs, 0);
	atomic_long_set(&n->total_objects, 0);
	INIT_LIST_HEAD(&n->full);
}

/* --- Building and freeing slabs --- */

static void *setup_object(struct kmem_cache *s, struct page *page, void *object)
{
	/* Debug set-up of the object (red zones, poison, tracks) goes here. */
	if (unlikely(s->ctor))
		s->ctor(object);
	return object;
}

static inline struct page *alloc_slab_page(struct kmem_cache *s, gfp_t flags, int node,
					   struct kmem_cache_order_objects oo)
{
	unsigned int order = oo_order(oo);

	if (node == NUMA_NO_NODE)
		return alloc_pages(flags, order);
	return __alloc_pages_node(node, flags, order);
}

int init_cache_random_seq(struct kmem_cache *s)
{
	unsigned int count = oo_objects(s->oo);
	unsigned int i;
	int err;

	if (s->random_seq)
		return 0;

	err = cache_random_seq_create(s, count, GFP_KERNEL);
	if (err) {
		pr_err("SLUB: Unable to initialize free list for %s\n", s->name);
		return err;
	}

	/* Object indexes become byte offsets. */
	if (s->random_seq) {
		for (i = 0; i < count; i++)
			s->random_seq[i] *= s->size;
	}
	return 0;
}

static void __init init_freelist_randomization(void)
{
	struct kmem_cache *s;

	mutex_lock(&slab_mutex);
	list_for_each_entry(s, &slab_caches, list)
		init_cache_random_seq(s);
	mutex_unlock(&slab_mutex);
}

static void *next_freelist_entry(struct kmem_cache *s, unsigned long *pos, void *start,
				 unsigned long page_limit, unsigned long freelist_count)
{
	unsigned long idx;

	/* A smaller fall-back slab skips the offsets it does not have. */
	do {
		idx = s->random_seq[*pos];
		*pos += 1;
		if (*pos >= freelist_count)
			*pos = 0;
	} while (unlikely(idx >= page_limit));

	return (char *)start + idx;
}

static bool shuffle_freelist(struct kmem_cache *s, struct page *page)
{
	void *start, *cur, *next;
	unsigned long idx, pos, page_limit, freelist_count;

	if (page->objects < 2 || !s->random_seq)
		return false;

	freelist_count = oo_objects(s->oo);
	pos = get_random_int() % freelist_count;
	page_limit = (unsigned long)page->objects * s->size;
	start = fixup_red_left(s, page_address(page));

	cur = next_freelist_entry(s, &pos, start, page_limit, freelist_count);
	cur = setup_object(s, page, cur);
	page->freelist = cur;

	for (idx = 1; idx < page->objects; idx++) {
		next = next_freelist_entry(s, &pos, start, page_limit, freelist_count);
		next = setup_object(s, page, next);
		/* A loop in the free list would hand one object out twice. */
		BUG_ON(next == cur);
		set_freepointer(s, cur, next);
		cur = next;
	}
	set_freepointer(s, cur, NULL);
	return true;
}

static struct page *allocate_slab(struct kmem_cache *s, gfp_t flags, int node)
{
	struct page *page;
	struct kmem_cache_order_objects oo = s->oo;
	gfp_t alloc_gfp;
	void *start, *p, *next;
	unsigned int idx;
	bool enableirqs = false;

	flags &= gfp_allowed_mask;

	/* The page allocator's locks sleep once start-up is over, so it is
	 * called with interrupts on whatever the flags say; during start-up
	 * only a request that may reclaim turns them on, and never before
	 * start-up itself has turned them on. */
	if (system_state > SYSTEM_BOOTING)
		enableirqs = true;
	else if (gfpflags_allow_blocking(flags) && !early_boot_irqs_disabled)
		enableirqs = true;
	if (enableirqs)
		local_irq_enable();

	flags |= s->allocflags;

	/* The preferred order only if it comes cheaply. */
	alloc_gfp = (flags | __GFP_NOWARN | __GFP_NORETRY) & ~__GFP_NOFAIL;
	if (gfpflags_allow_blocking(alloc_gfp) && oo_order(oo) > oo_order(s->min))
		alloc_gfp = (alloc_gfp | __GFP_NOMEMALLOC) & ~(gfp_t)__GFP_RECLAIM;

	page = alloc_slab_page(s, alloc_gfp, node, oo);
	if (unlikely(!page)) {
		oo = s->min;
		alloc_gfp = flags;
		page = alloc_slab_page(s, alloc_gfp, node, oo);
		if (unlikely(!page))
			goto out;
	}

	page->objects = oo_objects(oo);
	page->slab_cache = s;
	__SetPageSlab(page);
	if (page_is_pfmemalloc(page))
		__set_bit(PG_active, &page->flags);

	start = page_address(page);
	if (unlikely(s->flags & SLABF_POISON))
		memset(start, POISON_INUSE, PAGE_SIZE << oo_order(oo));

	if (!shuffle_freelist(s, page)) {
		start = fixup_red_left(s, start);
		start = setup_object(s, page, start);
		page->freelist = start;
		for (idx = 0, p = start; idx < page->objects - 1; idx++) {
			next = (char *)p + s->size;
			next = setup_object(s, page, next);
			set_freepointer(s, p, next);
			p = next;
		}
		set_freepointer(s, p, NULL);
	}

	page->inuse = page->objects;
	page->frozen = 1;

out:
	if (enableirqs)
		local_irq_disable();
	if (!page)
		return NULL;

	mod_node_page_state(page_pgdat(page),
			    (s->flags & SLABF_RECLAIM_ACCOUNT) ? NR_SLAB_RECLAIMABLE
							      : NR_SLAB_UNRECLAIMABLE,
			    1L << oo_order(oo));
	inc_slabs_node(s, page_to_nid(page), page->objects);
	return page;
}

/* Bits a slab page may never be asked with. */
#define GFP_SLAB_BUG_MASK ((gfp_t)(__GFP_DMA32 | __GFP_HIGHMEM | ~__GFP_BITS_MASK))
#define GFP_RECLAIM_MASK                                                         \
	((gfp_t)(__GFP_RECLAIM | __GFP_HIGH | __GFP_IO | __GFP_FS | __GFP_NOWARN |  \
		 __GFP_RETRY_MAYFAIL | __GFP_NOFAIL | __GFP_NORETRY | __GFP_MEMALLOC | \
		 __GFP_NOMEMALLOC | __GFP_ATOMIC))
#define GFP_CONSTRAINT_MASK ((gfp_t)(__GFP_HARDWALL | __GFP_THISNODE))

static struct page *new_slab(struct kmem_cache *s, gfp_t flags, int node)
{
	if (unlikely(flags & GFP_SLAB_BUG_MASK)) {
		gfp_t invalid_mask = flags & GFP_SLAB_BUG_MASK;

		flags &= ~GFP_SLAB_BUG_MASK;
		pr_warn("Unexpected gfp: %#x (%pGg). Fixing up to gfp: %#x (%pGg). Fix your code!\n",
			invalid_mask, &invalid_mask, flags, &flags);
		dump_stack();
	}
	return allocate_slab(s, flags & (GFP_RECLAIM_MASK | GFP_CONSTRAINT_MASK), node);
}

static void __free_slab(struct kmem_cache *s, struct page *page)
{
	unsigned int order = compound_order(page);
	long pages = 1L << order;

	/* Consistency checks of the padding and every slot go here. */

	mod_node_page_state(page_pgdat(page),
			    (s->flags & SLABF_RECLAIM_ACCOUNT) ? NR_SLAB_RECLAIMABLE
							      : NR_SLAB_UNRECLAIMABLE,
			    -pages);

	__clear_bit(PG_active, &page->flags);
	__ClearPageSlab(page);
	/* Hand the page back with the allocator's view clean: mapping
	 * overlays slab_cache, index the free list, private the counters. */
	page->mapping = NULL;
	page->index = 0;
	page->private_ = 0;
	__free_pages(page, order);
}

static void rcu_free_slab(struct rcu_head *h)
{
	struct page *page = container_of(h, struct page, callback_head);

	__free_slab(page->slab_cache, page);
}

static void free_slab(struct kmem_cache *s, struct page *page)
{
	if (unlikely(s->flags & SLABF_DESTROY_BY_RCU)) {
		call_rcu(&page->callback_head, rcu_free_slab);
	} else if (irqs_disabled()) {
		struct slub_free_list *f = this_cpu_ptr(&slub_free_list);

		raw_spin_lock(&f->lock);
		list_add(&page->slab_list, &f->list);
		raw_spin_unlock(&f->lock);
	} else {
		__free_slab(s, page);
	}
}

static void discard_slab(struct kmem_cache *s, struct page *page)
{
	dec_slabs_node(s, page_to_nid(page), page->objects);
	free_slab(s, page);
}

/* Frees parked slab pages; interrupts on after start-up. */
static void free_delayed(struct list_head *h)
{
	while (!list_empty(h)) {
		struct page *page = list_first_entry(h, struct page, slab_list);

		list_del(&page->slab_list);
		__free_slab(page->slab_cache, page);
	}
}

/* Moves this processor's parked pages onto the caller's list. */
static void collect_parked_slabs(struct list_head *to_free)
{
	struct slub_free_list *f = this_cpu_ptr(&slub_free_list);

	raw_spin_lock(&f->lock);
	list_splice_init(&f->list, to_free);
	raw_spin_unlock(&f->lock);
}

/* --- Giving a processor's slab back: deactivation --- */

/* With consistency checks, a free chain link outside this slab's slots is
 * cut off rather than followed. */
static bool freelist_corrupted(struct kmem_cache *s, struct page *page, void **freelist,
			       void *nextfree)
{
	char *base, *p = (char *)nextfree;

	if (!(s->flags & SLABF_SANITY_CHECKS) || !nextfree)
		return false;
	base = (char *)page_address(page);
	p -= (s->flags & SLABF_RED_ZONE) ? s->red_left_pad : 0;
	if (p >= base && p < base + (unsigned long)page->objects * s->size &&
	    (unsigned long)(p - base) % s->size == 0)
		return false;
	pr_err("=============================================================================\n");
	pr_err("BUG %s (%s): Freechain corrupt\n", s->name, "Not tainted");
	pr_err("FIX %s: Isolate corrupted freechain\n", s->name);
	*freelist = NULL;
	return true;
}

/* Interrupts are disabled by the caller. */
static void deactivate_slab(struct kmem_cache *s, struct page *page, void *freelist,
			    struct kmem_cache_cpu *c)
{
	enum slab_modes { M_NONE, M_PARTIAL, M_FULL, M_FREE };
	struct kmem_cache_node *n = get_node(s, page_to_nid(page));
	enum slab_modes l = M_NONE, m = M_NONE;
	int tail = DEACTIVATE_TO_HEAD;
	bool lock = false;
	void *nextfree, *old_freelist, *new_freelist;
	union slab_counters old_c, new_c;

	/* Others freed into it meanwhile: its cache lines are cold. */
	if (page->freelist)
		tail = DEACTIVATE_TO_TAIL;

	/* Stage one: all but the last object of the processor's chain go
	 * back one by one, the slab staying frozen. */
	while (freelist && (nextfree = get_freepointer(s, freelist))) {
		void *prior;
		unsigned long counters;

		if (freelist_corrupted(s, page, &freelist, nextfree))
			break;
		do {
			prior = page->freelist;
			counters = page->counters;
			BUG_ON(prior == freelist);
			set_freepointer(s, freelist, prior);
			new_c.counters = counters;
			new_c.inuse--;
		} while (!__cmpxchg_double_slab(s, page, prior, counters, freelist,
						new_c.counters));
		freelist = nextfree;
	}

	/* Stage two: the last object goes back together with unfreezing,
	 * and the slab lands on the list its state calls for. */
redo:
	old_freelist = page->freelist;
	old_c.counters = page->counters;
	new_c.counters = old_c.counters;
	if (freelist) {
		new_c.inuse--;
		set_freepointer(s, freelist, old_freelist);
		new_freelist = freelist;
	} else {
		new_freelist = old_freelist;
	}
	new_c.frozen = 0;

	if (!new_c.inuse && n->nr_partial >= s->min_partial) {
		m = M_FREE;
	} else if (new_freelist) {
		m = M_PARTIAL;
		if (!lock) {
			lock = true;
			raw_spin_lock(&n->list_lock);
		}
	} else {
		m = M_FULL;
		if (kmem_cache_debug(s) && !lock) {
			lock = true;
			raw_spin_lock(&n->list_lock);
		}
	}

	if (l != m) {
		if (l == M_PARTIAL)
			remove_partial(n, page);
		else if (l == M_FULL)
			remove_full(s, n, page);

		if (m == M_PARTIAL)
			add_partial(n, page, tail);
		else if (m == M_FULL)
			add_full(s, n, page);
	}
	l = m;
	if (!__cmpxchg_double_slab(s, page, old_freelist, old_c.counters, new_freelist,
				   new_c.counters))
		goto redo;

	if (lock)
		raw_spin_unlock(&n->list_lock);

	if (m == M_FREE)
		discard_slab(s, page);

	c->page = NULL;
	c->freelist = NULL;
	c->tid = next_tid(c->tid);
}

static inline void flush_slab(struct kmem_cache *s, struct kmem_cache_cpu *c)
{
	deactivate_slab(s, c->page, c->freelist, c);
}

/* Interrupts disabled; cpu is the current processor. */
static inline void __flush_cpu_slab(struct kmem_cache *s, int cpu)
{
	struct kmem_cache_cpu *c = per_cpu_ptr(s->cpu_slab, cpu);

	if (c->page)
		flush_slab(s, c);
}

static void flush_cpu_slab(void *d)
{
	struct kmem_cache *s = (struct kmem_cache *)d;

	__flush_cpu_slab(s, smp_processor_id());
}

static bool has_cpu_slab(int cpu, void *info)
{
	struct kmem_cache *s = (struct kmem_cache *)info;
	struct kmem_cache_cpu *c = per_cpu_ptr(s->cpu_slab, cpu);

	return c->page != NULL;
}

/* Deactivates every processor's current slab of the cache and releases the
 * parked pages of every processor.  Only the calling processor runs until
 * the others are brought up; the cross-processor call joins here then. */
static void flush_all(struct kmem_cache *s)
{
	LIST_HEAD(tofree);
	unsigned long flags;
	int cpu;

	local_irq_save(flags);
	if (has_cpu_slab(smp_processor_id(), s))
		flush_cpu_slab(s);
	local_irq_restore(flags);

	for_each_online_cpu(cpu) {
		struct slub_free_list *f = &per_cpu(slub_free_list, cpu);

		raw_spin_lock_irqsave(&f->lock, flags);
		list_splice_init(&f->list, &tofree);
		raw_spin_unlock_irqrestore(&f->lock, flags);
		free_delayed(&tofree);
	}
}

/* --- The allocation slow path --- */

static inline void *acquire_slab(struct kmem_cache *s, struct kmem_cache_node *n,
				 struct page *page)
{
	void *freelist;
	unsigned long counters;
	union slab_counters new_c;

	freelist = page->freelist;
	counters = page->counters;
	new_c.counters = counters;
	new_c.inuse = page->objects;
	new_c.frozen = 1;

	if (!__cmpxchg_double_slab(s, page, freelist, counters, NULL, new_c.counters))
		return NULL;

	remove_partial(n, page);
	WARN_ON(!freelist);
	return freelist;
}

static void *get_partial_node(struct kmem_cache *s, struct kmem_cache_node *n,
			      struct kmem_cache_cpu *c, gfp_t flags)
{
	struct list_head *__pos, *__tmp;
	struct page *page;
	void *object = NULL;

	if (!n || !n->nr_partial)
		return NULL;

	raw_spin_lock(&n->list_lock);
	for_each_slab_page(page, __pos, __tmp, &n->partial) {
		void *t;

		if (!pfmemalloc_match(page, flags))
			continue;
		t = acquire_slab(s, n, page);
		if (!t)
			break;
		c->page = page;
		object = t;
		break; /* one slab: there are no per-processor partial lists */
	}
	raw_spin_unlock(&n->list_lock);
	return object;
}

/* Partial slabs of other nodes, taken with a probability set by the
 * cache's remote_node_defrag_ratio and only from nodes holding more than
 * min_partial of them.  Nodes are tried in id order until zone lists
 * order them by distance. */
static void *get_any_partial(struct kmem_cache *s, gfp_t flags, struct kmem_cache_cpu *c)
{
	int node, local = slab_local_node();

	if (!s->remote_node_defrag_ratio || rdtsc() % 1024 > s->remote_node_defrag_ratio)
		return NULL;

	for_each_node_state(node, N_NORMAL_MEMORY) {
		struct kmem_cache_node *n = get_node(s, node);
		void *object;

		if (node == local || !n || n->nr_partial <= s->min_partial)
			continue;
		object = get_partial_node(s, n, c, flags);
		if (object)
			return object;
	}
	return NULL;
}

static void *get_partial(struct kmem_cache *s, gfp_t flags, int node, struct kmem_cache_cpu *c)
{
	int searchnode = node == NUMA_NO_NODE ? slab_local_node() : node;
	void *object;

	object = get_partial_node(s, get_node(s, searchnode), c, flags);
	if (object || node != NUMA_NO_NODE)
		return object;
	return get_any_partial(s, flags, c);
}

static inline void *new_slab_objects(struct kmem_cache *s, gfp_t flags, int node,
				     struct kmem_cache_cpu **pc)
{
	void *freelist;
	struct kmem_cache_cpu *c = *pc;
	struct page *page;

	WARN_ON_ONCE(s->ctor && (flags & __GFP_ZERO));

	freelist = get_partial(s, flags, node, c);
	if (freelist)
		return freelist;

	page = new_slab(s, flags, node);
	if (page) {
		/* The page allocator may have let the task move. */
		c = raw_cpu_ptr(s->cpu_slab);
		if (c->page)
			flush_slab(s, c);

		freelist = page->freelist;
		page->freelist = NULL;
		c->page = page;
		*pc = c;
	}
	return freelist;
}

/* Takes the slab's whole free list for the processor; the slab stays
 * frozen only if it had one. */
static inline void *get_freelist(struct kmem_cache *s, struct page *page)
{
	union slab_counters new_c;
	unsigned long counters;
	void *freelist;

	do {
		freelist = page->freelist;
		counters = page->counters;
		new_c.counters = counters;
		new_c.inuse = page->objects;
		new_c.frozen = freelist != NULL;
	} while (!__cmpxchg_double_slab(s, page, freelist, counters, NULL, new_c.counters));
	return freelist;
}

static void slab_out_of_memory(struct kmem_cache *s, gfp_t gfpflags, int nid)
{
	static DEFINE_RATELIMIT_STATE(slub_oom_rs, 5 * HZ, 10);
	struct kmem_cache_node *n;
	int node;

	if ((gfpflags & __GFP_NOWARN) || !__ratelimit(&slub_oom_rs))
		return;

	pr_warn("SLUB: Unable to allocate memory on node %d, gfp=%#x(%pGg)\n", nid, gfpflags,
		&gfpflags);
	pr_warn("  cache: %s, object size: %u, buffer size: %u, default order: %u, min order: %u\n",
		s->name, s->object_size, s->size, oo_order(s->oo), oo_order(s->min));
	if (oo_order(s->min) > (unsigned int)get_order(s->object_size))
		pr_warn("  %s debugging increased min order, use slub_debug=O to disable.\n",
			s->name);

	for_each_kmem_cache_node(s, node, n) {
		unsigned long flags, nr_free = 0;
		struct list_head *__pos, *__tmp;
		struct page *page;

		raw_spin_lock_irqsave(&n->list_lock, flags);
		for_each_slab_page(page, __pos, __tmp, &n->partial)
			nr_free += page->objects - page->inuse;
		raw_spin_unlock_irqrestore(&n->list_lock, flags);
		pr_warn("  node %d: slabs: %ld, objs: %ld, free: %ld\n", node,
			atomic_long_read(&n->nr_slabs), atomic_long_read(&n->total_objects),
			(long)nr_free);
	}
}

/* The refill logic; interrupts are disabled. */
static void *___slab_alloc(struct kmem_cache *s, gfp_t gfpflags, int node, unsigned long addr,
			   struct kmem_cache_cpu *c, struct list_head *to_free)
{
	void *freelist;
	struct page *page;

	page = c->page;
	if (!page) {
		if (unlikely(node != NUMA_NO_NODE && !node_state(node, N_NORMAL_MEMORY)))
			node = NUMA_NO_NODE;
		goto new_slab;
	}
redo:
	if (unlikely(!node_match(page, node))) {
		if (!node_state(node, N_NORMAL_MEMORY)) {
			node = NUMA_NO_NODE;
			goto redo;
		}
		deactivate_slab(s, page, c->freelist, c);
		goto new_slab;
	}

	if (unlikely(!pfmemalloc_match(page, gfpflags))) {
		deactivate_slab(s, page, c->freelist, c);
		goto new_slab;
	}

	/* An interrupt or a migration may have refilled it. */
	freelist = c->freelist;
	if (freelist)
		goto load_freelist;

	freelist = get_freelist(s, page);
	if (!freelist) {
		c->page = NULL;
		c->tid = next_tid(c->tid);
		goto new_slab;
	}

load_freelist:
	c->freelist = (void **)get_freepointer(s, freelist);
	c->tid = next_tid(c->tid);
	goto out;

new_slab:
	freelist = new_slab_objects(s, gfpflags, node, &c);
	if (unlikely(!freelist)) {
		slab_out_of_memory(s, gfpflags, node);
		goto out;
	}

	page = c->page;
	if (likely(!kmem_cache_debug(s) && pfmemalloc_match(page, gfpflags)))
		goto load_freelist;

	/* Debugged caches check each object here (alloc_debug_processing)
	 * and come back for every allocation: the slab is given up at once. */
	deactivate_slab(s, page, get_freepointer(s, freelist), c);
out:
	collect_parked_slabs(to_free);
	return freelist;
}

static void *__slab_alloc(struct kmem_cache *s, gfp_t gfpflags, int node, unsigned long addr)
{
	struct kmem_cache_cpu *c;
	unsigned long flags;
	LIST_HEAD(tofree);
	void *p;

	local_irq_save(flags);
	c = this_cpu_ptr(s->cpu_slab);
	p = ___slab_alloc(s, gfpflags, node, addr, c, &tofree);
	local_irq_restore(flags);
	free_delayed(&tofree);
	return p;
}

/* --- The fast paths --- */

static inline struct kmem_cache *slab_pre_alloc_hook(struct kmem_cache *s, gfp_t flags)
{
	flags &= gfp_allowed_mask;
	if (should_failslab(s, flags))
		return NULL;
	/* The memory-group copy of the cache is chosen here once memory
	 * groups account kernel memory. */
	return s;
}

static __always_inline void *slab_alloc_node(struct kmem_cache *s, gfp_t gfpflags, int node,
					     unsigned long addr)
{
	void *object;
	struct kmem_cache_cpu *c;
	struct page *page;
	unsigned long tid;

	s = slab_pre_alloc_hook(s, gfpflags);
	if (!s)
		return NULL;
redo:
	/* tid and the structure must come from the same processor. */
	do {
		tid = READ_ONCE(raw_cpu_ptr(s->cpu_slab)->tid);
		c = raw_cpu_ptr(s->cpu_slab);
	} while (unlikely(tid != READ_ONCE(c->tid)));
	barrier();

	object = c->freelist;
	page = c->page;
	if (unlikely(!object || !page || !node_match(page, node))) {
		object = __slab_alloc(s, gfpflags, node, addr);
	} else {
		void *next = get_freepointer(s, object);

		if (unlikely(!this_cpu_cmpxchg_double_slab(s, object, tid, next, next_tid(tid))))
			goto redo;
		__builtin_prefetch(next ? (char *)next + s->offset : NULL);
	}

	if (unlikely(gfpflags & __GFP_ZERO) && object)
		memset(object, 0, s->object_size);
	return object;
}

static __always_inline void *slab_alloc(struct kmem_cache *s, gfp_t gfpflags, unsigned long addr)
{
	return slab_alloc_node(s, gfpflags, NUMA_NO_NODE, addr);
}

void *kmem_cache_alloc(struct kmem_cache *s, gfp_t gfpflags)
{
	return slab_alloc(s, gfpflags, _RET_IP_);
}
EXPORT_SYMBOL(kmem_cache_alloc);

void *kmem_cache_alloc_trace(struct kmem_cache *s, gfp_t gfpflags, size_t size)
{
	return slab_alloc(s, gfpflags, _RET_IP_);
}
EXPORT_SYMBOL(kmem_cache_alloc_trace);

void *kmem_cache_alloc_node(struct kmem_cache *s, gfp_t gfpflags, int node)
{
	return slab_alloc_node(s, gfpflags, node, _RET_IP_);
}
EXPORT_SYMBOL(kmem_cache_alloc_node);

void *kmem_cache_alloc_node_trace(struct kmem_cache *s, gfp_t gfpflags, int node, size_t size)
{
	return slab_alloc_node(s, gfpflags, node, _RET_IP_);
}
EXPORT_SYMBOL(kmem_cache_alloc_node_trace);

/* Returns head..tail, cnt objects of one slab, to that slab. */
static void __slab_free(struct kmem_cache *s, struct page *page, void *head, void *tail,
			int cnt, unsigned long addr)
{
	void *prior;
	bool was_frozen;
	union slab_counters new_c;
	unsigned long counters;
	struct kmem_cache_node *n = NULL;
	unsigned long flags = 0;

	/* Debugged caches check the free here (free_debug_processing). */

	do {
		if (unlikely(n)) {
			raw_spin_unlock_irqrestore(&n->list_lock, flags);
			n = NULL;
		}
		prior = page->freelist;
		counters = page->counters;
		/* Freeing the slab's first free object again would loop. */
		BUG_ON(tail == prior);
		set_freepointer(s, tail, prior);
		new_c.counters = counters;
		was_frozen = new_c.frozen;
		new_c.inuse -= cnt;
		if ((!new_c.inuse || !prior) && !was_frozen) {
			/* It may have to change lists. */
			n = get_node(s, page_to_nid(page));
			raw_spin_lock_irqsave(&n->list_lock, flags);
		}
	} while (!cmpxchg_double_slab(s, page, prior, counters, head, new_c.counters));

	if (likely(!n))
		return;

	if (unlikely(!new_c.inuse && n->nr_partial >= s->min_partial))
		goto slab_empty;

	if (!prior) {
		remove_full(s, n, page);
		add_partial(n, page, DEACTIVATE_TO_TAIL);
	}
	raw_spin_unlock_irqrestore(&n->list_lock, flags);
	return;

slab_empty:
	if (prior)
		remove_partial(n, page);
	else
		remove_full(s, n, page);
	raw_spin_unlock_irqrestore(&n->list_lock, flags);
	discard_slab(s, page);
}

static __always_inline void do_slab_free(struct kmem_cache *s, struct page *page, void *head,
					 void *tail, int cnt, unsigned long addr)
{
	void *tail_obj = tail ? tail : head;
	struct kmem_cache_cpu *c;
	unsigned long tid;

redo:
	do {
		tid = READ_ONCE(raw_cpu_ptr(s->cpu_slab)->tid);
		c = raw_cpu_ptr(s->cpu_slab);
	} while (unlikely(tid != READ_ONCE(c->tid)));
	barrier();

	if (likely(page == c->page)) {
		void **freelist = READ_ONCE(c->freelist);

		/* The same object freed twice in a row. */
		BUG_ON(freelist == tail_obj);
		set_freepointer(s, tail_obj, freelist);
		if (unlikely(!this_cpu_cmpxchg_double_slab(s, freelist, tid, head, next_tid(tid))))
			goto redo;
	} else {
		__slab_free(s, page, head, tail_obj, cnt, addr);
	}
}

static __always_inline void slab_free(struct kmem_cache *s, struct page *page, void *head,
				      void *tail, int cnt, unsigned long addr)
{
	/* Debug and memory-group free hooks go here. */
	do_slab_free(s, page, head, tail, cnt, addr);
}

/* The cache an object really belongs to; checked only when the cache asks
 * for consistency checks (or memory groups may hand out copies).  An
 * object of another cache goes back to its own cache: freeing it into the
 * caller's would thread it into a free list of the wrong geometry.  Memory
 * that is no slab object at all is not freed. */
static inline struct kmem_cache *cache_from_obj(struct kmem_cache *s, void *x)
{
	struct page *page;
	struct kmem_cache *cachep;

	if (!(s->flags & SLABF_SANITY_CHECKS))
		return s;

	page = slab_head_page(x);
	cachep = PageSlab(page) ? page->slab_cache : NULL;
	if (cachep && (cachep == s || cachep->memcg_params.root_cache == s))
		return cachep;

	pr_err("%s: Wrong slab cache. %s but object is from %s\n", __func__, s->name,
	       cachep ? cachep->name : "(none)");
	WARN_ON_ONCE(1);
	return cachep;
}

void kmem_cache_free(struct kmem_cache *s, void *x)
{
	s = cache_from_obj(s, x);
	if (!s)
		return;
	slab_free(s, slab_head_page(x), x, NULL, 1, _RET_IP_);
}
EXPORT_SYMBOL(kmem_cache_free);

/* --- Bulk --- */

struct detached_freelist {
	struct page *page;
	void *tail;
	void *freelist;
	int cnt;
	struct kmem_cache *s;
};

/* Collects, from the end of p, the objects of the last entry's slab into
 * one chain.  The scan gives up at the third object of another slab; the
 * next round starts at the first one passed over (returned + 1 entries
 * remain, or 0 when none was passed over). */
static inline size_t build_detached_freelist(struct kmem_cache *s, size_t size, void **p,
					     struct detached_freelist *df)
{
	size_t first_skipped_index = 0;
	int lookahead = 3;
	void *object;
	struct page *page;

	df->page = NULL;
	do {
		object = p[--size];
	} while (!object && size);

	if (!object)
		return 0;

	page = slab_head_page(object);
	if (!s) {
		/* A large kmalloc block goes back whole. */
		if (unlikely(!PageSlab(page))) {
			BUG_ON(!PageCompound(page));
			__free_pages(page, compound_order(page));
			p[size] = NULL;
			return size;
		}
		df->s = page->slab_cache;
	} else {
		df->s = cache_from_obj(s, object);
	}

	df->page = page;
	set_freepointer(df->s, object, NULL);
	df->tail = object;
	df->freelist = object;
	p[size] = NULL;
	df->cnt = 1;

	while (size) {
		object = p[--size];
		if (!object)
			continue;
		if (df->page == slab_head_page(object)) {
			set_freepointer(df->s, object, df->freelist);
			df->freelist = object;
			df->cnt++;
			p[size] = NULL;
			continue;
		}
		if (!--lookahead)
			break;
		if (!first_skipped_index)
			first_skipped_index = size + 1;
	}
	return first_skipped_index;
}

void kmem_cache_free_bulk(struct kmem_cache *s, size_t size, void **p)
{
	if (WARN_ON(!size))
		return;

	do {
		struct detached_freelist df;

		size = build_detached_freelist(s, size, p, &df);
		if (!df.page)
			continue;
		slab_free(df.s, df.page, df.freelist, df.tail, df.cnt, _RET_IP_);
	} while (likely(size));
}
EXPORT_SYMBOL(kmem_cache_free_bulk);

int kmem_cache_alloc_bulk(struct kmem_cache *s, gfp_t flags, size_t size, void **p)
{
	struct kmem_cache_cpu *c;
	unsigned long irqflags;
	LIST_HEAD(to_free);
	size_t i;

	s = slab_pre_alloc_hook(s, flags);
	if (unlikely(!s))
		return 0;

	local_irq_save(irqflags);
	c = this_cpu_ptr(s->cpu_slab);

	for (i = 0; i < size; i++) {
		void *object = c->freelist;

		if (unlikely(!object)) {
			/* Objects taken above did not advance tid yet. */
			c->tid = next_tid(c->tid);
			p[i] = ___slab_alloc(s, flags, NUMA_NO_NODE, _RET_IP_, c, &to_free);
			if (unlikely(!p[i]))
				goto error;
			c = this_cpu_ptr(s->cpu_slab);
			continue;
		}
		c->freelist = (void **)get_freepointer(s, object);
		p[i] = object;
	}
	c->tid = next_tid(c->tid);
	local_irq_restore(irqflags);
	free_delayed(&to_free);

	if (unlikely(flags & __GFP_ZERO)) {
		size_t j;

		for (j = 0; j < i; j++)
			memset(p[j], 0, s->object_size);
	}
	return (int)i;

error:
	local_irq_restore(irqflags);
	free_delayed(&to_free);
	__kmem_cache_free_bulk(s, i, p);
	return 0;
}
EXPORT_SYMBOL(kmem_cache_alloc_bulk);

/* --- kmalloc --- */

void *kmalloc_large_node(size_t size, gfp_t flags, int node)
{
	struct page *page;
	unsigned int order = get_order(size);

	flags |= __GFP_COMP;
	if (node == NUMA_NO_NODE)
		node = slab_local_node();
	page = __alloc_pages_node(node, flags, order);
	return page ? page_address(page) : NULL;
}
EXPORT_SYMBOL(kmalloc_large_node);

static __always_inline void *do_kmalloc_node(size_t size, gfp_t flags, int node,
					     unsigned long caller)
{
	struct kmem_cache *s;

	if (unlikely(size > KMALLOC_MAX_CACHE_SIZE)) {
		if (node == NUMA_NO_NODE)
			return kmalloc_order_trace(size, flags, get_order(size));
		return kmalloc_large_node(size, flags, node);
	}

	s = kmalloc_slab(size, flags);
	if (unlikely(ZERO_OR_NULL_PTR(s)))
		return s;
	return slab_alloc_node(s, flags, node, caller);
}

void *__kmalloc(size_t size, gfp_t flags)
{
	return do_kmalloc_node(size, flags, NUMA_NO_NODE, _RET_IP_);
}
EXPORT_SYMBOL(__kmalloc);

void *__kmalloc_node(size_t size, gfp_t flags, int node)
{
	return do_kmalloc_node(size, flags, node, _RET_IP_);
}
EXPORT_SYMBOL(__kmalloc_node);

void *__kmalloc_track_caller(size_t size, gfp_t flags, unsigned long caller)
{
	return do_kmalloc_node(size, flags, NUMA_NO_NODE, caller);
}
EXPORT_SYMBOL(__kmalloc_track_caller);

void *__kmalloc_node_track_caller(size_t size, gfp_t flags, int node, unsigned long caller)
{
	return do_kmalloc_node(size, flags, node, caller);
}
EXPORT_SYMBOL(__kmalloc_node_track_caller);

/* The padding belongs to the checks when the cache has them. */
static inline size_t slab_ksize(const struct kmem_cache *s)
{
	if (s->flags & (SLABF_RED_ZONE | SLABF_POISON))
		return s->object_size;
	if (s->flags & (SLABF_DESTROY_BY_RCU | SLABF_STORE_USER))
		return s->inuse;
	return s->size;
}

size_t ksize(const void *object)
{
	struct page *page;

	if (unlikely(ZERO_OR_NULL_PTR(object)))
		return 0;

	page = slab_head_page(object);
	if (unlikely(!PageSlab(page))) {
		WARN_ON(!PageCompound(page));
		return PAGE_SIZE << compound_order(page);
	}
	return slab_ksize(page->slab_cache);
}
EXPORT_SYMBOL(ksize);

void kfree(const void *x)
{
	struct page *page;
	void *object = (void *)x;

	if (unlikely(ZERO_OR_NULL_PTR(x)))
		return;

	page = slab_head_page(x);
	if (unlikely(!PageSlab(page))) {
		BUG_ON(!PageCompound(page));
		__free_pages(page, compound_order(page));
		return;
	}
	slab_free(page->slab_cache, page, object, NULL, 1, _RET_IP_);
}
EXPORT_SYMBOL(kfree);

void get_map(struct kmem_cache *s, struct page *page, unsigned long *map)
{
	void *p;
	void *addr = page_address(page);

	for (p = page->freelist; p; p = get_freepointer(s, p))
		set_bit(slab_index(p, s, addr), map);
}

/* --- Cache layout --- */

unsigned int slab_order(unsigned int size, unsigned int min_objects, unsigned int max_order,
			unsigned int fract_leftover)
{
	unsigned int min_order = slub_min_order;
	unsigned int order;

	if (order_objects(min_order, size) > MAX_OBJS_PER_PAGE)
		return get_order((unsigned long)size * MAX_OBJS_PER_PAGE) - 1;

	for (order = max(min_order, (unsigned int)get_order((unsigned long)min_objects * size));
	     order <= max_order; order++) {
		unsigned long slab_size = PAGE_SIZE << order;
		unsigned long rem = slab_size % size;

		if (rem <= slab_size / fract_leftover)
			break;
	}
	return order;
}

int calculate_order(unsigned int size)
{
	unsigned int order, min_objects, max_objects;

	min_objects = slub_min_objects;
	if (!min_objects)
		min_objects = 4 * (fls(nr_cpu_ids) + 1);
	max_objects = order_objects(slub_max_order, size);
	min_objects = min(min_objects, max_objects);

	while (min_objects > 1) {
		unsigned int fraction = 16;

		while (fraction >= 4) {
			order = slab_order(size, min_objects, slub_max_order, fraction);
			if (order <= slub_max_order)
				return (int)order;
			fraction /= 2;
		}
		min_objects--;
	}

	/* One object per slab, within the configured order... */
	order = slab_order(size, 1, slub_max_order, 1);
	if (order <= slub_max_order)
		return (int)order;

	/* ...or any order the page allocator has. */
	order = slab_order(size, 1, MAX_SLAB_ORDER, 1);
	if (order < MAX_SLAB_ORDER)
		return (int)order;
	return -ENOSYS;
}

int calculate_sizes(struct kmem_cache *s, int forced_order)
{
	slab_flags_t flags = s->flags;
	unsigned int size = s->object_size;
	int order;

	size = ALIGN(size, (unsigned int)sizeof(void *));

	/* Poisoning overwrites the object, so it only happens where nothing
	 * needs the free object's contents. */
	if ((flags & SLABF_POISON) && !(flags & SLABF_DESTROY_BY_RCU) && !s->ctor)
		s->flags |= SLABF_OBJECT_POISON;
	else
		s->flags &= ~SLABF_OBJECT_POISON;

	/* Room for a right red zone even when the object fills its words. */
	if ((flags & SLABF_RED_ZONE) && size == s->object_size)
		size += sizeof(void *);

	s->inuse = size;

	/* The free pointer moves behind the object when the object's
	 * contents must survive while it is free. */
	if ((flags & (SLABF_DESTROY_BY_RCU | SLABF_POISON)) || s->ctor) {
		s->offset = size;
		size += sizeof(void *);
	}

	if (flags & SLABF_STORE_USER)
		size += 2 * SLUB_TRACK_SIZE;

	if (flags & SLABF_RED_ZONE) {
		size += sizeof(void *);
		s->red_left_pad = ALIGN((unsigned int)sizeof(void *), s->align);
		size += s->red_left_pad;
	}

	size = ALIGN(size, s->align);
	s->size = size;
	if (forced_order >= 0)
		order = forced_order;
	else
		order = calculate_order(size);
	if (order < 0)
		return 0;

	s->allocflags = 0;
	if (order)
		s->allocflags |= __GFP_COMP;
	if (s->flags & SLABF_CACHE_DMA)
		s->allocflags |= GFP_DMA;
	if (s->flags & SLABF_CACHE_DMA32)
		s->allocflags |= GFP_DMA32;
	if (s->flags & SLABF_RECLAIM_ACCOUNT)
		s->allocflags |= __GFP_RECLAIMABLE;

	s->oo = oo_make((unsigned int)order, size);
	s->min = oo_make((unsigned int)get_order(size), size);
	if (oo_objects(s->oo) > oo_objects(s->max))
		s->max = s->oo;

	return !!oo_objects(s->oo);
}

static void set_min_partial(struct kmem_cache *s, unsigned long min)
{
	if (min < 5)
		min = 5;
	else if (min > 10)
		min = 10;
	s->min_partial = min;
}

/* --- Per-node and per-processor structures --- */

/* The first record of the kmem_cache_node cache cannot come from that
 * cache's allocator: take it out of a fresh slab by hand. */
static void early_kmem_cache_node_alloc(int node)
{
	struct page *page;
	struct kmem_cache_node *n;

	BUG_ON(kmem_cache_node->size < sizeof(struct kmem_cache_node));

	page = new_slab(kmem_cache_node, GFP_NOWAIT, node);
	BUG_ON(!page);
	if (page_to_nid(page) != node) {
		pr_err("SLUB: Unable to allocate memory from node %d\n", node);
		pr_err("SLUB: Allocating a useless per node structure in order to be able to continue\n");
	}

	n = (struct kmem_cache_node *)page->freelist;
	BUG_ON(!n);
	page->freelist = get_freepointer(kmem_cache_node, n);
	page->inuse = 1;
	page->frozen = 0;
	kmem_cache_node->node[node] = n;
	init_kmem_cache_node(n);
	inc_slabs_node(kmem_cache_node, node, page->objects);

	/* The slab has no lock yet and no one else can see it. */
	__add_partial(n, page, DEACTIVATE_TO_HEAD);
}

static void free_kmem_cache_nodes(struct kmem_cache *s)
{
	int node;
	struct kmem_cache_node *n;

	for_each_kmem_cache_node(s, node, n) {
		s->node[node] = NULL;
		kmem_cache_free(kmem_cache_node, n);
	}
}

static int init_kmem_cache_nodes(struct kmem_cache *s)
{
	int node;

	for_each_node_state(node, N_NORMAL_MEMORY) {
		struct kmem_cache_node *n;

		if (slab_state == DOWN) {
			early_kmem_cache_node_alloc(node);
			continue;
		}
		n = (struct kmem_cache_node *)kmem_cache_alloc_node(kmem_cache_node, GFP_KERNEL,
								    node);
		if (!n) {
			free_kmem_cache_nodes(s);
			return 0;
		}
		init_kmem_cache_node(n);
		s->node[node] = n;
	}
	return 1;
}

static int alloc_kmem_cache_cpus(struct kmem_cache *s)
{
	int cpu;

	s->cpu_slab = (struct kmem_cache_cpu *)__alloc_percpu(sizeof(struct kmem_cache_cpu),
							       2 * sizeof(void *));
	if (!s->cpu_slab)
		return 0;
	for_each_possible_cpu(cpu)
		per_cpu_ptr(s->cpu_slab, cpu)->tid = init_tid(cpu);
	return 1;
}

void __kmem_cache_release(struct kmem_cache *s)
{
	cache_random_seq_destroy(s);
	free_percpu(s->cpu_slab);
	free_kmem_cache_nodes(s);
}

bool __kmem_cache_empty(struct kmem_cache *s)
{
	int node;
	struct kmem_cache_node *n;

	for_each_kmem_cache_node(s, node, n)
		if (n->nr_partial || slabs_node(s, node))
			return false;
	return true;
}

int __kmem_cache_create(struct kmem_cache *s, slab_flags_t flags)
{
	s->flags = kmem_cache_flags(s->size, flags, s->name);
	s->random = get_random_long();

	if (!calculate_sizes(s, -1))
		goto error;
	if (disable_higher_order_debug) {
		/* Debug metadata must not raise the order the object needs. */
		if (get_order(s->size) > get_order(s->object_size)) {
			s->flags &= ~DEBUG_METADATA_FLAGS;
			s->offset = 0;
			if (!calculate_sizes(s, -1))
				goto error;
		}
	}

	if (slub_cmpxchg16b && (s->flags & SLAB_NO_CMPXCHG) == 0)
		s->flags |= SLABF_CMPXCHG_DOUBLE;

	set_min_partial(s, ilog2(s->size) / 2);
	s->remote_node_defrag_ratio = 1000;

	if (slab_state >= UP) {
		if (init_cache_random_seq(s))
			goto error;
	}

	if (!init_kmem_cache_nodes(s))
		goto error_seq;

	if (alloc_kmem_cache_cpus(s))
		return 0; /* sysfs registration joins here once sysfs is up */

	free_kmem_cache_nodes(s);
error_seq:
	cache_random_seq_destroy(s);
error:
	if (flags & SLABF_PANIC)
		panic("Cannot create slab %s size=%u realsize=%u order=%u offset=%u flags=%lx\n",
		      s->name, s->size, s->size, oo_order(s->oo), s->offset,
		      (unsigned long)flags);
	return -EINVAL;
}

struct kmem_cache *__kmem_cache_alias(const char *name, unsigned int size, unsigned int align,
				      slab_flags_t flags, void (*ctor)(void *))
{
	struct kmem_cache *s;

	s = find_mergeable(size, align, flags, name, ctor);
	if (s) {
		s->refcount++;
		/* The merged user may touch more of each object. */
		s->object_size = max(s->object_size, size);
		s->inuse = max(s->inuse, ALIGN(size, (unsigned int)sizeof(void *)));
		/* The sysfs alias link of the new name joins here. */
	}
	return s;
}

/* --- Emptying a cache --- */

/* The slab error report of a slab that still holds objects. */
static void list_slab_objects(struct kmem_cache *s, struct page *page)
{
	pr_err("=============================================================================\n");
	pr_err("BUG %s (%s): Objects remaining in %s on __kmem_cache_shutdown()\n", s->name,
	       "Not tainted", s->name);
	pr_err("-----------------------------------------------------------------------------\n\n");
	pr_err("INFO: Slab 0x%p objects=%u used=%u fp=0x%p flags=0x%04lx\n", page, page->objects,
	       page->inuse, page->freelist, page->flags);
}

/* Interrupts must be on: the empty slabs go straight to the page
 * allocator. */
static void free_partial(struct kmem_cache *s, struct kmem_cache_node *n)
{
	LIST_HEAD(discard);
	struct list_head *__pos, *__tmp;
	struct page *page;

	BUG_ON(irqs_disabled());
	raw_spin_lock_irq(&n->list_lock);
	for_each_slab_page(page, __pos, __tmp, &n->partial) {
		if (!page->inuse) {
			remove_partial(n, page);
			list_add(&page->slab_list, &discard);
		} else {
			list_slab_objects(s, page);
		}
	}
	raw_spin_unlock_irq(&n->list_lock);

	for_each_slab_page(page, __pos, __tmp, &discard)
		discard_slab(s, page);
}

int __kmem_cache_shutdown(struct kmem_cache *s)
{
	int node;
	struct kmem_cache_node *n;

	flush_all(s);
	for_each_kmem_cache_node(s, node, n) {
		free_partial(s, n);
		if (n->nr_partial || slabs_node(s, node))
			return 1;
	}
	/* The sysfs directory's removal is queued here once sysfs is up. */
	return 0;
}

#define SHRINK_PROMOTE_MAX 32

int __kmem_cache_shrink(struct kmem_cache *s)
{
	int node, i;
	struct kmem_cache_node *n;
	struct list_head *__pos, *__tmp;
	struct page *page;
	struct list_head discard;
	struct list_head promote[SHRINK_PROMOTE_MAX];
	unsigned long flags;
	int ret = 0;

	flush_all(s);
	for_each_kmem_cache_node(s, node, n) {
		INIT_LIST_HEAD(&discard);
		for (i = 0; i < SHRINK_PROMOTE_MAX; i++)
			INIT_LIST_HEAD(promote + i);

		raw_spin_lock_irqsave(&n->list_lock, flags);
		/* Bucket by free objects; the fullest slabs go to the front so
		 * that allocation fills them first. */
		for_each_slab_page(page, __pos, __tmp, &n->partial) {
			int free = page->objects - page->inuse;

			barrier(); /* free is read once */
			BUG_ON(free <= 0);
			if (free == page->objects) {
				list_move(&page->slab_list, &discard);
				n->nr_partial--;
			} else if (free <= SHRINK_PROMOTE_MAX) {
				list_move(&page->slab_list, promote + free - 1);
			}
		}
		for (i = SHRINK_PROMOTE_MAX - 1; i >= 0; i--)
			list_splice(promote + i, &n->partial);
		raw_spin_unlock_irqrestore(&n->list_lock, flags);

		for_each_slab_page(page, __pos, __tmp, &discard)
			discard_slab(s, page);

		if (slabs_node(s, node))
			ret = 1;
	}
	return ret;
}

/* Processor hot-plug tear-down: a dead processor's slabs go back to their
 * nodes.  Registered once processor hot-plug states exist. */
int slub_cpu_dead(unsigned int cpu)
{
	struct kmem_cache *s;
	unsigned long flags;

	mutex_lock(&slab_mutex);
	list_for_each_entry(s, &slab_caches, list) {
		local_irq_save(flags);
		__flush_cpu_slab(s, (int)cpu);
		local_irq_restore(flags);
	}
	mutex_unlock(&slab_mutex);
	return 0;
}

/* --- Start-up --- */

static int __init setup_slub_min_order(char *str)
{
	unsigned int v;

	if (str && *str == '=')
		str++;
	if (str && !kstrtouint(str, 0, &v))
		slub_min_order = v;
	return 1;
}
__setup("slub_min_order=", setup_slub_min_order);

static int __init setup_slub_max_order(char *str)
{
	int v;

	if (str && *str == '=')
		str++;
	if (str && !kstrtoint(str, 0, &v))
		slub_max_order = (unsigned int)v;
	/* Unsigned, so a negative value also ends at the limit. */
	slub_max_order = min(slub_max_order, (unsigned int)MAX_SLAB_ORDER - 1);
	return 1;
}
__setup("slub_max_order=", setup_slub_max_order);

static int __init setup_slub_min_objects(char *str)
{
	unsigned int v;

	if (str && *str == '=')
		str++;
	if (str && !kstrtouint(str, 0, &v))
		slub_min_objects = v;
	return 1;
}
__setup("slub_min_objects=", setup_slub_min_objects);

/* Whether caches of memory groups get sysfs directories (used with sysfs). */
static bool memcg_sysfs_enabled;

static int __init setup_slub_memcg_sysfs(char *str)
{
	int v;

	if (str && *str == '=')
		str++;
	/* Text that is not a number leaves the setting alone. */
	if (str && !kstrtoint(str, 0, &v))
		memcg_sysfs_enabled = v != 0;
	return 1;
}
__setup("slub_memcg_sysfs=", setup_slub_memcg_sysfs);

/* Moves a statically allocated boot cache into an object of the kmem_cache
 * cache; slabs already made point at the copy afterwards. */
static struct kmem_cache *__init bootstrap(struct kmem_cache *static_cache)
{
	int node;
	struct kmem_cache *s = (struct kmem_cache *)kmem_cache_zalloc(kmem_cache, GFP_NOWAIT);
	struct kmem_cache_node *n;
	unsigned long flags;

	BUG_ON(!s);
	memcpy(s, static_cache, kmem_cache->object_size);

	/* The processor's slab would keep pointing at the static record. */
	local_irq_save(flags);
	__flush_cpu_slab(s, smp_processor_id());
	local_irq_restore(flags);
	for_each_kmem_cache_node(s, node, n) {
		struct list_head *__pos, *__tmp;
		struct page *p;

		for_each_slab_page(p, __pos, __tmp, &n->partial)
			p->slab_cache = s;
		for_each_slab_page(p, __pos, __tmp, &n->full)
			p->slab_cache = s;
	}
	slab_init_memcg_params(s);
	list_add(&s->list, &slab_caches);
	memcg_link_cache(s);
	return s;
}

void __init kmem_cache_init(void)
{
	static struct kmem_cache boot_kmem_cache, boot_kmem_cache_node;
	int cpu;

	for_each_possible_cpu(cpu) {
		raw_spin_lock_init(&per_cpu(slub_free_list, cpu).lock);
		INIT_LIST_HEAD(&per_cpu(slub_free_list, cpu).list);
	}

	slub_cmpxchg16b = boot_cpu_has(X86_FEATURE_CX16);

	kmem_cache_node = &boot_kmem_cache_node;
	kmem_cache = &boot_kmem_cache;

	create_boot_cache(kmem_cache_node, "kmem_cache_node", sizeof(struct kmem_cache_node),
			  SLABF_HWCACHE_ALIGN, 0, 0);

	/* The memory hot-plug notifier registers here once memory hot-plug
	 * exists. */

	/* kmem_cache_node records can now be allocated. */
	slab_state = PARTIAL;

	create_boot_cache(kmem_cache, "kmem_cache",
			  offsetof(struct kmem_cache, node) +
				  nr_node_ids * sizeof(struct kmem_cache_node *),
			  SLABF_HWCACHE_ALIGN, 0, 0);

	kmem_cache = bootstrap(&boot_kmem_cache);
	kmem_cache_node = bootstrap(&boot_kmem_cache_node);

	setup_kmalloc_cache_index_table();
	create_kmalloc_caches(0);

	init_freelist_randomization();

	/* The "slub:dead" processor hot-plug state registers here once
	 * processor hot-plug exists (slub_cpu_dead). */

	pr_info("SLUB: HWalign=%d, Order=%u-%u, MinObjects=%u, CPUs=%u, Nodes=%d\n",
		boot_cpu_data.x86_cache_alignment > 0 ? boot_cpu_data.x86_cache_alignment : 64,
		slub_min_order, slub_max_order, slub_min_objects, nr_cpu_ids, (int)nr_node_ids);
}

void __init kmem_cache_init_late(void)
{
}

} /* extern "C" */
