/* Kernel virtual areas.
 *
 * The vmalloc window [VMALLOC_START, VMALLOC_END) is handed out in
 * vmap_area records kept in one red-black tree and one list, both in
 * address order, under vmap_area_lock.  A stretch with a purpose carries a
 * vm_struct as well.
 *
 * Unmapping never flushes the TLB by itself: a released stretch is pushed
 * on vmap_purge_list and stays reserved (so its stale TLB entries cannot
 * alias a new mapping) until the pages waiting there exceed
 * lazy_max_pages(); then one purge flushes a single span covering all of
 * them and returns their address space.
 *
 * Small vm_map_ram mappings avoid the global tree: they are bump-allocated
 * from per-CPU 4 MiB vmap blocks under the block's own lock. */

#include <asm/cmpxchg.h>
#include <asm/pgalloc.h>
#include <asm/pgtable.h>
#include <asm/tlbflush.h>
#include <asm/topology.h>
#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/gfp.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/llist.h>
#include <tarel/log2.h>
#include <tarel/mm.h>
#include <tarel/mutex.h>
#include <tarel/notifier.h>
#include <tarel/percpu.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/radix-tree.h>
#include <tarel/rbtree.h>
#include <tarel/rcupdate.h>
#include <tarel/slab.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/sprintf.h>
#include <tarel/start_kernel.h>
#include <tarel/stdarg.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>
#include <tarel/workqueue.h>

/* The part of an allocation mask that says how hard to try; records and
 * page arrays allocated on behalf of a request inherit only that. */
#ifndef GFP_RECLAIM_MASK
#define GFP_RECLAIM_MASK                                                          \
	(__GFP_RECLAIM | __GFP_HIGH | __GFP_IO | __GFP_FS | __GFP_NOWARN |        \
	 __GFP_RETRY_MAYFAIL | __GFP_NOFAIL | __GFP_NORETRY | __GFP_MEMALLOC |    \
	 __GFP_NOMEMALLOC)
#endif

/* I/O mappings are aligned to their own size rounded up to a power of two,
 * at most 1 GiB, so large ones can later use large pages. */
#define IOREMAP_MAX_ORDER 30

#define PAGE_ALIGNED(addr) IS_ALIGNED((unsigned long)(addr), PAGE_SIZE)

/* A vmap block: 4 MiB, 1024 pages. */
#define VMAP_BBMAP_BITS 1024UL
#define VMAP_BLOCK_SIZE (VMAP_BBMAP_BITS * PAGE_SIZE)

