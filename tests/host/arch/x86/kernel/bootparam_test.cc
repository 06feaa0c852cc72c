/* The zero page's layout and the clearing of what a careless boot loader
 * left in it. */
#include <gtest/gtest.h>
#include <string.h>

#include <asm/bootparam_utils.h>

namespace {

struct Field {
	const char *name;
	size_t offset;
	size_t len;
	bool kept;
};

/* Every byte of the page belongs to exactly one of these ranges. */
const Field fields[] = {
	{ "screen_info", 0, 64, true },
	{ "apm_bios_info", 64, 20, true },
	{ "_pad2", 84, 4, false },
	{ "tboot_addr", 88, 8, true },
	{ "ist_info", 96, 16, true },
	{ "acpi_rsdp_addr", 112, 8, false },
	{ "_pad3", 120, 8, false },
	{ "hd0_info", 128, 16, true },
	{ "hd1_info", 144, 16, true },
	{ "sys_desc_table", 160, 16, true },
	{ "olpc_ofw_header", 176, 16, true },
	{ "ext_ramdisk_image", 192, 4, false },
	{ "ext_ramdisk_size", 196, 4, false },
	{ "ext_cmd_line_ptr", 200, 4, false },
	{ "_pad4+edid_info", 204, 244, false },
	{ "efi_info", 448, 32, true },
	{ "alt_mem_k", 480, 4, true },
	{ "scratch", 484, 4, true },
	{ "e820_entries", 488, 1, true },
	{ "eddbuf_entries", 489, 1, true },
	{ "edd_mbr_sig_buf_entries", 490, 1, true },
	{ "kbd_status", 491, 1, false },
	{ "secure_boot", 492, 1, true },
	{ "_pad5+sentinel+_pad6", 493, 4, false },
	{ "hdr", 497, 119, true },
	{ "_pad7", 616, 40, false },
	{ "edd_mbr_sig_buffer", 656, 64, true },
	{ "e820_table", 720, 2560, true },
	{ "_pad8", 3280, 48, false },
	{ "eddbuf", 3328, 492, true },
	{ "_pad9", 3820, 276, false },
};

TEST(BootParams, FieldTableCoversThePage)
{
	size_t next = 0;
	for (const auto &f : fields) {
		EXPECT_EQ(f.offset, next) << f.name;
		next = f.offset + f.len;
	}
	EXPECT_EQ(next, sizeof(struct boot_params));
}

TEST(BootParams, NonZeroSentinelKeepsOnlyListedRanges)
{
	static struct boot_params bp;
	memset(&bp, 0x5a, sizeof(bp));
	bp.sentinel = 1;
	sanitize_boot_params(&bp);
	const unsigned char *p = (const unsigned char *)&bp;
	for (const auto &f : fields)
		for (size_t i = 0; i < f.len; i++)
			ASSERT_EQ(p[f.offset + i], f.kept ? 0x5a : 0) << f.name << " byte " << i;
}

TEST(BootParams, ZeroSentinelChangesNothing)
{
	static struct boot_params bp, before;
	memset(&bp, 0x3c, sizeof(bp));
	bp.sentinel = 0;
	before = bp;
	sanitize_boot_params(&bp);
	EXPECT_EQ(memcmp(&bp, &before, sizeof(bp)), 0);
}

} // namespace
