/* Scatter lists: a buffer described as pieces of pages.
 *
 * An entry's page_link holds the page pointer with two flag bits below it:
 * SG_CHAIN marks an entry that links to the next array of entries instead
 * of holding data, SG_END the last data entry.  Tables longer than one
 * page of entries are chains of arrays of at most SG_MAX_SINGLE_ALLOC
 * entries, each but the last giving up its final slot to the link. */
#ifndef _TAREL_SCATTERLIST_H
#define _TAREL_SCATTERLIST_H

#include <asm/page.h>
#include <tarel/bug.h>
#include <tarel/gfp.h>
#include <tarel/mm.h>
#include <tarel/types.h>

struct scatterlist {
	unsigned long page_link;
	unsigned int offset;
	unsigned int length;
	dma_addr_t dma_address;
	unsigned int dma_length;
};
static_assert(sizeof(struct scatterlist) == 32, "an entry is 32 bytes");

struct sg_table {
	struct scatterlist *sgl;
	unsigned int nents;
	unsigned int orig_nents;
};

#define SG_CHAIN 0x01UL
#define SG_END 0x02UL
#define SG_PAGE_LINK_MASK (SG_CHAIN | SG_END)

/* One page of entries. */
#define SG_MAX_SINGLE_ALLOC (PAGE_SIZE / sizeof(struct scatterlist))
/* The chunk size of pool-backed tables. */
#define SG_CHUNK_SIZE 128

static inline bool sg_is_chain(const struct scatterlist *sg)
{
	return sg->page_link & SG_CHAIN;
}

static inline bool sg_is_last(const struct scatterlist *sg)
{
	return sg->page_link & SG_END;
}

static inline struct scatterlist *sg_chain_ptr(const struct scatterlist *sg)
{
	return (struct scatterlist *)(sg->page_link & ~SG_PAGE_LINK_MASK);
}

/* Keeps the entry's flag bits; a page pointer with a flag bit set would be
 * read back as a link or an end. */
static inline void sg_assign_page(struct scatterlist *sg, struct page *page)
{
	unsigned long page_link = sg->page_link & SG_PAGE_LINK_MASK;

	BUG_ON((unsigned long)page & SG_PAGE_LINK_MASK);
	sg->page_link = page_link | (unsigned long)page;
}

static inline void sg_set_page(struct scatterlist *sg, struct page *page, unsigned int len,
			       unsigned int offset)
{
	sg_assign_page(sg, page);
	sg->offset = offset;
	sg->length = len;
}

static inline struct page *sg_page(const struct scatterlist *sg)
{
	return (struct page *)(sg->page_link & ~SG_PAGE_LINK_MASK);
}

/* buf lies in directly mapped memory or in the image. */
static inline void sg_set_buf(struct scatterlist *sg, const void *buf, unsigned int buflen)
{
	sg_set_page(sg, virt_to_page(buf), buflen, offset_in_page(buf));
}

static inline void sg_chain(struct scatterlist *prv, unsigned int prv_nents,
			    struct scatterlist *sgl)
{
	prv[prv_nents - 1].offset = 0;
	prv[prv_nents - 1].length = 0;
	prv[prv_nents - 1].page_link = ((unsigned long)sgl | SG_CHAIN) & ~SG_END;
}

static inline void sg_mark_end(struct scatterlist *sg)
{
	sg->page_link |= SG_END;
	sg->page_link &= ~SG_CHAIN;
}

static inline void sg_unmark_end(struct scatterlist *sg)
{
	sg->page_link &= ~SG_END;
}

static inline void *sg_virt(const struct scatterlist *sg)
{
	return (char *)page_address(sg_page(sg)) + sg->offset;
}

#define for_each_sg(sglist, sg, nr, __i)                                         \
	for (__i = 0, sg = (sglist); __i < (nr); __i++, sg = sg_next(sg))

/* Page iterator: one page of an entry at a time. */
struct sg_page_iter {
	struct scatterlist *sg;
	unsigned int sg_pgoffset;
	unsigned int __nents;
	int __pg_advance;
};

static inline struct page *sg_page_iter_page(struct sg_page_iter *piter)
{
	/* Descriptors of physically contiguous pages are contiguous. */
	return pfn_to_page(page_to_pfn(sg_page(piter->sg)) + piter->sg_pgoffset);
}

#define SG_MITER_ATOMIC (1 << 0)
#define SG_MITER_TO_SG (1 << 1)
#define SG_MITER_FROM_SG (1 << 2)

/* Mapping iterator: maps one page at a time.  An atomic mapping pins the
 * task and disables page faults until the next step or the stop, so the
 * caller must not sleep in between. */