extern "C" {

/* --- Small helpers --- */

/* ceil(log2(n)) for n > 0. */
static unsigned int order_of_size(unsigned long n)
{
	unsigned int order = 0;

	while (order < BITS_PER_LONG && (1UL << order) < n)
		order++;
	return order;
}

static inline struct vmap_area *node_to_va(struct rb_node *n)
{
	return n ? rb_entry(n, struct vmap_area, rb_node) : NULL;
}

/* List changes that RCU readers of the list may race with: a reader sees
 * either the old or the new neighbour, never a half-linked entry. */
static inline void list_add_after_rcu(struct list_head *entry, struct list_head *prev)
{
	struct list_head *next = prev->next;

	entry->next = next;
	entry->prev = prev;
	rcu_assign_pointer(prev->next, entry);
	next->prev = entry;
}

static inline void list_add_tail_rcu_entry(struct list_head *entry, struct list_head *head)
{
	list_add_after_rcu(entry, head->prev);
}

static inline void list_del_rcu_entry(struct list_head *entry)
{
	struct list_head *prev = entry->prev, *next = entry->next;

	next->prev = prev;
	WRITE_ONCE(prev->next, next);
	/* next stays valid for readers standing on the entry. */
	entry->prev = NULL;
}

#define list_for_each_entry_rcu_walk(pos, head, member)                          \
	for (pos = list_entry(rcu_dereference((head)->next), __typeof__(*pos), member); \
	     &pos->member != (head);                                                 \
	     pos = list_entry(rcu_dereference(pos->member.next), __typeof__(*pos), member))

/* Temporary: the page allocator's failure report (warn_alloc) does not
 * exist yet; this one prints the message with the mask, rate-limited,
 * unless the caller asked for no warnings.  The page allocator's own
 * replaces it. */
__attribute__((weak)) __printf(3, 4) void warn_alloc(gfp_t gfp_mask, nodemask_t *nodemask,
						   const char *fmt, ...)
{
	char msg[128];
	va_list args;

	if ((gfp_mask & __GFP_NOWARN) || !printk_ratelimit())
		return;
	va_start(args, fmt);
	vscnprintf(msg, sizeof(msg), fmt, args);
	va_end(args);
	pr_warn("%s, mode:%#x\n", msg, gfp_mask);
}

/* Temporary: process page tables get the kernel's top-level entries when
 * they are created and there are none yet, so no stale copy of a vmalloc
 * entry can exist elsewhere.  The address-space code's own version, which
 * walks every process table, replaces this one. */
__attribute__((weak)) void vmalloc_sync_unmappings(void)
{
}

/* Temporary: likewise, while the kernel's page table is the only one, a
 * new vmalloc mapping is already everywhere it can be needed. */
__attribute__((weak)) void vmalloc_sync_mappings(void)
{
}

/* --- Page-table fill and clear --- */

/* A table entry holds only table bits; anything else (a large-page bit,
 * no-execute, stray software bits) means it is not a table. */
static inline bool pgd_bad(pgd_t pgd)
{
	return (pgd_val(pgd) & PTE_FLAGS_MASK & ~(_KERNPG_TABLE | _PAGE_USER)) != 0;
}

static inline bool pud_bad(pud_t pud)
{
	return (pud_val(pud) & PTE_FLAGS_MASK & ~(_KERNPG_TABLE | _PAGE_USER)) != 0;
}

static inline bool pmd_bad(pmd_t pmd)
{
	return (pmd_val(pmd) & PTE_FLAGS_MASK & ~_PAGE_USER) != _KERNPG_TABLE;
}

/* An entry that cannot be a table is reported and dropped rather than
 * walked into. */
static bool pgd_none_or_clear_bad(pgd_t *pgd)
{
	if (pgd_none(*pgd))
		return true;
	if (unlikely(pgd_bad(*pgd))) {
		pr_err("vmalloc: bad pgd %016lx\n", pgd_val(*pgd));
		set_pgd(pgd, __pgd(0));
		return true;
	}
	return false;
}

static bool pud_none_or_clear_bad(pud_t *pud)
{
	if (pud_none(*pud))
		return true;
	if (unlikely(pud_bad(*pud))) {
		pr_err("vmalloc: bad pud %016lx\n", pud_val(*pud));
		pud_clear(pud);
		return true;
	}
	return false;
}

static bool pmd_none_or_clear_bad(pmd_t *pmd)
{
	if (pmd_none(*pmd))
		return true;
	if (unlikely(pmd_bad(*pmd))) {
		pr_err("vmalloc: bad pmd %016lx\n", pmd_val(*pmd));
		pmd_clear(pmd);
		return true;
	}
	return false;
}

static void vunmap_pte_range(pmd_t *pmd, unsigned long addr, unsigned long end)
{
	pte_t *pte = pte_offset_kernel(pmd, addr);

	do {
		pte_t ptent = __pte(xchg(&pte->pte, 0UL));

		WARN_ON(!pte_none(ptent) && !pte_present(ptent));
	} while (pte++, addr += PAGE_SIZE, addr != end);
}

static void vunmap_pmd_range(pud_t *pud, unsigned long addr, unsigned long end)
{
	pmd_t *pmd = pmd_offset(pud, addr);
	unsigned long next;

	do {
		next = pmd_addr_end(addr, end);
		if (pmd_clear_huge(pmd))
			continue;
		if (pmd_none_or_clear_bad(pmd))
			continue;
		vunmap_pte_range(pmd, addr, next);
	} while (pmd++, addr = next, addr != end);
}

static void vunmap_pud_range(p4d_t *p4d, unsigned long addr, unsigned long end)
{
	pud_t *pud = pud_offset(p4d, addr);
	unsigned long next;

	do {
		next = pud_addr_end(addr, end);
		if (pud_clear_huge(pud))
			continue;
		if (pud_none_or_clear_bad(pud))
			continue;
		vunmap_pmd_range(pud, addr, next);
	} while (pud++, addr = next, addr != end);
}

void vunmap_page_range(unsigned long addr, unsigned long end)
{
	unsigned long next;
	pgd_t *pgd;

	BUG_ON(addr >= end);
	pgd = pgd_offset_k(addr);
	do {
		next = pgd_addr_end(addr, end);
		if (pgd_none_or_clear_bad(pgd))
			continue;
		vunmap_pud_range(p4d_offset(pgd, addr), addr, next);
	} while (pgd++, addr = next, addr != end);
}

static int vmap_pte_range(pmd_t *pmd, unsigned long addr, unsigned long end, pgprot_t prot,
			  struct page **pages, int *nr)
{
	pte_t *pte = pte_alloc_kernel(pmd, addr);

	if (!pte)
		return -ENOMEM;
	do {
		struct page *page = pages[*nr];

		/* A live entry here means two owners of one address. */
		if (WARN_ON(!pte_none(*pte)))
			return -ENOMEM;
		if (WARN_ON(!page))
			return -ENOMEM;
		set_pte(pte, pfn_pte(page_to_pfn(page), prot));
		(*nr)++;
	} while (pte++, addr += PAGE_SIZE, addr != end);
	return 0;
}

static int vmap_pmd_range(pud_t *pud, unsigned long addr, unsigned long end, pgprot_t prot,
			  struct page **pages, int *nr)
{
	pmd_t *pmd = pmd_alloc(&init_mm, pud, addr);
	unsigned long next;

	if (!pmd)
		return -ENOMEM;
	do {
		next = pmd_addr_end(addr, end);
		if (vmap_pte_range(pmd, addr, next, prot, pages, nr))
			return -ENOMEM;
	} while (pmd++, addr = next, addr != end);
	return 0;
}

static int vmap_pud_range(p4d_t *p4d, unsigned long addr, unsigned long end, pgprot_t prot,
			  struct page **pages, int *nr)
{
	pud_t *pud = pud_alloc(&init_mm, p4d, addr);
	unsigned long next;

	if (!pud)
		return -ENOMEM;
	do {
		next = pud_addr_end(addr, end);
		if (vmap_pmd_range(pud, addr, next, prot, pages, nr))
			return -ENOMEM;
	} while (pud++, addr = next, addr != end);
	return 0;
}

/* Maps pages[0 ..] over [start, end); the number of pages mapped or
 * -ENOMEM.  Pages mapped before a failure stay mapped: the caller
 * unmaps. */
int vmap_page_range_noflush(unsigned long start, unsigned long end, pgprot_t prot,
			    struct page **pages)
{
	unsigned long addr = start;
	unsigned long next;
	int nr = 0;
	pgd_t *pgd;

	BUG_ON(addr >= end);
	pgd = pgd_offset_k(addr);
	do {
		next = pgd_addr_end(addr, end);
		if (vmap_pud_range(p4d_offset(pgd, addr), addr, next, prot, pages, &nr))
			return -ENOMEM;
	} while (pgd++, addr = next, addr != end);
	return nr;
}

/* No cache flush is needed on this architecture: caches are physically
 * tagged. */
static int vmap_page_range(unsigned long start, unsigned long end, pgprot_t prot,
			   struct page **pages)
{
	return vmap_page_range_noflush(start, end, prot, pages);
}

int is_vmalloc_or_module_addr(const void *x)
{
	unsigned long addr = (unsigned long)x;

	if (addr >= MODULES_VADDR && addr < MODULES_END)
		return 1;
	return is_vmalloc_addr(x);
}
EXPORT_SYMBOL(is_vmalloc_or_module_addr);

bool is_vmalloc_addr(const void *x)
{
	unsigned long addr = (unsigned long)x;

	return addr >= VMALLOC_START && addr < VMALLOC_END;
}
EXPORT_SYMBOL(is_vmalloc_addr);

struct page *vmalloc_to_page(const void *vmalloc_addr)
{
	unsigned long addr = (unsigned long)vmalloc_addr;
	pgd_t *pgd = pgd_offset_k(addr);
	p4d_t *p4d;
	pud_t *pud;
	pmd_t *pmd;
	pte_t pte;

	if (pgd_none(*pgd))
		return NULL;
	p4d = p4d_offset(pgd, addr);
	pud = pud_offset(p4d, addr);
	/* Large mappings never come from this allocator: finding one means the
	 * address was not ours. */
	if (pud_none(*pud))
		return NULL;
	if (WARN_ON_ONCE(pud_bad(*pud)))
		return NULL;
	pmd = pmd_offset(pud, addr);
	if (pmd_none(*pmd))
		return NULL;
	if (WARN_ON_ONCE(pmd_bad(*pmd)))
		return NULL;
	pte = __pte(READ_ONCE(pte_offset_kernel(pmd, addr)->pte));
	if (!(pte_val(pte) & _PAGE_PRESENT))
		return NULL;
	return pfn_to_page(pte_pfn(pte));
}
EXPORT_SYMBOL(vmalloc_to_page);

unsigned long vmalloc_to_pfn(const void *vmalloc_addr)
{
	struct page *page = vmalloc_to_page(vmalloc_addr);

	return page ? page_to_pfn(page) : 0;
}
EXPORT_SYMBOL(vmalloc_to_pfn);

/* --- The area tree --- */

static DEFINE_SPINLOCK(vmap_area_lock);
/* Serialises purges; the lazy trigger only tries it. */
static DEFINE_MUTEX(vmap_purge_lock);
static LIST_HEAD(vmap_area_list);
static LLIST_HEAD(vmap_purge_list);
static struct rb_root vmap_area_root = RB_ROOT;
static atomic_long_t vmap_lazy_nr = ATOMIC_LONG_INIT(0);
static BLOCKING_NOTIFIER_HEAD(vmap_notify_list);

/* The search cache: the node after which the last search ended, the
 * largest hole seen below it, and the start and alignment of that
 * request. */
static struct rb_node *free_vmap_cache;
static unsigned long cached_hole_size;
static unsigned long cached_vstart;
static unsigned long cached_align;

/* Where per-CPU chunks are placed next: below this address. */
static unsigned long vmap_area_pcpu_hole;

bool vmap_initialized;

static struct vmap_area *__find_vmap_area(unsigned long addr)
{
	struct rb_node *n = vmap_area_root.rb_node;

	while (n) {
		struct vmap_area *va = rb_entry(n, struct vmap_area, rb_node);

		if (addr < va->va_start)
			n = n->rb_left;
		else if (addr >= va->va_end)
			n = n->rb_right;
		else
			return va;
	}
	return NULL;
}

static void __insert_vmap_area(struct vmap_area *va)
{
	struct rb_node **p = &vmap_area_root.rb_node;
	struct rb_node *parent = NULL;
	struct rb_node *tmp;

	while (*p) {
		struct vmap_area *tmp_va;

		parent = *p;
		tmp_va = rb_entry(parent, struct vmap_area, rb_node);
		if (va->va_start < tmp_va->va_end)
			p = &(*p)->rb_left;
		else if (va->va_end > tmp_va->va_start)
			p = &(*p)->rb_right;
		else
			BUG();
	}

	rb_link_node(&va->rb_node, parent, p);
	rb_insert_color(&va->rb_node, &vmap_area_root);

	/* The list follows the tree's order. */
	tmp = rb_prev(&va->rb_node);
	if (tmp)
		list_add_after_rcu(&va->list, &node_to_va(tmp)->list);
	else
		list_add_after_rcu(&va->list, &vmap_area_list);
}

static void __free_vmap_area(struct vmap_area *va)
{
	BUG_ON(RB_EMPTY_NODE(&va->rb_node));

	if (free_vmap_cache) {
		if (va->va_end < cached_vstart) {
			free_vmap_cache = NULL;
		} else {
			struct vmap_area *cache = node_to_va(free_vmap_cache);

			/* A hole opens below the cached point: search from
			 * in front of it next time. */
			if (va->va_start <= cache->va_start)
				free_vmap_cache = rb_prev(&va->rb_node);
		}
	}
	rb_erase(&va->rb_node, &vmap_area_root);
	RB_CLEAR_NODE(&va->rb_node);
	list_del_rcu_entry(&va->list);

	if (va->va_end > VMALLOC_START && va->va_end <= VMALLOC_END)
		vmap_area_pcpu_hole = max(vmap_area_pcpu_hole, va->va_end);

	kfree_rcu(va, callback_head);
}

static void free_vmap_area(struct vmap_area *va)
{
	spin_lock(&vmap_area_lock);
	__free_vmap_area(va);
	spin_unlock(&vmap_area_lock);
}

struct vmap_area *find_vmap_area(unsigned long addr)
{
	struct vmap_area *va;

	spin_lock(&vmap_area_lock);
	va = __find_vmap_area(addr);
	spin_unlock(&vmap_area_lock);
	return va;
}

/* First fit for [addr, addr + size) at or after vstart, aligned; 0 when
 * nothing fits below vend.  Called with vmap_area_lock held. */
static bool find_free_range(unsigned long size, unsigned long align, unsigned long vstart,
			    unsigned long vend, unsigned long *out)
{
	struct vmap_area *first = NULL;
	unsigned long addr;

	/* A request that could fit somewhere the cache would skip starts
	 * from the window's beginning. */
	if (!free_vmap_cache || size < cached_hole_size || vstart < cached_vstart ||
	    align < cached_align) {
		cached_hole_size = 0;
		free_vmap_cache = NULL;
	}
	cached_vstart = vstart;
	cached_align = align;

	if (free_vmap_cache) {
		first = node_to_va(free_vmap_cache);
		addr = ALIGN(first->va_end, align);
		if (addr < vstart) {
			cached_hole_size = 0;
			free_vmap_cache = NULL;
			first = NULL;
		} else if (addr + size < addr) {
			return false;
		}
	}

	if (!free_vmap_cache) {
		struct rb_node *n = vmap_area_root.rb_node;

		addr = ALIGN(vstart, align);
		if (addr + size < addr)
			return false;

		first = NULL;
		while (n) {
			struct vmap_area *tmp = rb_entry(n, struct vmap_area, rb_node);

			if (tmp->va_end >= addr) {
				first = tmp;
				if (tmp->va_start <= addr)
					break;
				n = n->rb_left;
			} else {
				n = n->rb_right;
			}
		}
	}

	/* Step over every area the candidate runs into. */
	while (first && addr + size > first->va_start && addr + size <= vend) {
		if (addr + cached_hole_size < first->va_start)
			cached_hole_size = first->va_start - addr;
		addr = ALIGN(first->va_end, align);
		if (addr + size < addr)
			return false;
		if (list_is_last(&first->list, &vmap_area_list))
			break;
		first = list_next_entry(first, list);
	}

	if (addr + size > vend || addr < vstart)
		return false;
	*out = addr;
	return true;
}

struct vmap_area *alloc_vmap_area(unsigned long size, unsigned long align, unsigned long vstart,
				  unsigned long vend, int node, gfp_t gfp_mask)
{
	struct vmap_area *va;
	unsigned long addr;
	int purged = 0;

	BUG_ON(!size);
	BUG_ON(offset_in_page(size));
	BUG_ON(!is_power_of_2(align));

	va = (struct vmap_area *)kmalloc_node(sizeof(*va), gfp_mask & GFP_RECLAIM_MASK, node);
	if (unlikely(!va))
		return (struct vmap_area *)ERR_PTR(-ENOMEM);

retry:
	spin_lock(&vmap_area_lock);
	if (find_free_range(size, align, vstart, vend, &addr)) {
		va->va_start = addr;
		va->va_end = addr + size;
		va->flags = 0;
		va->vm = NULL;
		__insert_vmap_area(va);
		free_vmap_cache = &va->rb_node;
		spin_unlock(&vmap_area_lock);

		BUG_ON(!IS_ALIGNED(va->va_start, align));
		BUG_ON(va->va_start < vstart);
		BUG_ON(va->va_end > vend);
		return va;
	}
	spin_unlock(&vmap_area_lock);

	/* Lazily released stretches may be all that is in the way. */
	if (!purged) {
		purge_vmap_area_lazy();
		purged = 1;
		goto retry;
	}

	if (gfpflags_allow_blocking(gfp_mask)) {
		unsigned long freed = 0;

		blocking_notifier_call_chain(&vmap_notify_list, 0, &freed);
		if (freed > 0) {
			purged = 0;
			goto retry;
		}
	}

	if (!(gfp_mask & __GFP_NOWARN) && printk_ratelimit())
		pr_warn("vmap allocation for size %lu failed: use vmalloc=<size> to increase size\n",
			size);
	kfree(va);
	return (struct vmap_area *)ERR_PTR(-EBUSY);
}

int register_vmap_purge_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_register(&vmap_notify_list, nb);
}
EXPORT_SYMBOL(register_vmap_purge_notifier);

