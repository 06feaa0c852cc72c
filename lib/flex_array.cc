/* Flexible arrays: element n lives in part n / elems_per_part (found by
 * reciprocal multiplication), never spanning two parts; when all elements
 * fit in the header's 4072 bytes, the header's part area is part 0. */
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/flex_array.h>
#include <tarel/slab.h>
#include <tarel/string.h>

struct flex_array_part {
	char elements[FLEX_ARRAY_PART_SIZE];
};

static_assert(sizeof(struct flex_array) == FLEX_ARRAY_BASE_SIZE);
static_assert(FLEX_ARRAY_BASE_BYTES_LEFT == 4072 && FLEX_ARRAY_NR_BASE_PTRS == 509);

static bool elements_fit_in_base(struct flex_array *fa)
{
	return (size_t)fa->element_size * fa->total_nr_elements <= FLEX_ARRAY_BASE_BYTES_LEFT;
}

static unsigned int fa_element_to_part_nr(struct flex_array *fa, unsigned int element_nr)
{
	return reciprocal_divide(element_nr, fa->reciprocal_elems);
}

static unsigned int index_inside_part(struct flex_array *fa, unsigned int element_nr,
				      unsigned int part_nr)
{
	unsigned int part_offset = element_nr - part_nr * fa->elems_per_part;

	return part_offset * fa->element_size;
}

static struct flex_array_part *__fa_get_part(struct flex_array *fa, int part_nr, gfp_t flags)
{
	struct flex_array_part *part = fa->parts[part_nr];

	if (!part) {
		part = static_cast<struct flex_array_part *>(kmalloc(sizeof(*part), flags));
		if (!part)
			return nullptr;
		if (!(flags & __GFP_ZERO))
			memset(part, FLEX_ARRAY_FREE, sizeof(*part));
		fa->parts[part_nr] = part;
	}
	return part;
}

static bool part_is_free(struct flex_array_part *part)
{
	for (int i = 0; i < FLEX_ARRAY_PART_SIZE; i++)
		if (part->elements[i] != FLEX_ARRAY_FREE)
			return false;
	return true;
}

