// Exception tables: sorting a table given in shuffled or descending order
// keeps every entry's three targets, and the search finds each listed
// instruction and nothing in between.
#include <tarel/extable.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Targets {
	unsigned long insn, fixup, handler;
	bool operator==(const Targets &o) const
	{
		return insn == o.insn && fixup == o.fixup && handler == o.handler;
	}
};

Targets targets_of(const exception_table_entry *e)
{
	return { ex_insn_addr(e), ex_fixup_addr(e), (unsigned long)ex_fixup_handler(e) };
}

// Encodes absolute targets relative to the slot the entry is written to.
void put(exception_table_entry *e, const Targets &t)
{
	e->insn = (int)(t.insn - (unsigned long)&e->insn);
	e->fixup = (int)(t.fixup - (unsigned long)&e->fixup);
	e->handler = (int)(t.handler - (unsigned long)&e->handler);
}

// A fake text area: listed instructions every 16 bytes, fix-ups and
// handlers elsewhere in it.  The table is static like the text, so every
// displacement fits 32 bits as in the image.
alignas(16) char text[4096];
constexpr int kEntries = 100;
exception_table_entry table[kEntries];

Targets nth(int i)
{
	unsigned long base = (unsigned long)text;
	return { base + 16 * i, base + 2048 + 8 * i, base + 3072 + (i % 7) };
}

class ExtableTest : public ::testing::TestWithParam<const char *> {
protected:
	std::vector<Targets> order;

	void SetUp() override
	{
		for (int i = 0; i < kEntries; i++)
			order.push_back(nth(i));
		std::string how = GetParam();
		if (how == "shuffled")
			std::shuffle(order.begin(), order.end(), std::mt19937(7));
		else if (how == "descending")
			std::reverse(order.begin(), order.end());
		for (int i = 0; i < kEntries; i++)
			put(&table[i], order[i]);
		sort_extable(table, table + kEntries);
	}
};

TEST_P(ExtableTest, SortKeepsTargetsInAscendingOrder)
{
	for (int i = 0; i < kEntries; i++)
		EXPECT_EQ(targets_of(&table[i]), nth(i)) << "slot " << i;
}

TEST_P(ExtableTest, SearchFindsEveryEntryAndMissesGaps)
{
	for (int i = 0; i < kEntries; i++) {
		const exception_table_entry *e =
			search_extable(table, kEntries, nth(i).insn);
		ASSERT_NE(e, nullptr) << "entry " << i;
		EXPECT_EQ(targets_of(e), nth(i));
		// Between two listed instructions nothing matches.
		for (unsigned long off : { 1UL, 8UL, 15UL })
			EXPECT_EQ(search_extable(table, kEntries, nth(i).insn + off),
				  nullptr);
	}
	EXPECT_EQ(search_extable(table, kEntries, nth(0).insn - 1), nullptr);
	EXPECT_EQ(search_extable(table, kEntries, 0), nullptr);
	EXPECT_EQ(search_extable(table, kEntries, ~0UL), nullptr);
	EXPECT_EQ(search_extable(table, 0, nth(0).insn), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Orders, ExtableTest,
			 ::testing::Values("sorted", "shuffled", "descending"));

} // namespace