int unregister_vmap_purge_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_unregister(&vmap_notify_list, nb);
}
EXPORT_SYMBOL(unregister_vmap_purge_notifier);

/* --- Lazy release and purge --- */

unsigned long lazy_max_pages(void)
{
	return lazy_max_pages_for_cpus(num_online_cpus());
}

void set_iounmap_nonlazy(void)
{
	atomic_long_set(&vmap_lazy_nr, lazy_max_pages() + 1);
}

/* Flushes once for everything on the purge list and returns its address
 * space.  Called with vmap_purge_lock held; true when anything was
 * purged. */
static bool __purge_vmap_area_lazy(unsigned long start, unsigned long end)
{
	struct llist_node *valist;
	struct vmap_area *va, *n_va;

	valist = llist_del_all(&vmap_purge_list);
	if (!valist)
		return false;

	llist_for_each_entry(va, valist, purge_list) {
		if (va->va_start < start)
			start = va->va_start;
		if (va->va_end > end)
			end = va->va_end;
	}

	flush_tlb_kernel_range(start, end);

	spin_lock(&vmap_area_lock);
	llist_for_each_entry_safe(va, n_va, valist, purge_list) {
		long nr = (va->va_end - va->va_start) >> PAGE_SHIFT;

		__free_vmap_area(va);
		atomic_long_sub(nr, &vmap_lazy_nr);
	}
	spin_unlock(&vmap_area_lock);
	return true;
}

static void try_purge_vmap_area_lazy(void)
{
	if (mutex_trylock(&vmap_purge_lock)) {
		__purge_vmap_area_lazy(ULONG_MAX, 0);
		mutex_unlock(&vmap_purge_lock);
	}
}

static void purge_fragmented_blocks_allcpus(void);

void purge_vmap_area_lazy(void)
{
	mutex_lock(&vmap_purge_lock);
	purge_fragmented_blocks_allcpus();
	__purge_vmap_area_lazy(ULONG_MAX, 0);
	mutex_unlock(&vmap_purge_lock);
}

/* Hands an unmapped area to the lazy purge.  Takes no lock. */
static void free_vmap_area_noflush(struct vmap_area *va)
{
	long nr_lazy;

	nr_lazy = atomic_long_add_return((va->va_end - va->va_start) >> PAGE_SHIFT,
					 &vmap_lazy_nr);
	llist_add(&va->purge_list, &vmap_purge_list);

	/* Past the threshold the freeing task purges, if no purge runs
	 * already. */
	if (unlikely(nr_lazy > (long)lazy_max_pages()))
		try_purge_vmap_area_lazy();
}

