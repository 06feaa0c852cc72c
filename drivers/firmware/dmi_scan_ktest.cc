/* In-kernel suite of the machine identification read at start-up: the
 * table walk after start-up, dates, and quirk-row matching against the
 * machine's own strings.  The facts hold on any machine; the boot test
 * with QEMU's -smbios options checks the values it sets through the
 * lines this suite prints. */

#include <tarel/dmi.h>
#include <tarel/errno.h>
#include <tarel/kstrtox.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/printk.h>
#include <tarel/string.h>

struct walk_seen {
	int structures;
	bool end_of_table;
	bool bios;
};

static void note_structure(const struct dmi_header *dm, void *data)
{
	struct walk_seen *seen = (struct walk_seen *)data;

	seen->structures++;
	seen->end_of_table |= dm->type == DMI_ENTRY_END_OF_TABLE;
	seen->bios |= dm->type == DMI_ENTRY_BIOS;
}

static void walk_reaches_the_end_of_table(struct ktest_case *tc)
{
	struct walk_seen seen = {};

	KTEST_ASSERT(tc, dmi_available);
	KTEST_EXPECT_EQ(tc, dmi_walk(note_structure, &seen), 0);
	KTEST_EXPECT(tc, seen.end_of_table);
	KTEST_EXPECT(tc, seen.bios);
	/* A counted table is walked to its count. */
	KTEST_EXPECT(tc, !dmi_num || seen.structures == dmi_num);
}

static void bios_year_from_the_date(struct ktest_case *tc)
{
	const char *date = dmi_get_system_info(DMI_BIOS_DATE);
	const char *slash;
	unsigned int year;

	KTEST_ASSERT(tc, date);
	slash = strrchr(date, '/');
	KTEST_ASSERT(tc, slash && !kstrtouint(slash + 1, 10, &year));
	if (year < 100)
		year += year < 96 ? 2000 : 1900;
	pr_info("dmi_ktest: BIOS year %d\n", dmi_get_bios_year());
	KTEST_EXPECT_EQ(tc, dmi_get_bios_year(), (int)year);
}

static void rows_match_substrings_unless_exact(struct ktest_case *tc)
{
	const char *vendor = dmi_get_system_info(DMI_SYS_VENDOR);
	struct dmi_system_id rows[2] = {};
	size_t len;

	KTEST_ASSERT(tc, vendor && strlen(vendor) >= 3);
	/* The vendor less its first letter: a substring, not the whole. */
	len = strlen(vendor) - 1;
	rows[0].ident = "vendor tail";
	rows[0].matches[0].slot = DMI_SYS_VENDOR;
	memcpy(rows[0].matches[0].substr, vendor + 1, len < 78 ? len : 78);
	pr_info("dmi_ktest: matching \"%s\"\n", rows[0].matches[0].substr);
	KTEST_EXPECT_EQ(tc, dmi_check_system(rows), 1);
	KTEST_EXPECT(tc, dmi_first_match(rows) == &rows[0]);
	rows[0].matches[0].exact_match = 1;
	KTEST_EXPECT_EQ(tc, dmi_check_system(rows), 0);
	KTEST_EXPECT(tc, dmi_first_match(rows) == nullptr);
	KTEST_EXPECT(tc, dmi_match(DMI_SYS_VENDOR, vendor));
	KTEST_EXPECT(tc, dmi_name_in_vendors(vendor + 1));
}

static struct ktest_case dmi_cases[] = {
	KTEST_CASE(walk_reaches_the_end_of_table),
	KTEST_CASE(bios_year_from_the_date),
	KTEST_CASE(rows_match_substrings_unless_exact),
};
KTEST_SUITE(dmi, dmi_cases);