extern "C" {

struct flex_array *flex_array_alloc(int element_size, unsigned int total, gfp_t flags)
{
	int elems_per_part = 0;
	unsigned long max_size = 0;

	if (element_size > 0) {
		elems_per_part = FLEX_ARRAY_ELEMENTS_PER_PART(element_size);
		max_size = FLEX_ARRAY_NR_BASE_PTRS * (unsigned long)elems_per_part;
	}
	/* An element size of 0 holds any number of elements, all empty. */
	if (element_size && total > max_size)
		return nullptr;

	struct flex_array *ret =
		static_cast<struct flex_array *>(kzalloc(sizeof(struct flex_array), flags));
	if (!ret)
		return nullptr;
	ret->element_size = element_size;
	ret->total_nr_elements = (int)total;
	ret->elems_per_part = elems_per_part;
	if (elems_per_part)
		ret->reciprocal_elems = reciprocal_value(elems_per_part);
	if (elements_fit_in_base(ret) && !(flags & __GFP_ZERO))
		memset(&ret->parts[0], FLEX_ARRAY_FREE, FLEX_ARRAY_BASE_BYTES_LEFT);
	return ret;
}
EXPORT_SYMBOL(flex_array_alloc);

void flex_array_free_parts(struct flex_array *fa)
{
	if (elements_fit_in_base(fa))
		return;
	for (unsigned int part_nr = 0; part_nr < FLEX_ARRAY_NR_BASE_PTRS; part_nr++)
		kfree(fa->parts[part_nr]);
}
EXPORT_SYMBOL(flex_array_free_parts);

void flex_array_free(struct flex_array *fa)
{
	flex_array_free_parts(fa);
	kfree(fa);
}
EXPORT_SYMBOL(flex_array_free);

int flex_array_put(struct flex_array *fa, unsigned int element_nr, void *src, gfp_t flags)
{
	unsigned int part_nr = 0;
	struct flex_array_part *part;

	if (element_nr >= (unsigned int)fa->total_nr_elements)
		return -ENOSPC;
	if (!fa->element_size)
		return 0;
	if (elements_fit_in_base(fa)) {
		part = reinterpret_cast<struct flex_array_part *>(&fa->parts[0]);
	} else {
		part_nr = fa_element_to_part_nr(fa, element_nr);
		part = __fa_get_part(fa, part_nr, flags);
		if (!part)
			return -ENOMEM;
	}
	memcpy(&part->elements[index_inside_part(fa, element_nr, part_nr)], src, fa->element_size);
	return 0;
}
EXPORT_SYMBOL(flex_array_put);

int flex_array_clear(struct flex_array *fa, unsigned int element_nr)
{
	unsigned int part_nr = 0;
	struct flex_array_part *part;

	if (element_nr >= (unsigned int)fa->total_nr_elements)
		return -ENOSPC;
	if (!fa->element_size)
		return 0;
	if (elements_fit_in_base(fa)) {
		part = reinterpret_cast<struct flex_array_part *>(&fa->parts[0]);
	} else {
		part_nr = fa_element_to_part_nr(fa, element_nr);
		part = fa->parts[part_nr];
		if (!part)
			return -EINVAL;
	}
	memset(&part->elements[index_inside_part(fa, element_nr, part_nr)], FLEX_ARRAY_FREE,
	       fa->element_size);
	return 0;
}
EXPORT_SYMBOL(flex_array_clear);

/* After it, puts into the range need no allocation. */
int flex_array_prealloc(struct flex_array *fa, unsigned int start, unsigned int nr_elements,
			gfp_t flags)
{
	if (!start && !nr_elements)
		return 0;
	if (start >= (unsigned int)fa->total_nr_elements)
		return -ENOSPC;
	if (!nr_elements)
		return 0;

	unsigned int end = start + nr_elements - 1;
	if (end < start || end >= (unsigned int)fa->total_nr_elements)
		return -ENOSPC;
	if (!fa->element_size)
		return 0;
	if (elements_fit_in_base(fa))
		return 0;

	unsigned int start_part = fa_element_to_part_nr(fa, start);
	unsigned int end_part = fa_element_to_part_nr(fa, end);
	for (unsigned int part_nr = start_part; part_nr <= end_part; part_nr++)
		if (!__fa_get_part(fa, part_nr, flags))
			return -ENOMEM;
	return 0;
}
EXPORT_SYMBOL(flex_array_prealloc);

void *flex_array_get(struct flex_array *fa, unsigned int element_nr)
{
	unsigned int part_nr = 0;
	struct flex_array_part *part;

	if (!fa->element_size)
		return nullptr;
	if (element_nr >= (unsigned int)fa->total_nr_elements)
		return nullptr;
	if (elements_fit_in_base(fa)) {
		part = reinterpret_cast<struct flex_array_part *>(&fa->parts[0]);
	} else {
		part_nr = fa_element_to_part_nr(fa, element_nr);
		part = fa->parts[part_nr];
		if (!part)
			return nullptr;
	}
	return &part->elements[index_inside_part(fa, element_nr, part_nr)];
}
EXPORT_SYMBOL(flex_array_get);

void *flex_array_get_ptr(struct flex_array *fa, unsigned int element_nr)
{
	void **tmp = static_cast<void **>(flex_array_get(fa, element_nr));

	return tmp ? *tmp : nullptr;
}
EXPORT_SYMBOL(flex_array_get_ptr);

/* Frees the parts whose bytes are all poison; returns how many. */
int flex_array_shrink(struct flex_array *fa)
{
	int ret = 0;

	if (!fa->total_nr_elements || !fa->element_size)
		return 0;
	if (elements_fit_in_base(fa))
		return ret;
	for (unsigned int part_nr = 0; part_nr < FLEX_ARRAY_NR_BASE_PTRS; part_nr++) {
		struct flex_array_part *part = fa->parts[part_nr];

		if (!part)
			continue;
		if (part_is_free(part)) {
			fa->parts[part_nr] = nullptr;
			kfree(part);
			ret++;
		}
	}
	return ret;
}
EXPORT_SYMBOL(flex_array_shrink);

} /* extern "C" */