/* An area whose owner has let go of it: only the purge may touch it now. */
static void mark_lazy_free(struct vmap_area *va)
{
	spin_lock(&vmap_area_lock);
	va->flags |= VAF_LAZY_FREE;
	spin_unlock(&vmap_area_lock);
}

static void free_unmap_vmap_area(struct vmap_area *va)
{
	vunmap_page_range(va->va_start, va->va_end);
	free_vmap_area_noflush(va);
}

/* --- vmap blocks --- */

struct vmap_block_queue {
	spinlock_t lock;
	struct list_head free;
};

struct vmap_block {
	spinlock_t lock;
	struct vmap_area *va;
	unsigned long free, dirty;
	unsigned long dirty_min, dirty_max;
	struct list_head free_list;
	struct rcu_head callback_head;
	struct list_head purge;
};

static DEFINE_PER_CPU(struct vmap_block_queue, vmap_block_queue);

/* Blocks by index; insert and delete under vmap_block_tree_lock, lookups
 * under RCU. */
static DEFINE_SPINLOCK(vmap_block_tree_lock);
static RADIX_TREE(vmap_block_tree, GFP_ATOMIC);

static unsigned long addr_to_vb_idx(unsigned long addr)
{
	addr -= VMALLOC_START & ~(VMAP_BLOCK_SIZE - 1);
	return addr / VMAP_BLOCK_SIZE;
}

static void *vmap_block_vaddr(unsigned long va_start, unsigned long pages_off)
{
	unsigned long addr = va_start + (pages_off << PAGE_SHIFT);

	BUG_ON(addr_to_vb_idx(addr) != addr_to_vb_idx(va_start));
	return (void *)addr;
}

/* A fresh block for this CPU; the first 2^order pages are the caller's. */
static void *new_vmap_block(unsigned int order, gfp_t gfp_mask)
{
	struct vmap_block_queue *vbq;
	struct vmap_block *vb;
	struct vmap_area *va;
	unsigned long vb_idx;
	int node, err;
	void *vaddr;

	node = numa_node_id();

	vb = (struct vmap_block *)kmalloc_node(sizeof(*vb), gfp_mask & GFP_RECLAIM_MASK, node);
	if (unlikely(!vb))
		return ERR_PTR(-ENOMEM);

	va = alloc_vmap_area(VMAP_BLOCK_SIZE, VMAP_BLOCK_SIZE, VMALLOC_START, VMALLOC_END, node,
			     gfp_mask);
	if (IS_ERR(va)) {
		kfree(vb);
		return ERR_CAST(va);
	}

	err = radix_tree_preload(gfp_mask);
	if (unlikely(err)) {
		kfree(vb);
		free_vmap_area(va);
		return ERR_PTR(err);
	}

	vaddr = vmap_block_vaddr(va->va_start, 0);
	spin_lock_init(&vb->lock);
	vb->va = va;
	/* At least one page must be left for the block to be worth keeping. */
	BUG_ON(VMAP_BBMAP_BITS <= (1UL << order));
	vb->free = VMAP_BBMAP_BITS - (1UL << order);
	vb->dirty = 0;
	vb->dirty_min = VMAP_BBMAP_BITS;
	vb->dirty_max = 0;
	INIT_LIST_HEAD(&vb->free_list);

	vb_idx = addr_to_vb_idx(va->va_start);
	spin_lock(&vmap_block_tree_lock);
	err = radix_tree_insert(&vmap_block_tree, vb_idx, vb);
	spin_unlock(&vmap_block_tree_lock);
	BUG_ON(err);
	radix_tree_preload_end();

	migrate_disable();
	vbq = this_cpu_ptr(&vmap_block_queue);
	spin_lock(&vbq->lock);
	list_add_tail_rcu_entry(&vb->free_list, &vbq->free);
	spin_unlock(&vbq->lock);
	migrate_enable();

	return vaddr;
}

static void free_vmap_block(struct vmap_block *vb)
{
	struct vmap_block *tmp;

	spin_lock(&vmap_block_tree_lock);
	tmp = (struct vmap_block *)radix_tree_delete(&vmap_block_tree,
						     addr_to_vb_idx(vb->va->va_start));
	spin_unlock(&vmap_block_tree_lock);
	BUG_ON(tmp != vb);

	mark_lazy_free(vb->va);
	free_vmap_area_noflush(vb->va);
	kfree_rcu(vb, callback_head);
}

static void purge_fragmented_blocks(int cpu)
{
	LIST_HEAD(purge);
	struct vmap_block *vb, *n_vb;
	struct vmap_block_queue *vbq = &per_cpu(vmap_block_queue, cpu);

	rcu_read_lock();
	list_for_each_entry_rcu_walk(vb, &vbq->free, free_list) {
		if (!(vb->free + vb->dirty == VMAP_BBMAP_BITS && vb->dirty != VMAP_BBMAP_BITS))
			continue;

		spin_lock(&vb->lock);
		if (vb->free + vb->dirty == VMAP_BBMAP_BITS && vb->dirty != VMAP_BBMAP_BITS) {
			/* Nothing mapped in it any more: hand it all out as
			 * dirty so nobody allocates from it again. */
			vb->free = 0;
			vb->dirty = VMAP_BBMAP_BITS;
			vb->dirty_min = 0;
			vb->dirty_max = VMAP_BBMAP_BITS;
			spin_lock(&vbq->lock);
			list_del_rcu_entry(&vb->free_list);
			spin_unlock(&vbq->lock);
			spin_unlock(&vb->lock);
			list_add_tail(&vb->purge, &purge);
		} else {
			spin_unlock(&vb->lock);
		}
	}
	rcu_read_unlock();

	list_for_each_entry_safe(vb, n_vb, &purge, purge) {
		list_del(&vb->purge);
		free_vmap_block(vb);
	}
}

static void purge_fragmented_blocks_allcpus(void)
{
	int cpu;

	for_each_possible_cpu(cpu)
		purge_fragmented_blocks(cpu);
}

static void *vb_alloc(unsigned long size, gfp_t gfp_mask)
{
	struct vmap_block_queue *vbq;
	struct vmap_block *vb;
	void *vaddr = NULL;
	unsigned int order;

	BUG_ON(offset_in_page(size));
	BUG_ON(size > PAGE_SIZE * VMAP_MAX_ALLOC);
	if (WARN_ON(size == 0)) {
		/* Nothing to map, and a block would hand out no pages. */
		return NULL;
	}
	order = get_order(size);

	rcu_read_lock();
	migrate_disable();
	vbq = this_cpu_ptr(&vmap_block_queue);
	list_for_each_entry_rcu_walk(vb, &vbq->free, free_list) {
		unsigned long pages_off;

		spin_lock(&vb->lock);
		if (vb->free < (1UL << order)) {
			spin_unlock(&vb->lock);
			continue;
		}

		pages_off = VMAP_BBMAP_BITS - vb->free;
		vaddr = vmap_block_vaddr(vb->va->va_start, pages_off);
		vb->free -= 1UL << order;
		if (vb->free == 0) {
			spin_lock(&vbq->lock);
			list_del_rcu_entry(&vb->free_list);
			spin_unlock(&vbq->lock);
		}
		spin_unlock(&vb->lock);
		break;
	}
	migrate_enable();
	rcu_read_unlock();

	if (!vaddr)
		vaddr = new_vmap_block(order, gfp_mask);
	return vaddr;
}

static void vb_free(const void *addr, unsigned long size)
{
	unsigned long offset;
	unsigned long vb_idx;
	unsigned int order;
	struct vmap_block *vb;

	BUG_ON(offset_in_page(size));
	BUG_ON(size > PAGE_SIZE * VMAP_MAX_ALLOC);

	order = get_order(size);
	offset = ((unsigned long)addr & (VMAP_BLOCK_SIZE - 1)) >> PAGE_SHIFT;
	vb_idx = addr_to_vb_idx((unsigned long)addr);

	rcu_read_lock();
	vb = (struct vmap_block *)radix_tree_lookup(&vmap_block_tree, vb_idx);
	rcu_read_unlock();
	BUG_ON(!vb);

	vunmap_page_range((unsigned long)addr, (unsigned long)addr + size);

	spin_lock(&vb->lock);
	vb->dirty_min = min(vb->dirty_min, offset);
	vb->dirty_max = max(vb->dirty_max, offset + (1UL << order));
	vb->dirty += 1UL << order;
	if (vb->dirty == VMAP_BBMAP_BITS) {
		BUG_ON(vb->free);
		spin_unlock(&vb->lock);
		free_vmap_block(vb);
	} else {
		spin_unlock(&vb->lock);
	}
}

