/* Early start-up: the page-table checks run during the early option pass
 * (KTEST_EARLY), while control register 3 still points at early_top_pgt,
 * the on-demand early map; setup_arch installs the final page tables long
 * before the suites run, and the cases report what the checks recorded. */

#include <asm/bootparam_utils.h>
#include <asm/page.h>
#include <asm/pgtable_types.h>
#include <asm/sections.h>
#include <asm/setup.h>
#include <asm/special_insns.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/string.h>

extern "C" {
extern pgdval_t early_top_pgt[];
extern unsigned int next_early_pgt;
}

static bool early_map_live(void)
{
	return (__read_cr3() & PTE_PFN_MASK) == __pa_symbol(early_top_pgt);
}

/* The physical address of the image's first byte, found by walking the
 * live page tables (through the direct map), independently of phys_base. */
static unsigned long walk_text_phys(void)
{
	unsigned long va = (unsigned long)_text;
	pgdval_t pgd = early_top_pgt[pgd_index(va)];
	pudval_t pud = ((pudval_t *)__va(pgd & PTE_PFN_MASK))[pud_index(va)];
	pmdval_t pmd = ((pmdval_t *)__va(pud & PTE_PFN_MASK))[pmd_index(va)];

	return (pmd & PTE_PFN_MASK & PMD_MASK) + (va & ~PMD_MASK);
}

static unsigned long marker = 0x5a5aa5a5c3c33c3cUL;

/* What the early map looked like, recorded during the early option pass
 * while control register 3 still points at early_top_pgt. */
static struct {
	bool ran;
	bool live;
	unsigned long text_phys;
	bool reset_seen;
	unsigned int highest;
	bool alias_read_ok;
	bool alias_write_ok;
} early_seen;

/* Touches more distinct gigabytes of the direct map than 64 early tables
 * can map: the early map is discarded and rebuilt as faults come, and each
 * access still succeeds. */
static void head64_early_checks(void)
{
	early_seen.ran = true;
	early_seen.live = early_map_live();
	if (!early_seen.live)
		return;
	early_seen.text_phys = walk_text_phys();

	const unsigned int gigabytes = 80;
	for (unsigned int i = 0; i < gigabytes; i++) {
		/* The page fault changes next_early_pgt behind the compiler's
		 * back: read it once per side of the access. */
		unsigned int before = READ_ONCE(next_early_pgt);
		(void)*(volatile unsigned long *)__va((unsigned long)i << 30);
		barrier();
		unsigned int after = READ_ONCE(next_early_pgt);
		if (after < before)
			early_seen.reset_seen = true;
		if (after > early_seen.highest)
			early_seen.highest = after;
	}

	/* After the rebuild, a direct-map access to the kernel's own data sees
	 * the same bytes as the kernel mapping. */
	volatile unsigned long *alias = (volatile unsigned long *)__va(__pa_symbol(&marker));
	early_seen.alias_read_ok = *alias == marker;
	*alias = 0x1234;
	early_seen.alias_write_ok = READ_ONCE(marker) == 0x1234UL;
}
KTEST_EARLY(head64_early_checks);

static void phys_base_matches_load_address(struct ktest_case *tc)
{
	KTEST_ASSERT(tc, early_seen.ran);
	KTEST_ASSERT(tc, early_seen.live);
	ktest_note(tc, "phys_base=%#lx", phys_base);
	KTEST_EXPECT_EQ(tc, early_seen.text_phys, __PHYSICAL_START + phys_base);
	KTEST_EXPECT_EQ(tc, __pa_symbol(_text), early_seen.text_phys);
	/* The set-up stage says where it moved the image. */
	if (boot_params.hdr.pref_address)
		KTEST_EXPECT_EQ(tc, phys_base, boot_params.hdr.pref_address - __PHYSICAL_START);
}

static void early_map_rebuilt_on_exhaustion(struct ktest_case *tc)
{
	KTEST_ASSERT(tc, early_seen.ran);
	KTEST_ASSERT(tc, early_seen.live);
	KTEST_EXPECT(tc, early_seen.reset_seen);
	KTEST_EXPECT(tc, early_seen.highest <= 64);
	KTEST_EXPECT(tc, early_seen.alias_read_ok);
	KTEST_EXPECT(tc, early_seen.alias_write_ok);
}

static struct ktest_case head64_cases[] = {
	KTEST_CASE(phys_base_matches_load_address),
	KTEST_CASE(early_map_rebuilt_on_exhaustion),
};
KTEST_SUITE(head64, head64_cases);

static struct boot_params sample;

static void fill_sample(u8 sentinel)
{
	memset(&sample, 0xa5, sizeof(sample));
	sample.sentinel = sentinel;
	sample.acpi_rsdp_addr = 0xe0000;
	sample.e820_entries = 3;
	sample.e820_table[2].addr = 0x100000;
	sample.e820_table[2].size = 0x7ee0000;
	sample.e820_table[2].type = 1;
	sample.hdr.cmd_line_ptr = 0x20000;
}

static void sentinel_clears_unlisted_fields(struct ktest_case *tc)
{
	fill_sample(0xff);
	sanitize_boot_params(&sample);
	KTEST_EXPECT_EQ(tc, sample.acpi_rsdp_addr, 0ULL);
	KTEST_EXPECT_EQ(tc, sample.ext_cmd_line_ptr, 0U);
	KTEST_EXPECT_EQ(tc, sample.kbd_status, 0);
	KTEST_EXPECT_EQ(tc, sample.sentinel, 0);
	KTEST_EXPECT_EQ(tc, sample.e820_entries, 3);
	KTEST_EXPECT_EQ(tc, sample.e820_table[2].size, 0x7ee0000ULL);
	KTEST_EXPECT_EQ(tc, sample.hdr.cmd_line_ptr, 0x20000U);
	KTEST_EXPECT_EQ(tc, sample.screen_info.orig_x, 0xa5);
	KTEST_EXPECT_EQ(tc, sample.eddbuf[5].params[73], 0xa5);
}

static void zero_sentinel_keeps_everything(struct ktest_case *tc)
{
	fill_sample(0);
	sanitize_boot_params(&sample);
	KTEST_EXPECT_EQ(tc, sample.acpi_rsdp_addr, 0xe0000ULL);
	KTEST_EXPECT_EQ(tc, sample.kbd_status, 0xa5);
}

static struct ktest_case bootparam_cases[] = {
	KTEST_CASE(sentinel_clears_unlisted_fields),
	KTEST_CASE(zero_sentinel_keeps_everything),
};
KTEST_SUITE(bootparam, bootparam_cases);
