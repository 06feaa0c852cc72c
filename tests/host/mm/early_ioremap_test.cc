/* Early ioremap: slots, page counts and the size check on unmapping, with
 * the fixed-map writes recorded instead of made. */
#include <gtest/gtest.h>
#include <string.h>

#include <asm/early_ioremap.h>
#include <asm/fixmap.h>
#include <asm/pgtable_types.h>
#include <linux/start_kernel.h>

#include <map>

extern "C" {
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
}

namespace {

/* Fixed-map slot -> physical page it maps (absent: clear). */
std::map<unsigned, phys_addr_t> slots;

} // namespace

/* The architecture's side, recorded. */
extern "C" void __early_set_fixmap(enum fixed_addresses idx, phys_addr_t phys, pgprot_t flags)
{
	if (pgprot_val(flags))
		slots[idx] = phys;
	else
		slots.erase(idx);
}
extern "C" void native_set_fixmap(unsigned idx, phys_addr_t phys, pgprot_t flags)
{
	__early_set_fixmap((enum fixed_addresses)idx, phys, flags);
}
extern "C" void early_ioremap_shutdown(void) {}

/* Start-up, with every bit usable for kernel mappings. */
extern "C" enum system_states system_state = SYSTEM_BOOTING;
extern "C" u64 __default_kernel_pte_mask = ~0ULL;

namespace {

class EarlyIoremap : public ::testing::Test {
protected:
	void SetUp() override
	{
		slots.clear();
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
	EXPECT_EQ(slots.size(), 2u);
	EXPECT_EQ(slots[FIX_BTMAP_BEGIN], 0x1000u);
	EXPECT_EQ(slots[FIX_BTMAP_BEGIN - 1], 0x2000u);

	/* Unmapping needs the size that was mapped. */
	early_iounmap(p, 10);
	EXPECT_TRUE(slots.empty());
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
	EXPECT_TRUE(slots.empty());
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
	EXPECT_TRUE(slots.empty());

	/* Exactly 64 pages still fit. */
	void *p = early_ioremap(0x1000, 64 * 4096);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(slots.size(), 64u);
	early_iounmap(p, 64 * 4096);
}

TEST_F(EarlyIoremap, UnmapWithAnotherSizeLeavesTheMapping)
{
	void *p = early_memremap(0x5000, 100);
	ASSERT_NE(p, nullptr);
	early_memunmap(p, 200);
	EXPECT_EQ(new_warnings(), 1u);
	EXPECT_NE(strstr(tarel_host_warn_text[(tarel_host_warn_count - 1) % 16], "size not consistent"), nullptr);
	EXPECT_EQ(slots.size(), 1u);

	/* An address no slot handed out. */
	early_memunmap((char *)p + 8, 100);
	EXPECT_EQ(new_warnings(), 2u);

	early_memunmap(p, 100);
	EXPECT_TRUE(slots.empty());
}

} // namespace
