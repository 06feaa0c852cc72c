/* The page lists of reclaim and the release of pages: what the address
 * spaces, the page cache and the file systems call on every page they
 * map, cache or free. */
#ifndef _TAREL_SWAP_H
#define _TAREL_SWAP_H

#include <tarel/types.h>

struct address_space;
struct list_head;
struct page;
struct pglist_data;
struct radix_tree_node;
struct vm_area_struct;

extern "C" {
/* log2 of the pages that swap read-ahead reads around a fault. */
extern int page_cluster;

/* Queueing pages for the LRU lists. */
void lru_cache_add(struct page *page);
void lru_cache_add_anon(struct page *page);
void lru_cache_add_file(struct page *page);
/* For a page a fault just mapped into vma: active, or locked in memory. */
void lru_cache_add_active_or_unevictable(struct page *page, struct vm_area_struct *vma);

/* Access and aging. */
void mark_page_accessed(struct page *page);
void activate_page(struct page *page);
void deactivate_file_page(struct page *page);
void mark_page_lazyfree(struct page *page);
void rotate_reclaimable_page(struct page *page);

/* Applying the per-CPU vectors. */
void lru_add_drain(void);
void lru_add_drain_cpu(int cpu);
void lru_add_drain_all(void);

/* Releasing pages.  release_pages drops one reference on each of nr pages
 * and frees those that reach zero with one call to the allocator; it may
 * sleep (the node's LRU lock sleeps). */
void release_pages(struct page **pages, int nr);
void __page_cache_release(struct page *page);
/* Puts every page of a list linked through lru, the last entry first. */
void put_pages_list(struct list_head *pages);

/* Pins the page behind each kernel buffer of kiov (each exactly one page
 * long) into pages, taking a reference on each; returns how many were
 * pinned (a buffer of another length warns and ends the run there). */
struct kvec;
int get_kernel_pages(const struct kvec *kiov, int nr_segs, int write, struct page **pages);
/* The same for the one page-long buffer at start. */
int get_kernel_page(unsigned long start, int write, struct page **pages);
void swap_setup(void);

/* Dropping the references of pages that page tables mapped. */
void free_page_and_swap_cache(struct page *page);
void free_pages_and_swap_cache(struct page **pages, int nr);

/* Working-set detection of refaulting file pages. */
void *workingset_eviction(struct address_space *mapping, struct page *page);
/* Whether a page faulted back in with this shadow entry was in the
 * working set when it was evicted. */
bool workingset_refault(struct page *page, void *shadow);
/* Whether reclaim may evict the page (its mapping is not unevictable and
 * it is not mlocked). */
bool page_evictable(struct page *page);
/* Detach a locked page nobody else holds from its mapping (1) or not
 * (0); remove_mapping leaves no shadow and gives back one reference. */
int __remove_mapping(struct address_space *mapping, struct page *page, bool reclaimed);
int remove_mapping(struct address_space *mapping, struct page *page);
void workingset_activation(struct page *page);
void workingset_update_node(struct radix_tree_node *node);

/* Pages locked in memory by mlock. */
void mlock_vma_page(struct page *page);
unsigned int munlock_vma_page(struct page *page);
void clear_page_mlock(struct page *page);
}

#endif
