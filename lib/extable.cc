/* Sorting and searching exception tables.
 *
 * Entries hold displacements relative to their own fields, so an entry's
 * bytes mean something only at its own address: the exchange used for
 * sorting adjusts each field by the distance the entry moves, and the
 * comparisons work on the resolved addresses. */
#include <tarel/bsearch.h>
#include <tarel/export.h>
#include <tarel/extable.h>
#include <tarel/sort.h>

extern "C" {

int cmp_ex_sort(const void *a, const void *b)
{
	const auto *x = static_cast<const struct exception_table_entry *>(a);
	const auto *y = static_cast<const struct exception_table_entry *>(b);
	unsigned long xi = ex_insn_addr(x), yi = ex_insn_addr(y);

	/* Compared, never subtracted: the difference of two addresses does
	 * not fit the int result. */
	if (xi < yi)
		return -1;
	return xi > yi ? 1 : 0;
}

void swap_ex(void *a, void *b, int size)
{
	auto *x = static_cast<struct exception_table_entry *>(a);
	auto *y = static_cast<struct exception_table_entry *>(b);
	/* Moving an entry by delta bytes changes each displacement by
	 * -delta; the fields are 32 bits and wrap as such. */
	u32 delta = (u32)((unsigned long)b - (unsigned long)a);
	struct exception_table_entry tmp = *x;

	x->insn = (int)((u32)y->insn + delta);
	y->insn = (int)((u32)tmp.insn - delta);
	x->fixup = (int)((u32)y->fixup + delta);
	y->fixup = (int)((u32)tmp.fixup - delta);
	x->handler = (int)((u32)y->handler + delta);
	y->handler = (int)((u32)tmp.handler - delta);
}

void sort_extable(struct exception_table_entry *start, struct exception_table_entry *finish)
{
	sort(start, finish - start, sizeof(struct exception_table_entry), cmp_ex_sort, swap_ex);
}

int cmp_ex_search(const void *key, const void *elt)
{
	unsigned long k = *static_cast<const unsigned long *>(key);
	unsigned long insn = ex_insn_addr(static_cast<const struct exception_table_entry *>(elt));

	if (k < insn)
		return -1;
	return k > insn ? 1 : 0;
}

const struct exception_table_entry *search_extable(const struct exception_table_entry *base,
						   size_t num, unsigned long value)
{
	return static_cast<const struct exception_table_entry *>(
		bsearch(&value, base, num, sizeof(struct exception_table_entry), cmp_ex_search));
}

} /* extern "C" */
