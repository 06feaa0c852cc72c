/* Page vectors: small batches of page references, applied or released
 * under one acquisition of the locks they need. */
#ifndef _TAREL_PAGEVEC_H
#define _TAREL_PAGEVEC_H

#include <tarel/mm_types.h>
#include <tarel/types.h>

/* Fifteen pages fill a vector of 128 bytes. */
#define PAGEVEC_SIZE 15

struct page;

/* Each page in a vector holds one reference, taken when it was added. */
struct pagevec {
	unsigned char nr;
	/* This vector's owner has drained the local CPU's vectors once. */
	bool percpu_pvec_drained;
	struct page *pages[PAGEVEC_SIZE];
};

extern "C" {
/* Drops the vector's references (draining this CPU's vectors first, once
 * per vector) and empties it. */
void __pagevec_release(struct pagevec *pvec);
/* Puts a caller's vector of new pages on the LRU lists and empties it. */
void __pagevec_lru_add(struct pagevec *pvec);

struct address_space;
/* Fill the vector from a mapping's page cache (at most PAGEVEC_SIZE):
 * entries (pages and exceptional entries, with their indexes), pages of a
 * range, or tagged pages of a range; the range forms advance the
 * position as find_get_pages_range does. */
unsigned pagevec_lookup_entries(struct pagevec *pvec, struct address_space *mapping,
				pgoff_t start, unsigned nr_entries, pgoff_t *indices);
void pagevec_remove_exceptionals(struct pagevec *pvec);
unsigned pagevec_lookup_range(struct pagevec *pvec, struct address_space *mapping,
			      pgoff_t *start, pgoff_t end);
unsigned pagevec_lookup_range_tag(struct pagevec *pvec, struct address_space *mapping,
				  pgoff_t *index, pgoff_t end, int tag);
unsigned pagevec_lookup_range_nr_tag(struct pagevec *pvec, struct address_space *mapping,
				     pgoff_t *index, pgoff_t end, int tag, unsigned max_pages);
}

static inline void pagevec_init(struct pagevec *pvec)
{
	pvec->nr = 0;
	pvec->percpu_pvec_drained = false;
}

static inline void pagevec_reinit(struct pagevec *pvec)
{
	pvec->nr = 0;
}

static inline unsigned int pagevec_count(const struct pagevec *pvec)
{
	return pvec->nr;
}

static inline unsigned int pagevec_space(const struct pagevec *pvec)
{
	return PAGEVEC_SIZE - pvec->nr;
}

/* Adds a page (its reference goes with it); the room left after it. */
static inline unsigned int pagevec_add(struct pagevec *pvec, struct page *page)
{
	pvec->pages[pvec->nr++] = page;
	return pagevec_space(pvec);
}

static inline void pagevec_release(struct pagevec *pvec)
{
	if (pagevec_count(pvec))
		__pagevec_release(pvec);
}

#endif
