/* A fixed number of equal-sized elements in separately allocated 4096-byte
 * parts, so that no large contiguous allocation is needed; only parts
 * that are written are allocated, and a small array lives in its header.
 * Unused and cleared bytes hold the poison byte 0x6c, so parts whose
 * bytes are all poison can be given back.  Callers serialise puts, clears
 * and shrinks on one array. */
#ifndef _TAREL_FLEX_ARRAY_H
#define _TAREL_FLEX_ARRAY_H

#include <tarel/gfp.h>
#include <tarel/reciprocal_div.h>
#include <tarel/types.h>

#define FLEX_ARRAY_PART_SIZE 4096
#define FLEX_ARRAY_BASE_SIZE 4096
#define FLEX_ARRAY_FREE 0x6c /* the poison byte */

struct flex_array_part;

struct flex_array {
	union {
		struct {
			int element_size;
			int total_nr_elements;
			int elems_per_part;
			struct reciprocal_value reciprocal_elems;
			struct flex_array_part *parts[];
		};
		/* The whole header is one 4096-byte allocation. */
		char padding[FLEX_ARRAY_BASE_SIZE];
	};
};

/* Room for part pointers, or for the elements themselves. */
#define FLEX_ARRAY_BASE_BYTES_LEFT (FLEX_ARRAY_BASE_SIZE - offsetof(struct flex_array, parts))
#define FLEX_ARRAY_NR_BASE_PTRS (FLEX_ARRAY_BASE_BYTES_LEFT / sizeof(struct flex_array_part *))
#define FLEX_ARRAY_ELEMENTS_PER_PART(size) (FLEX_ARRAY_PART_SIZE / (size))

extern "C" {
struct flex_array *flex_array_alloc(int element_size, unsigned int total, gfp_t flags);
[[nodiscard]] int flex_array_prealloc(struct flex_array *fa, unsigned int start,
				      unsigned int nr_elements, gfp_t flags);
void flex_array_free(struct flex_array *fa);
void flex_array_free_parts(struct flex_array *fa);
[[nodiscard]] int flex_array_put(struct flex_array *fa, unsigned int element_nr, void *src,
				 gfp_t flags);
int flex_array_clear(struct flex_array *fa, unsigned int element_nr);
void *flex_array_get(struct flex_array *fa, unsigned int element_nr);
int flex_array_shrink(struct flex_array *fa);
void *flex_array_get_ptr(struct flex_array *fa, unsigned int element_nr);
}

#endif