void vm_unmap_aliases(void)
{
	unsigned long start = ULONG_MAX, end = 0;
	bool flush = false;
	int cpu;

	if (unlikely(!vmap_initialized))
		return;

	for_each_possible_cpu(cpu) {
		struct vmap_block_queue *vbq = &per_cpu(vmap_block_queue, cpu);
		struct vmap_block *vb;

		rcu_read_lock();
		list_for_each_entry_rcu_walk(vb, &vbq->free, free_list) {
			spin_lock(&vb->lock);
			if (vb->dirty) {
				unsigned long va_start = vb->va->va_start;
				unsigned long s = va_start + (vb->dirty_min << PAGE_SHIFT);
				unsigned long e = va_start + (vb->dirty_max << PAGE_SHIFT);

				start = min(s, start);
				end = max(e, end);
				flush = true;
			}
			spin_unlock(&vb->lock);
		}
		rcu_read_unlock();
	}

	mutex_lock(&vmap_purge_lock);
	purge_fragmented_blocks_allcpus();
	if (!__purge_vmap_area_lazy(start, end) && flush)
		flush_tlb_kernel_range(start, end);
	mutex_unlock(&vmap_purge_lock);
}
EXPORT_SYMBOL_GPL(vm_unmap_aliases);

void vm_unmap_ram(const void *mem, unsigned int count)
{
	unsigned long size = (unsigned long)count << PAGE_SHIFT;
	unsigned long addr = (unsigned long)mem;
	struct vmap_area *va;

	BUG_ON(!addr);
	BUG_ON(addr < VMALLOC_START);
	BUG_ON(addr > VMALLOC_END);
	BUG_ON(!PAGE_ALIGNED(addr));

	if (WARN_ON(!count))
		return;

	if (likely(count <= VMAP_MAX_ALLOC)) {
		vb_free(mem, size);
		return;
	}

	va = find_vmap_area(addr);
	BUG_ON(!va);
	mark_lazy_free(va);
	free_unmap_vmap_area(va);
}
EXPORT_SYMBOL(vm_unmap_ram);

void *vm_map_ram(struct page **pages, unsigned int count, int node, pgprot_t prot)
{
	unsigned long size = (unsigned long)count << PAGE_SHIFT;
	unsigned long addr;
	void *mem;

	if (likely(count <= VMAP_MAX_ALLOC)) {
		mem = vb_alloc(size, GFP_KERNEL);
		if (IS_ERR_OR_NULL(mem))
			return NULL;
		addr = (unsigned long)mem;
	} else {
		struct vmap_area *va = alloc_vmap_area(size, PAGE_SIZE, VMALLOC_START,
						       VMALLOC_END, node, GFP_KERNEL);

		if (IS_ERR(va))
			return NULL;
		addr = va->va_start;
		mem = (void *)addr;
	}
	if (vmap_page_range(addr, addr + size, prot, pages) < 0) {
		vm_unmap_ram(mem, count);
		return NULL;
	}
	return mem;
}
EXPORT_SYMBOL(vm_map_ram);

/* --- Early areas --- */

static struct vm_struct *vmlist __initdata;
static size_t vm_init_off __initdata;

void __init vm_area_add_early(struct vm_struct *vm)
{
	struct vm_struct *tmp, **p;

	BUG_ON(vmap_initialized);
	for (p = &vmlist; (tmp = *p) != NULL; p = &tmp->next) {
		if (tmp->addr >= vm->addr) {
			BUG_ON((char *)tmp->addr < (char *)vm->addr + vm->size);
			break;
		}
		BUG_ON((char *)tmp->addr + tmp->size > (char *)vm->addr);
	}
	vm->next = *p;
	*p = vm;
}

void __init vm_area_register_early(struct vm_struct *vm, size_t align)
{
	unsigned long addr = ALIGN(VMALLOC_START + vm_init_off, align);

	vm_init_off = PFN_ALIGN(addr + vm->size) - VMALLOC_START;
	vm->addr = (void *)addr;
	vm_area_add_early(vm);
}

/* --- Deferred frees --- */

struct vfree_deferred {
	struct llist_head list;
	struct work_struct wq;
};
static DEFINE_PER_CPU(struct vfree_deferred, vfree_deferred);

static void __vunmap(const void *addr, int deallocate_pages);

static void free_work(struct work_struct *w)
{
	struct vfree_deferred *p = container_of(w, struct vfree_deferred, wq);
	struct llist_node *t, *llnode;

	llist_for_each_safe(llnode, t, llist_del_all(&p->list))
		__vunmap((void *)llnode, 1);
}

void __init vmalloc_init(void)
{
	struct vm_struct *tmp;
	int cpu;

	for_each_possible_cpu(cpu) {
		struct vmap_block_queue *vbq = &per_cpu(vmap_block_queue, cpu);
		struct vfree_deferred *p = &per_cpu(vfree_deferred, cpu);

		spin_lock_init(&vbq->lock);
		INIT_LIST_HEAD(&vbq->free);
		init_llist_head(&p->list);
		INIT_WORK(&p->wq, free_work);
	}

	/* Areas registered before the allocator ran become ordinary ones. */
	for (tmp = vmlist; tmp; tmp = tmp->next) {
		struct vmap_area *va =
			(struct vmap_area *)kzalloc(sizeof(struct vmap_area), GFP_NOWAIT);

		/* An unrecorded early area would be handed out again. */
		if (!va)
			panic("vmalloc: no memory for the early area at %p\n", tmp->addr);
		va->flags = VAF_VM_AREA;
		va->va_start = (unsigned long)tmp->addr;
		va->va_end = va->va_start + tmp->size;
		va->vm = tmp;
		__insert_vmap_area(va);
	}

	vmap_area_pcpu_hole = VMALLOC_END;
	vmap_initialized = true;
}

/* --- vm_struct areas --- */

static void setup_vmalloc_vm(struct vm_struct *vm, struct vmap_area *va, unsigned long flags,
			     const void *caller)
{
	spin_lock(&vmap_area_lock);
	vm->flags = flags;
	vm->addr = (void *)va->va_start;
	vm->size = va->va_end - va->va_start;
	vm->caller = caller;
	va->vm = vm;
	va->flags |= VAF_VM_AREA;
	spin_unlock(&vmap_area_lock);
}

static void clear_vm_uninitialized_flag(struct vm_struct *vm)
{
	/* Readers that see the flag clear must see the filled area. */
	smp_wmb();
	vm->flags &= ~VMF_UNINITIALIZED;
}

struct vm_struct *__get_vm_area_node(unsigned long size, unsigned long align,
				     unsigned long flags, unsigned long start,
				     unsigned long end, int node, gfp_t gfp_mask,
				     const void *caller)
{
	struct vmap_area *va;
	struct vm_struct *area;

	BUG_ON(in_interrupt());
	size = PAGE_ALIGN(size);
	if (unlikely(!size))
		return NULL;

	if (flags & VMF_IOREMAP)
		align = 1UL << clamp_t(unsigned int, order_of_size(size), PAGE_SHIFT,
				       IOREMAP_MAX_ORDER);

	area = (struct vm_struct *)kzalloc_node(sizeof(*area), gfp_mask & GFP_RECLAIM_MASK, node);
	if (unlikely(!area))
		return NULL;

	if (!(flags & VMF_NO_GUARD)) {
		/* A size so large that the guard page wraps cannot fit. */
		if (size + PAGE_SIZE < size) {
			kfree(area);
			return NULL;
		}
		size += PAGE_SIZE;
	}

	va = alloc_vmap_area(size, align, start, end, node, gfp_mask);
	if (IS_ERR(va)) {
		kfree(area);
		return NULL;
	}

	setup_vmalloc_vm(area, va, flags, caller);
	return area;
}

