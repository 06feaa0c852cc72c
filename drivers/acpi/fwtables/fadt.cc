/* The layer's copy of the FADT, with every fixed register block in
 * generic-address form whatever the table's revision. */

#include "internal.h"

#include <tarel/kernel.h>
#include <tarel/string.h>

extern "C" {
/* Aligned, so that the 32-bit fields read through member pointers below
 * are aligned too. */
struct acpi_table_fadt acpi_gbl_FADT __aligned(8);
u8 acpi_gbl_reduced_hardware;
u8 acpi_gbl_use32_bit_fadt_addresses;
}

/* The eight register blocks that exist both as a 32-bit port and as a
 * generic address; the block length gives the register's width. */
struct fadt_block {
	u32 acpi_table_fadt::*legacy;
	u8 acpi_table_fadt::*length;
	struct acpi_generic_address acpi_table_fadt::*extended;
};

static constexpr struct fadt_block fadt_blocks[] = {
	{ &acpi_table_fadt::pm1a_event_block, &acpi_table_fadt::pm1_event_length, &acpi_table_fadt::xpm1a_event_block },
	{ &acpi_table_fadt::pm1b_event_block, &acpi_table_fadt::pm1_event_length, &acpi_table_fadt::xpm1b_event_block },
	{ &acpi_table_fadt::pm1a_control_block, &acpi_table_fadt::pm1_control_length,
	  &acpi_table_fadt::xpm1a_control_block },
	{ &acpi_table_fadt::pm1b_control_block, &acpi_table_fadt::pm1_control_length,
	  &acpi_table_fadt::xpm1b_control_block },
	{ &acpi_table_fadt::pm2_control_block, &acpi_table_fadt::pm2_control_length,
	  &acpi_table_fadt::xpm2_control_block },
	{ &acpi_table_fadt::pm_timer_block, &acpi_table_fadt::pm_timer_length, &acpi_table_fadt::xpm_timer_block },
	{ &acpi_table_fadt::gpe0_block, &acpi_table_fadt::gpe0_block_length, &acpi_table_fadt::xgpe0_block },
	{ &acpi_table_fadt::gpe1_block, &acpi_table_fadt::gpe1_block_length, &acpi_table_fadt::xgpe1_block },
};

void acpi_fadt_load(const struct acpi_table_header *table, u32 length)
{
	struct acpi_table_fadt *f = &acpi_gbl_FADT;

	memset(f, 0, sizeof(*f));
	memcpy(f, table, min_t(u32, length, sizeof(*f)));
	acpi_gbl_reduced_hardware = !!(f->flags & ACPI_FADT_HW_REDUCED);

	for (const auto &b : fadt_blocks) {
		struct acpi_generic_address *x = &(f->*b.extended);
		u32 port = f->*b.legacy;

		if (!port)
			continue;
		if (x->address && !acpi_gbl_use32_bit_fadt_addresses)
			continue;
		x->space_id = ACPI_ADR_SPACE_SYSTEM_IO;
		x->bit_width = (u8)(8 * (f->*b.length));
		x->bit_offset = 0;
		x->access_width = 0;
		x->address = port;
	}
}

acpi_physical_address acpi_fadt_dsdt_address(void)
{
	return acpi_gbl_FADT.Xdsdt ? acpi_gbl_FADT.Xdsdt : acpi_gbl_FADT.dsdt;
}

acpi_physical_address acpi_fadt_facs_address(void)
{
	return acpi_gbl_FADT.Xfacs ? acpi_gbl_FADT.Xfacs : acpi_gbl_FADT.facs;
}
