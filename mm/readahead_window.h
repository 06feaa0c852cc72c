/* The readahead window logic on its own: given a file's window and what
 * the page cache holds around a miss (asked through two probes), where
 * the next window lies.  Kept free of the page cache so the sizes can be
 * checked anywhere. */
#ifndef _MM_READAHEAD_WINDOW_H
#define _MM_READAHEAD_WINDOW_H

#include <tarel/types.h>

typedef unsigned long ra_index_t;

struct ra_window {
	ra_index_t start;
	unsigned int size;
	unsigned int async_size;
	long long prev_pos; /* byte position after the previous read, -1 none */
};

/* First index at or after index that holds no page, probing at most max
 * indexes (0 on wrap); and the same going down (the largest index on
 * wrap). */
struct ra_probes {
	void *arg;
	ra_index_t (*next_hole)(void *arg, ra_index_t index, unsigned long max);
	ra_index_t (*prev_hole)(void *arg, ra_index_t index, unsigned long max);
};

enum ra_action {
	RA_NONE,   /* read nothing */
	RA_EXACT,  /* read just the request; the window is unchanged */
	RA_WINDOW, /* read the (changed) window */
};

static inline unsigned long ra_roundup_pow_of_two(unsigned long n)
{
	unsigned long r = 1;

	while (r < n)
		r <<= 1;
	return r;
}

/* The first window for a request of size pages. */
static inline unsigned long ra_init_size(unsigned long size, unsigned long max)
{
	unsigned long newsize = ra_roundup_pow_of_two(size);

	if (newsize <= max / 32)
		newsize = newsize * 4;
	else if (newsize <= max / 4)
		newsize = newsize * 2;
	else
		newsize = max;
	return newsize;
}

/* The window after one of cur pages: x4 while small, then x2, capped. */
static inline unsigned long ra_next_size(unsigned long cur, unsigned long max)
{
	unsigned long newsize;

	if (cur < max / 16)
		newsize = 4 * cur;
	else
		newsize = 2 * cur;
	return newsize < max ? newsize : max;
}

/* One step of on-demand readahead for a request of req_size pages at
 * offset (hit_marker: the page there carried the readahead marker). */
static inline enum ra_action ra_window_step(struct ra_window *ra, const struct ra_probes *probes,
					    unsigned long ra_pages, unsigned long io_pages,
					    bool hit_marker, ra_index_t offset,
					    unsigned long req_size)
{
	unsigned long max_pages = ra_pages;
	ra_index_t prev_offset;

	/* A large request may use the device's preferred I/O size. */
	if (req_size > max_pages && io_pages > max_pages)
		max_pages = req_size < io_pages ? req_size : io_pages;

	/* start of file */
	if (!offset)
		goto initial_readahead;

	/* The marker page or just past the window: a sequential stream. */
	if (offset == ra->start + ra->size - ra->async_size || offset == ra->start + ra->size) {
		ra->start += ra->size;
		ra->size = (unsigned int)ra_next_size(ra->size, max_pages);
		ra->async_size = ra->size;
		goto readit;
	}

	/* A marker without matching state (streams interleaved on one file):
	 * continue after the cached run that follows it. */
	if (hit_marker) {
		ra_index_t start = probes->next_hole(probes->arg, offset + 1, max_pages);

		if (!start || start - offset > max_pages)
			return RA_NONE;

		ra->start = start;
		ra->size = (unsigned int)(start - offset); /* old async_size */
		ra->size += (unsigned int)req_size;
		ra->size = (unsigned int)ra_next_size(ra->size, max_pages);
		ra->async_size = ra->size;
		goto readit;
	}

	/* oversize read */
	if (req_size > max_pages)
		goto initial_readahead;

	/* A miss on the same page as the previous read or the next one. */
	prev_offset = (ra_index_t)(ra->prev_pos >> 12);
	if (offset - prev_offset <= 1UL)
		goto initial_readahead;

	/* Context readahead: as many cached pages right before the miss as
	 * the request holds mean a stream. */
	{
		ra_index_t hole = probes->prev_hole(probes->arg, offset - 1, max_pages);
		unsigned long history = offset - 1 - hole;

		/* Not enough history: a random read. */
		if (history <= req_size)
			return RA_EXACT;
		/* The stream started at the beginning of the file. */
		if (history >= offset)
			history *= 2;
		ra->start = offset;
		ra->size = (unsigned int)(history + req_size < max_pages ? history + req_size
									   : max_pages);
		ra->async_size = 1;
		goto readit;
	}

initial_readahead:
	ra->start = offset;
	ra->size = (unsigned int)ra_init_size(req_size, max_pages);
	ra->async_size = ra->size > req_size ? ra->size - (unsigned int)req_size : ra->size;

readit:
	/* The request would hit its own marker at once: merge the next
	 * window into this one. */
	if (offset == ra->start && ra->size == ra->async_size) {
		unsigned long add_pages = ra_next_size(ra->size, max_pages);

		if (ra->size + add_pages <= max_pages) {
			ra->async_size = (unsigned int)add_pages;
			ra->size += (unsigned int)add_pages;
		} else {
			ra->size = (unsigned int)max_pages;
			ra->async_size = (unsigned int)(max_pages >> 1);
		}
	}
	return RA_WINDOW;
}

#endif