struct vm_struct *__get_vm_area(unsigned long size, unsigned long flags, unsigned long start,
				unsigned long end)
{
	return __get_vm_area_node(size, 1, flags, start, end, NUMA_NO_NODE, GFP_KERNEL,
				  __builtin_return_address(0));
}
EXPORT_SYMBOL_GPL(__get_vm_area);

struct vm_struct *__get_vm_area_caller(unsigned long size, unsigned long flags,
				       unsigned long start, unsigned long end, const void *caller)
{
	return __get_vm_area_node(size, 1, flags, start, end, NUMA_NO_NODE, GFP_KERNEL, caller);
}

struct vm_struct *get_vm_area(unsigned long size, unsigned long flags)
{
	return __get_vm_area_node(size, 1, flags, VMALLOC_START, VMALLOC_END, NUMA_NO_NODE,
				  GFP_KERNEL, __builtin_return_address(0));
}

struct vm_struct *get_vm_area_caller(unsigned long size, unsigned long flags,
				     const void *caller)
{
	return __get_vm_area_node(size, 1, flags, VMALLOC_START, VMALLOC_END, NUMA_NO_NODE,
				  GFP_KERNEL, caller);
}

struct vm_struct *find_vm_area(const void *addr)
{
	struct vmap_area *va;
	struct vm_struct *vm = NULL;

	spin_lock(&vmap_area_lock);
	va = __find_vmap_area((unsigned long)addr);
	if (va && (va->flags & VAF_VM_AREA))
		vm = va->vm;
	spin_unlock(&vmap_area_lock);
	return vm;
}

/* Detaches and unmaps the area at addr (callers pass its start); the
 * caller frees the returned structure.  May sleep. */
struct vm_struct *remove_vm_area(const void *addr)
{
	struct vmap_area *va;
	struct vm_struct *vm;

	spin_lock(&vmap_area_lock);
	va = __find_vmap_area((unsigned long)addr);
	if (!va || !(va->flags & VAF_VM_AREA)) {
		spin_unlock(&vmap_area_lock);
		return NULL;
	}
	vm = va->vm;
	va->vm = NULL;
	va->flags &= ~VAF_VM_AREA;
	va->flags |= VAF_LAZY_FREE;
	spin_unlock(&vmap_area_lock);

	free_unmap_vmap_area(va);
	return vm;
}

static void __vunmap(const void *addr, int deallocate_pages)
{
	struct vmap_area *va;
	struct vm_struct *area;

	if (!addr)
		return;

	if (WARN(!PAGE_ALIGNED(addr), "Trying to vfree() bad address (%p)\n", addr))
		return;

	/* Only the start of an area frees it: a pointer into the middle is a
	 * caller's bug, not a request to free the area around it. */
	va = find_vmap_area((unsigned long)addr);
	area = NULL;
	if (va && va->va_start == (unsigned long)addr && (va->flags & VAF_VM_AREA))
		area = remove_vm_area(addr);
	if (unlikely(!area)) {
		WARN(1, KERN_ERR "Trying to vfree() nonexistent vm area (%p)\n", addr);
		return;
	}

	if (deallocate_pages) {
		unsigned int i;

		for (i = 0; i < area->nr_pages; i++) {
			struct page *page = area->pages[i];

			BUG_ON(!page);
			__free_pages(page, 0);
		}
		kvfree(area->pages);
	}
	kfree(area);
}

static void __vfree_deferred(const void *addr)
{
	/* The freed memory itself holds the list node until the work item
	 * runs; an area is at least a page, so the node fits. */
	struct vfree_deferred *p = raw_cpu_ptr(&vfree_deferred);

	if (llist_add((struct llist_node *)addr, &p->list))
		schedule_work(&p->wq);
}

void vfree_atomic(const void *addr)
{
	BUG_ON(in_nmi());
	if (!addr)
		return;
	__vfree_deferred(addr);
}

void vfree(const void *addr)
{
	BUG_ON(in_nmi());
	if (!addr)
		return;
	if (unlikely(in_interrupt()))
		__vfree_deferred(addr);
	else
		__vunmap(addr, 1);
}
EXPORT_SYMBOL(vfree);

void vunmap(const void *addr)
{
	BUG_ON(in_interrupt());
	if (addr)
		__vunmap(addr, 0);
}
EXPORT_SYMBOL(vunmap);

int map_vm_area(struct vm_struct *area, pgprot_t prot, struct page **pages)
{
	unsigned long addr = (unsigned long)area->addr;
	unsigned long end = addr + get_vm_area_size(area);
	int err;

	err = vmap_page_range(addr, end, prot, pages);
	return err > 0 ? 0 : err;
}
EXPORT_SYMBOL_GPL(map_vm_area);

int map_kernel_range_noflush(unsigned long addr, unsigned long size, pgprot_t prot,
			     struct page **pages)
{
	return vmap_page_range_noflush(addr, addr + size, prot, pages);
}

void unmap_kernel_range_noflush(unsigned long addr, unsigned long size)
{
	vunmap_page_range(addr, addr + size);
}
EXPORT_SYMBOL_GPL(unmap_kernel_range_noflush);

void unmap_kernel_range(unsigned long addr, unsigned long size)
{
	unsigned long end = addr + size;

	vunmap_page_range(addr, end);
	flush_tlb_kernel_range(addr, end);
}
EXPORT_SYMBOL_GPL(unmap_kernel_range);

void *vmap(struct page **pages, unsigned int count, unsigned long flags, pgprot_t prot)
{
	struct vm_struct *area;

	if (count > totalram_pages)
		return NULL;

	area = get_vm_area_caller((unsigned long)count << PAGE_SHIFT, flags,
				  __builtin_return_address(0));
	if (!area)
		return NULL;

	if (map_vm_area(area, prot, pages)) {
		vunmap(area->addr);
		return NULL;
	}
	return area->addr;
}
EXPORT_SYMBOL(vmap);

/* Stores the address of each PTE slot of the range in the caller's
 * array. */
static int f(pte_t *pte, pgtable_t table, unsigned long addr, void *data)
{
	pte_t ***p = (pte_t ***)data;

	if (p) {
		*(*p) = pte;
		(*p)++;
	}
	return 0;
}

struct vm_struct *alloc_vm_area(size_t size, pte_t **ptes)
{
	struct vm_struct *area;

	area = get_vm_area_caller(size, VMF_IOREMAP, __builtin_return_address(0));
	if (area == NULL)
		return NULL;

	/* Builds the tables for the whole pages of the area, so nothing needs
	 * allocating when the caller later fills the entries (a walk whose
	 * end is not on a page boundary would never meet it). */
	if (apply_to_page_range(&init_mm, (unsigned long)area->addr, get_vm_area_size(area), f,
				ptes ? &ptes : NULL)) {
		free_vm_area(area);
		return NULL;
	}
	return area;
}
EXPORT_SYMBOL_GPL(alloc_vm_area);

void free_vm_area(struct vm_struct *area)
{
	struct vm_struct *ret;

	ret = remove_vm_area(area->addr);
	BUG_ON(ret != area);
	kfree(area);
}
EXPORT_SYMBOL_GPL(free_vm_area);

/* --- vmalloc --- */

static void *__vmalloc_node(unsigned long size, unsigned long align, gfp_t gfp_mask,
			    pgprot_t prot, int node, const void *caller)
{
	return __vmalloc_node_range(size, align, VMALLOC_START, VMALLOC_END, gfp_mask, prot, 0,
				    node, caller);
}