struct sg_mapping_iter {
	struct page *page;
	void *addr;
	size_t length;
	size_t consumed;
	struct sg_page_iter piter;
	unsigned int __offset;
	unsigned int __remaining;
	unsigned int __flags;
};

typedef struct scatterlist *(sg_alloc_fn)(unsigned int nents, gfp_t gfp);
typedef void(sg_free_fn)(struct scatterlist *sgl, unsigned int nents);

extern "C" {
struct scatterlist *sg_next(struct scatterlist *sg);
int sg_nents(struct scatterlist *sg);
int sg_nents_for_len(struct scatterlist *sg, u64 len);
struct scatterlist *sg_last(struct scatterlist *sgl, unsigned int nents);
void sg_init_table(struct scatterlist *sgl, unsigned int nents);
void sg_init_one(struct scatterlist *sg, const void *buf, unsigned int buflen);

[[nodiscard]] int __sg_alloc_table(struct sg_table *table, unsigned int nents,
				   unsigned int max_ents, struct scatterlist *first_chunk,
				   gfp_t gfp_mask, sg_alloc_fn *alloc_fn);
[[nodiscard]] int sg_alloc_table(struct sg_table *table, unsigned int nents, gfp_t gfp_mask);
void __sg_free_table(struct sg_table *table, unsigned int max_ents, bool skip_first_chunk,
		     sg_free_fn *free_fn);
void sg_free_table(struct sg_table *table);
[[nodiscard]] int __sg_alloc_table_from_pages(struct sg_table *sgt, struct page **pages,
					      unsigned int n_pages, unsigned int offset,
					      unsigned long size, unsigned int max_segment,
					      gfp_t gfp_mask);
[[nodiscard]] int sg_alloc_table_from_pages(struct sg_table *sgt, struct page **pages,
					    unsigned int n_pages, unsigned int offset,
					    unsigned long size, gfp_t gfp_mask);

/* Tables from the five reserved pools (lib/sg_pool.cc). */
[[nodiscard]] int sg_alloc_table_chained(struct sg_table *table, int nents,
					 struct scatterlist *first_chunk);
void sg_free_table_chained(struct sg_table *table, bool first_chunk);
struct scatterlist *sg_pool_alloc(unsigned int nents, gfp_t gfp_mask);
void sg_pool_free(struct scatterlist *sgl, unsigned int nents);
/* The pool an allocation of nents entries comes from. */
unsigned int sg_pool_index(unsigned short nents);
int sg_pool_init(void);

struct scatterlist *sgl_alloc_order(unsigned long long length, unsigned int order,
				    bool chainable, gfp_t gfp, unsigned int *nent_p);
struct scatterlist *sgl_alloc(unsigned long long length, gfp_t gfp, unsigned int *nent_p);
void sgl_free_n_order(struct scatterlist *sgl, int nents, int order);
void sgl_free_order(struct scatterlist *sgl, int order);
void sgl_free(struct scatterlist *sgl);

void __sg_page_iter_start(struct sg_page_iter *piter, struct scatterlist *sglist,
			  unsigned int nents, unsigned long pgoffset);
bool __sg_page_iter_next(struct sg_page_iter *piter);

void sg_miter_start(struct sg_mapping_iter *miter, struct scatterlist *sgl, unsigned int nents,
		    unsigned int flags);
bool sg_miter_skip(struct sg_mapping_iter *miter, off_t offset);
bool sg_miter_next(struct sg_mapping_iter *miter);
void sg_miter_stop(struct sg_mapping_iter *miter);

size_t sg_copy_buffer(struct scatterlist *sgl, unsigned int nents, void *buf, size_t buflen,
		      off_t skip, bool to_buffer);
size_t sg_copy_from_buffer(struct scatterlist *sgl, unsigned int nents, const void *buf,
			   size_t buflen);
size_t sg_copy_to_buffer(struct scatterlist *sgl, unsigned int nents, void *buf, size_t buflen);
size_t sg_pcopy_from_buffer(struct scatterlist *sgl, unsigned int nents, const void *buf,
			    size_t buflen, off_t skip);
size_t sg_pcopy_to_buffer(struct scatterlist *sgl, unsigned int nents, void *buf,
			  size_t buflen, off_t skip);
size_t sg_zero_buffer(struct scatterlist *sgl, unsigned int nents, size_t buflen, off_t skip);
}

#define for_each_sg_page(sglist, piter, nents, pgoffset)                         \
	for (__sg_page_iter_start((piter), (sglist), (nents), (pgoffset));       \
	     __sg_page_iter_next(piter);)

#endif
