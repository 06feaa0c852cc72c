/* In-kernel suite of the ACPI boot tables on the running machine: the
 * FADT's register blocks claimed in the port tree, the HPET's window in
 * the memory tree, the MADT's processors, tables fetched and given back
 * through the permanent mappings, and registers read through the mapping
 * cache.  Under QEMU every fact the suite checks comes from the firmware's
 * own tables, so it holds whatever -smp and machine model are used. */

#include <asm/apic.h>
#include <tarel/acpi.h>
#include <tarel/cpumask.h>
#include <tarel/ioport.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/string.h>

/* The resource of that name below root, depth first. */
static struct resource *find_named(struct resource *root, const char *name)
{
	for (struct resource *r = root->child; r; r = r->sibling) {
		struct resource *found;

		if (r->name && !strcmp(r->name, name))
			return r;
		found = find_named(r, name);
		if (found)
			return found;
	}
	return nullptr;
}

static bool claimed(struct resource *root, const char *name, u64 start, u64 length)
{
	struct resource *r = find_named(root, name);

	return r && r->start == start && r->end == start + length - 1;
}

static void fixed_register_blocks_are_claimed(struct ktest_case *tc)
{
	const struct acpi_table_fadt *f = &acpi_gbl_FADT;

	KTEST_ASSERT(tc, !acpi_disabled);
	KTEST_EXPECT(tc, claimed(&ioport_resource, "ACPI PM1a_EVT_BLK", f->xpm1a_event_block.address,
				 f->pm1_event_length));
	KTEST_EXPECT(tc, claimed(&ioport_resource, "ACPI PM1a_CNT_BLK", f->xpm1a_control_block.address,
				 f->pm1_control_length));
	KTEST_EXPECT(tc, claimed(&ioport_resource, "ACPI PM_TMR", f->xpm_timer_block.address, 4));
	KTEST_EXPECT(tc, claimed(&ioport_resource, "ACPI GPE0_BLK", f->xgpe0_block.address, f->gpe0_block_length));
	/* QEMU's PIIX and ICH9 both put the timer at 0x608. */
	KTEST_EXPECT_EQ(tc, f->xpm_timer_block.address, 0x608u);
	KTEST_EXPECT_EQ(tc, pmtmr_ioport, 0x608u);
	/* No second PM1 block: nothing claimed for it. */
	KTEST_EXPECT(tc, !find_named(&ioport_resource, "ACPI PM1b_EVT_BLK"));
}

static void hpet_window_is_in_the_memory_tree(struct ktest_case *tc)
{
	KTEST_EXPECT_EQ(tc, hpet_address, 0xfed00000ul);
	KTEST_EXPECT(tc, claimed(&iomem_resource, "HPET 0", 0xfed00000, 1024));
}

static int count_lapic(struct acpi_subtable_header *header, const unsigned long end)
{
	return 0;
}

static void madt_lists_every_possible_processor(struct ktest_case *tc)
{
	int n = acpi_table_parse_madt(ACPI_MADT_TYPE_LOCAL_APIC, count_lapic, 0);

	ktest_note(tc, "%d local APIC entries, %u processors, %u disabled", n, num_processors, disabled_cpus);
	KTEST_EXPECT_EQ(tc, n, (int)num_possible_cpus());
	KTEST_EXPECT_EQ(tc, (unsigned int)n, num_processors + disabled_cpus);
	KTEST_EXPECT(tc, acpi_lapic && acpi_ioapic);
	KTEST_EXPECT_EQ(tc, acpi_irq_model, ACPI_IRQ_MODEL_IOAPIC);
	KTEST_EXPECT_EQ(tc, acpi_lapic_addr, 0xfee00000ull);
}

static void tables_are_fetched_and_given_back(struct ktest_case *tc)
{
	struct acpi_table_header *a, *b, *none = nullptr;

	KTEST_ASSERT(tc, acpi_permanent_mmap);
	KTEST_ASSERT(tc, acpi_get_table(ACPI_SIG_MADT, 0, &a) == AE_OK);
	KTEST_ASSERT(tc, acpi_get_table(ACPI_SIG_MADT, 1, &b) == AE_OK);
	KTEST_EXPECT(tc, a == b);
	KTEST_EXPECT(tc, !memcmp(a->signature, "APIC", 4));
	KTEST_EXPECT_EQ(tc, acpi_checksum(a, a->length), 0);
	acpi_put_table(b);
	acpi_put_table(a);
	KTEST_EXPECT_EQ(tc, acpi_get_table(ACPI_SIG_MADT, 2, &none), AE_NOT_FOUND);
	KTEST_EXPECT_EQ(tc, acpi_get_table("XXXX", 0, &none), AE_NOT_FOUND);
}

static void registers_through_the_mapping_cache(struct ktest_case *tc)
{
	struct acpi_generic_address gas = { ACPI_ADR_SPACE_SYSTEM_MEMORY, 32, 0, 3, 0xfed00000 };
	u64 v = ~0ULL;
	void *regs;

	/* The HPET's capabilities: vendor 8086, legacy routing, 3 timers,
	 * revision 1. */
	KTEST_EXPECT_EQ(tc, acpi_os_read_memory(0xfed00000, &v, 32), AE_OK);
	KTEST_EXPECT_EQ(tc, v, 0xffffffff8086a201ULL);

	KTEST_ASSERT(tc, acpi_os_map_generic_address(&gas) == 0);
	regs = acpi_os_get_iomem(0xfed00000, 4);
	KTEST_ASSERT(tc, regs);
	KTEST_EXPECT_EQ(tc, *(volatile u32 *)regs, 0x8086a201u);
	v = 0;
	KTEST_EXPECT_EQ(tc, acpi_os_read_memory(0xfed00000, &v, 32), AE_OK);
	KTEST_EXPECT_EQ(tc, v, 0x8086a201ULL);
	acpi_os_unmap_iomem(regs, 4);
	acpi_os_unmap_generic_address(&gas);
	KTEST_EXPECT(tc, acpi_os_get_iomem(0xfed00000, 4) == nullptr);
}

static void pm_timer_counts(struct ktest_case *tc)
{
	u32 first = 0, later = 0;

	KTEST_ASSERT(tc, acpi_os_read_port(pmtmr_ioport, &first, 32) == AE_OK);
	for (int i = 0; i < 100000 && later == first; i++)
		acpi_os_read_port(pmtmr_ioport, &later, 32);
	/* A 24-bit counter. */
	KTEST_EXPECT(tc, later != first);
	KTEST_EXPECT(tc, !(later >> 24));
}

static struct ktest_case acpi_tables_cases[] = {
	KTEST_CASE(fixed_register_blocks_are_claimed),
	KTEST_CASE(hpet_window_is_in_the_memory_tree),
	KTEST_CASE(madt_lists_every_possible_processor),
	KTEST_CASE(tables_are_fetched_and_given_back),
	KTEST_CASE(registers_through_the_mapping_cache),
	KTEST_CASE(pm_timer_counts),
};
KTEST_SUITE(acpi_tables, acpi_tables_cases);