static void *__vmalloc_area_node(struct vm_struct *area, gfp_t gfp_mask, pgprot_t prot,
				 int node)
{
	const gfp_t nested_gfp = (gfp_mask & GFP_RECLAIM_MASK) | __GFP_ZERO;
	const gfp_t highmem_mask = (gfp_mask & (__GFP_DMA | __GFP_DMA32)) ? 0 : __GFP_HIGHMEM;
	const gfp_t alloc_mask = gfp_mask | __GFP_NOWARN | highmem_mask;
	unsigned int nr_pages, array_size, i;
	struct page **pages;

	nr_pages = get_vm_area_size(area) >> PAGE_SHIFT;
	array_size = nr_pages * sizeof(struct page *);

	area->nr_pages = nr_pages;
	/* A large page array is itself virtually contiguous memory. */
	if (array_size > PAGE_SIZE)
		pages = (struct page **)__vmalloc_node(array_size, 1, nested_gfp | highmem_mask,
						       PAGE_KERNEL, node, area->caller);
	else
		pages = (struct page **)kmalloc_node(array_size, nested_gfp, node);
	area->pages = pages;
	if (!area->pages) {
		remove_vm_area(area->addr);
		kfree(area);
		return NULL;
	}

	for (i = 0; i < area->nr_pages; i++) {
		struct page *page;

		if (node == NUMA_NO_NODE)
			page = alloc_page(alloc_mask);
		else
			page = alloc_pages_node(node, alloc_mask, 0);

		if (unlikely(!page)) {
			/* vfree below releases the pages obtained so far. */
			area->nr_pages = i;
			goto fail;
		}
		area->pages[i] = page;
	}

	if (map_vm_area(area, prot, pages))
		goto fail;
	return area->addr;

fail:
	warn_alloc(gfp_mask, NULL, "vmalloc: allocation failure, allocated %ld of %ld bytes",
		   (long)area->nr_pages * (long)PAGE_SIZE, (long)area->size);
	vfree(area->addr);
	return NULL;
}

void *__vmalloc_node_range(unsigned long size, unsigned long align, unsigned long start,
			   unsigned long end, gfp_t gfp_mask, pgprot_t prot,
			   unsigned long vm_flags, int node, const void *caller)
{
	struct vm_struct *area;
	unsigned long real_size = size;
	void *addr;

	size = PAGE_ALIGN(size);
	if (!size || (size >> PAGE_SHIFT) > totalram_pages)
		goto fail;

	area = __get_vm_area_node(size, align, VMF_ALLOC | VMF_UNINITIALIZED | vm_flags, start,
				  end, node, gfp_mask, caller);
	if (!area)
		goto fail;

	addr = __vmalloc_area_node(area, gfp_mask, prot, node);
	if (!addr)
		return NULL;

	vmalloc_sync_unmappings();
	clear_vm_uninitialized_flag(area);
	return addr;

fail:
	warn_alloc(gfp_mask, NULL, "vmalloc: allocation failure: %lu bytes", real_size);
	return NULL;
}

void *__vmalloc(unsigned long size, gfp_t gfp_mask, pgprot_t prot)
{
	return __vmalloc_node(size, 1, gfp_mask, prot, NUMA_NO_NODE,
			      __builtin_return_address(0));
}
EXPORT_SYMBOL(__vmalloc);

void *__vmalloc_node_flags_caller(unsigned long size, int node, gfp_t flags, void *caller)
{
	return __vmalloc_node(size, 1, flags, PAGE_KERNEL, node, caller);
}

void *vmalloc(unsigned long size)
{
	return __vmalloc_node(size, 1, GFP_KERNEL, PAGE_KERNEL, NUMA_NO_NODE,
			      __builtin_return_address(0));
}
EXPORT_SYMBOL(vmalloc);

void *vzalloc(unsigned long size)
{
	return __vmalloc_node(size, 1, GFP_KERNEL | __GFP_ZERO, PAGE_KERNEL, NUMA_NO_NODE,
			      __builtin_return_address(0));
}
EXPORT_SYMBOL(vzalloc);

void *vmalloc_node(unsigned long size, int node)
{
	return __vmalloc_node(size, 1, GFP_KERNEL, PAGE_KERNEL, node,
			      __builtin_return_address(0));
}
EXPORT_SYMBOL(vmalloc_node);

void *vzalloc_node(unsigned long size, int node)
{
	return __vmalloc_node(size, 1, GFP_KERNEL | __GFP_ZERO, PAGE_KERNEL, node,
			      __builtin_return_address(0));
}
EXPORT_SYMBOL(vzalloc_node);

void *vmalloc_exec(unsigned long size)
{
	return __vmalloc_node(size, 1, GFP_KERNEL, PAGE_KERNEL_EXEC, NUMA_NO_NODE,
			      __builtin_return_address(0));
}

void *vmalloc_32(unsigned long size)
{
	return __vmalloc_node(size, 1, GFP_KERNEL | __GFP_DMA32, PAGE_KERNEL, NUMA_NO_NODE,
			      __builtin_return_address(0));
}
EXPORT_SYMBOL(vmalloc_32);

/* Marks a fresh area as one that may be mapped into user space. */
static void *mark_usermap(void *ret)
{
	if (ret) {
		struct vm_struct *area = find_vm_area(ret);

		spin_lock(&vmap_area_lock);
		area->flags |= VMF_USERMAP;
		spin_unlock(&vmap_area_lock);
	}
	return ret;
}

void *vmalloc_user(unsigned long size)
{
	/* Page-aligned and zeroed: the whole area may be shown to a user. */
	return mark_usermap(__vmalloc_node(size, PAGE_SIZE, GFP_KERNEL | __GFP_ZERO, PAGE_KERNEL,
					   NUMA_NO_NODE, __builtin_return_address(0)));
}
EXPORT_SYMBOL(vmalloc_user);

void *vmalloc_32_user(unsigned long size)
{
	return mark_usermap(__vmalloc_node(size, 1, GFP_KERNEL | __GFP_DMA32 | __GFP_ZERO,
					   PAGE_KERNEL, NUMA_NO_NODE,
					   __builtin_return_address(0)));
}
EXPORT_SYMBOL(vmalloc_32_user);

/* --- Byte access --- */

/* Templates cannot have C linkage. */
extern "C++" {
/*
 * Calls fn(buf, p, offset, length) for each page-bounded piece of
 * [addr, addr + count): p is the page mapped there, or NULL.
 */
template <typename Fn>
static void for_each_vmalloc_page(char *buf, char *addr, unsigned long count, Fn fn)
{
	while (count) {
		unsigned long offset = offset_in_page(addr);
		unsigned long length = min(PAGE_SIZE - offset, count);

		fn(buf, vmalloc_to_page(addr), offset, length);
		addr += length;
		buf += length;
		count -= length;
	}
}

/*
 * Walks [addr, addr + count) over the areas in address order, under
 * vmap_area_lock.  Bytes before an area are handed to gap(buf, n), the
 * part inside an area to area(buf, addr, n, vm).  The range is first cut
 * at the top of the address space.  Returns the bytes walked: 0 when no
 * area lies at or after addr.
 */
template <typename Gap, typename Area>
static unsigned long walk_vmalloc_areas(char *buf, char *addr, unsigned long count,
					unsigned long *clamped, Gap gap, Area area)
{
	struct vmap_area *va;
	char *buf_start = buf;

	if ((unsigned long)addr + count < count)
		count = -(unsigned long)addr;
	*clamped = count;

	spin_lock(&vmap_area_lock);
	list_for_each_entry(va, &vmap_area_list, list) {
		if (!count)
			break;
		if (!(va->flags & VAF_VM_AREA))
			continue;

		struct vm_struct *vm = va->vm;
		char *vaddr = (char *)vm->addr;
		char *vend = vaddr + get_vm_area_size(vm);

		if (addr >= vend)
			continue;
		if (addr < vaddr) {
			unsigned long n = (unsigned long)(vaddr - addr);

			/* The range may end in the gap before this area. */
			if (n > count)
				n = count;
			gap(buf, n);
			buf += n;
			addr += n;
			count -= n;
			if (!count)
				break;
		}

		unsigned long n = (unsigned long)(vend - addr);
		if (n > count)
			n = count;
		area(buf, addr, n, vm);
		buf += n;
		addr += n;
		count -= n;
	}
	spin_unlock(&vmap_area_lock);

	return (unsigned long)(buf - buf_start);
}
} /* extern "C++" */

