/* The section table of the running system. */
#include <asm/sparsemem.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/mmzone.h>

namespace {

/* Every descriptor of every allocated root maps back to its number: the
 * present sections, and the first and last slot of each root (the edges
 * where an off-by-one in the root search shows). */
void section_numbers_round_trip(struct ktest_case *tc)
{
	unsigned long present = 0, roots = 0;

	for (unsigned long nr = 0; nr <= (unsigned long)__highest_present_section_nr; nr++) {
		if (!present_section_nr(nr))
			continue;
		present++;
		if (__section_nr(__nr_to_section(nr)) != nr) {
			ktest_note(tc, "section %lu gives %lu", nr, __section_nr(__nr_to_section(nr)));
			KTEST_EXPECT(tc, false);
			return;
		}
	}
	KTEST_EXPECT(tc, present > 0);

	for (unsigned long r = 0; r < NR_SECTION_ROOTS; r++) {
		unsigned long first = r * SECTIONS_PER_ROOT, last = first + SECTIONS_PER_ROOT - 1;

		if (!__nr_to_section(first))
			continue;
		roots++;
		KTEST_EXPECT_EQ(tc, __section_nr(__nr_to_section(first)), first);
		KTEST_EXPECT_EQ(tc, __section_nr(__nr_to_section(last)), last);
	}
	KTEST_EXPECT(tc, roots > 0);
}

struct ktest_case sparse_cases[] = {
	KTEST_CASE(section_numbers_round_trip),
};

} // namespace

KTEST_SUITE(sparse, sparse_cases);
