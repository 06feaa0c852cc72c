/* Early ioremap: slots, page counts and the size check on unmapping, with
 * the fixed-map writes recorded by the host stand-in instead of made. */
#include <gtest/gtest.h>
#include <string.h>

#include <map>

#include <asm/early_ioremap.h>
#include <asm/fixmap.h>
#include <asm/pgtable_types.h>

extern "C" {
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
/* The recorded fixed-map slots: physical address | 1 while in use. */
extern unsigned long long tarel_host_fixmap[__end_of_fixed_addresses];
}

namespace {

/* The slots in use, as slot -> physical page. */
std::map<unsigned, phys_addr_t> slots_in_use()
{
	std::map<unsigned, phys_addr_t> m;
	for (unsigned i = 0; i < __end_of_fixed_addresses; i++)
		if (tarel_host_fixmap[i])
			m[i] = tarel_host_fixmap[i] & ~1ULL;
	return m;
}

class EarlyIoremap : public ::testing::Test {
protected:
	void SetUp() override
	{
		memset(tarel_host_fixmap, 0, sizeof(tarel_host_fixmap));
		early_ioremap_setup();
		warns = tarel_host_warn_count;
	}
	unsigned warns;
	unsigned new_warnings() const { return tarel_host_warn_count - warns; }
};

/* The address a mapping hands out for slot s and offset off. */
unsigned long slot_address(int s, unsigned long off)
{
	return __fix_to_virt(FIX_BTMAP_BEGIN - NR_FIX_BTMAPS * s) + off;
}

TEST_F(EarlyIoremap, TenBytesAcrossAPageBoundaryTakeTwoPagesOfOneSlot)
{
	void *p = early_ioremap(0x1ffe, 10);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ((unsigned long)p, slot_address(0, 0xffe));
	auto slots = slots_in_use();
	EXPECT_EQ(slots.size(), 2u);
	EXPECT_EQ(slots[FIX_BTMAP_BEGIN], 0x1000u);
	EXPECT_EQ(slots[FIX_BTMAP_BEGIN - 1], 0x2000u);

	/* Unmapping needs the size that was mapped. */
	early_iounmap(p, 10);
	EXPECT_TRUE(slots_in_use().empty());
	EXPECT_EQ(new_warnings(), 0u);
}

TEST_F(EarlyIoremap, ANinthMappingFindsNoSlot)
{
	void *maps[FIX_BTMAPS_SLOTS];
	for (int i = 0; i < FIX_BTMAPS_SLOTS; i++) {
		maps[i] = early_memremap(0x100000 * (i + 1), 4096);
		ASSERT_NE(maps[i], nullptr);
		EXPECT_EQ((unsigned long)maps[i], slot_address(i, 0));
	}
	EXPECT_EQ(early_memremap(0x900000, 4096), nullptr);
	EXPECT_EQ(new_warnings(), 1u);
	EXPECT_NE(strstr(tarel_host_warn_text[(tarel_host_warn_count - 1) % 16], "not found slot"), nullptr);

	/* A freed slot is the lowest free one again. */
	early_memunmap(maps[3], 4096);
	void *again = early_memremap(0xa00000, 4096);
	EXPECT_EQ(again, maps[3]);
	for (int i = 0; i < FIX_BTMAPS_SLOTS; i++)
		early_memunmap(maps[i], 4096);
	EXPECT_TRUE(slots_in_use().empty());
}

TEST_F(EarlyIoremap, RefusesEmptyWrappingAndOversizedRanges)
{
	struct Case {
		const char *what;
		phys_addr_t phys;
		unsigned long size;
	} const cases[] = {
		{ "nothing to map", 0x1000, 0 },
		{ "wraps around", ~0ULL - 10, 100 },
		/* 64 pages plus one byte at an unaligned address: 65 pages. */
		{ "more than 64 pages", 0x1001, 64 * 4096 + 1 },
	};
	for (const Case &c : cases) {
		unsigned before = tarel_host_warn_count;
		EXPECT_EQ(early_ioremap(c.phys, c.size), nullptr) << c.what;
		EXPECT_EQ(tarel_host_warn_count - before, 1u) << c.what;
	}
	EXPECT_TRUE(slots_in_use().empty());

	/* Exactly 64 pages still fit. */
	void *p = early_ioremap(0x1000, 64 * 4096);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(slots_in_use().size(), 64u);
	early_iounmap(p, 64 * 4096);
}

TEST_F(EarlyIoremap, UnmapWithAnotherSizeLeavesTheMapping)
{
	void *p = early_memremap(0x5000, 100);
	ASSERT_NE(p, nullptr);
	early_memunmap(p, 200);
	EXPECT_EQ(new_warnings(), 1u);
	EXPECT_NE(strstr(tarel_host_warn_text[(tarel_host_warn_count - 1) % 16], "size not consistent"), nullptr);
	EXPECT_EQ(slots_in_use().size(), 1u);

	/* An address no slot handed out. */
	early_memunmap((char *)p + 8, 100);
	EXPECT_EQ(new_warnings(), 2u);

	early_memunmap(p, 100);
	EXPECT_TRUE(slots_in_use().empty());
}

} // namespace