long vread(char *buf, char *addr, unsigned long count)
{
	unsigned long buflen;
	unsigned long done = walk_vmalloc_areas(
		buf, addr, count, &buflen, [](char *b, unsigned long n) { memset(b, 0, n); },
		[](char *b, char *a, unsigned long n, struct vm_struct *vm) {
			/* Reading device memory could have side effects. */
			if (vm->flags & VMF_IOREMAP) {
				memset(b, 0, n);
				return;
			}
			/* Pages not mapped read as zeros. */
			for_each_vmalloc_page(b, a, n, [](char *to, struct page *p, unsigned long offset,
							  unsigned long length) {
				if (p)
					memcpy(to, (char *)page_address(p) + offset, length);
				else
					memset(to, 0, length);
			});
		});

	if (!done)
		return 0;
	if (done != buflen)
		memset(buf + done, 0, buflen - done);
	return (long)buflen;
}

long vwrite(char *buf, char *addr, unsigned long count)
{
	unsigned long buflen;
	bool copied = false;

	walk_vmalloc_areas(
		buf, addr, count, &buflen, [](char *, unsigned long) {},
		[&copied](char *b, char *a, unsigned long n, struct vm_struct *vm) {
			/* Device memory and unmapped pages are skipped. */
			if (vm->flags & VMF_IOREMAP)
				return;
			copied = true;
			for_each_vmalloc_page(b, a, n, [](char *from, struct page *p, unsigned long offset,
							  unsigned long length) {
				if (p)
					memcpy((char *)page_address(p) + offset, from, length);
			});
		});

	return copied ? (long)buflen : 0;
}

/* --- Congruent areas for the per-CPU allocator --- */

/* The areas around end: next ends above it, prev at or below.  False when
 * the tree is empty. */
static bool pvm_find_next_prev(unsigned long end, struct vmap_area **pnext,
			       struct vmap_area **pprev)
{
	struct rb_node *n = vmap_area_root.rb_node;
	struct vmap_area *va = NULL;

	while (n) {
		va = rb_entry(n, struct vmap_area, rb_node);
		if (end < va->va_end)
			n = n->rb_left;
		else if (end > va->va_end)
			n = n->rb_right;
		else
			break;
	}

	if (!va)
		return false;

	if (va->va_end > end) {
		*pnext = va;
		*pprev = node_to_va(rb_prev(&(*pnext)->rb_node));
	} else {
		*pprev = va;
		*pnext = node_to_va(rb_next(&(*pprev)->rb_node));
	}
	return true;
}

/* The highest aligned end at or below next's start that no area before it
 * reaches past; next and prev move down with it. */
static unsigned long pvm_determine_end(struct vmap_area **pnext, struct vmap_area **pprev,
				       unsigned long align)
{
	const unsigned long vmalloc_end = VMALLOC_END & ~(align - 1);
	unsigned long addr;

	if (*pnext)
		addr = min((*pnext)->va_start & ~(align - 1), vmalloc_end);
	else
		addr = vmalloc_end;

	while (*pprev && (*pprev)->va_end > addr) {
		*pnext = *pprev;
		*pprev = node_to_va(rb_prev(&(*pnext)->rb_node));
	}
	return addr;
}

struct vm_struct **pcpu_get_vm_areas(const unsigned long *offsets, const size_t *sizes,
				     int nr_vms, size_t align)
{
	const unsigned long vmalloc_start = ALIGN(VMALLOC_START, align);
	const unsigned long vmalloc_end = VMALLOC_END & ~(align - 1);
	struct vmap_area **vas, *prev, *next;
	struct vm_struct **vms;
	int area, area2, last_area, term_area;
	unsigned long base, start, end, last_end;
	bool purged = false;

	BUG_ON(offset_in_page(align) || !is_power_of_2(align));

	/* The layout must be sane: aligned, non-overlapping. */
	for (last_area = 0, area = 0; area < nr_vms; area++) {
		start = offsets[area];
		end = start + sizes[area];

		BUG_ON(offsets[area] & (align - 1));
		BUG_ON(sizes[area] & (align - 1));

		if (start > offsets[last_area])
			last_area = area;

		for (area2 = area + 1; area2 < nr_vms; area2++) {
			unsigned long start2 = offsets[area2];
			unsigned long end2 = start2 + sizes[area2];

			BUG_ON(start2 < end && start < end2);
		}
	}
	last_end = offsets[last_area] + sizes[last_area];

	if (vmalloc_end - vmalloc_start < last_end) {
		WARN_ON(true);
		return NULL;
	}

	vms = (struct vm_struct **)kcalloc(nr_vms, sizeof(vms[0]), GFP_KERNEL);
	vas = (struct vmap_area **)kcalloc(nr_vms, sizeof(vas[0]), GFP_KERNEL);
	if (!vas || !vms)
		goto err_free2;

	for (area = 0; area < nr_vms; area++) {
		vas[area] = (struct vmap_area *)kzalloc(sizeof(struct vmap_area), GFP_KERNEL);
		vms[area] = (struct vm_struct *)kzalloc(sizeof(struct vm_struct), GFP_KERNEL);
		if (!vas[area] || !vms[area])
			goto err_free;
	}
retry:
	spin_lock(&vmap_area_lock);

	/* Start from the top-most area and work down. */
	area = term_area = last_area;
	start = offsets[area];
	end = start + sizes[area];

	if (!pvm_find_next_prev(vmap_area_pcpu_hole, &next, &prev)) {
		base = vmalloc_end - last_end;
		goto found;
	}
	base = pvm_determine_end(&next, &prev, align) - end;

	while (true) {
		BUG_ON(next && next->va_end <= base + end);
		BUG_ON(prev && prev->va_end > base + end);

		/* The base fell below the window: nothing fits. */
		if (base + last_end < vmalloc_start + last_end) {
			spin_unlock(&vmap_area_lock);
			if (!purged) {
				purge_vmap_area_lazy();
				purged = true;
				goto retry;
			}
			goto err_free;
		}

		/* next overlaps: move the base down below it. */
		if (next && next->va_start < base + end) {
			base = pvm_determine_end(&next, &prev, align) - end;
			term_area = area;
			continue;
		}

		/* prev overlaps: shift down next and prev and retry. */
		if (prev && prev->va_end > base + start) {
			next = prev;
			prev = node_to_va(rb_prev(&next->rb_node));
			base = pvm_determine_end(&next, &prev, align) - end;
			term_area = area;
			continue;
		}

		/* This area fits; check the next lower one in index order. */
		area = (area + nr_vms - 1) % nr_vms;
		if (area == term_area)
			break;
		start = offsets[area];
		end = start + sizes[area];
		pvm_find_next_prev(base + end, &next, &prev);
	}
found:
	for (area = 0; area < nr_vms; area++) {
		struct vmap_area *va = vas[area];

		va->va_start = base + offsets[area];
		va->va_end = va->va_start + sizes[area];
		__insert_vmap_area(va);
	}

	vmap_area_pcpu_hole = base + offsets[last_area];
	spin_unlock(&vmap_area_lock);

	for (area = 0; area < nr_vms; area++)
		setup_vmalloc_vm(vms[area], vas[area], VMF_ALLOC, (const void *)pcpu_get_vm_areas);

	kfree(vas);
	return vms;

err_free:
	for (area = 0; area < nr_vms; area++) {
		kfree(vas[area]);
		kfree(vms[area]);
	}
err_free2:
	kfree(vas);
	kfree(vms);
	return NULL;
}

void pcpu_free_vm_areas(struct vm_struct **vms, int nr_vms)
{
	int i;

	for (i = 0; i < nr_vms; i++)
		free_vm_area(vms[i]);
	kfree(vms);
}

} /* extern "C" */
