/* Boot-time table handling: locating the firmware's tables into the
 * static list, tables that replace or join them from the initial archive,
 * the walkers over a table's entries (MADT, SRAT and the like), the MADT
 * entry printer, and the reservation of the FADT's fixed register blocks.
 *
 * Everything here runs during single-threaded start-up, except the entry
 * printer (also used by processor and I/O APIC hot-plug) and the
 * enforcement query. */

#include <asm/bitops.h>
#include <tarel/acpi.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/ioport.h>
#include <tarel/kstrtox.h>
#include <tarel/memblock.h>
#include <tarel/printk.h>
#include <tarel/string.h>

extern "C" {
/* The list the platform layer fills before any allocator works. */
struct acpi_table_desc initial_tables[ACPI_MAX_TABLES];
int acpi_apic_instance;
/* Tables from the initial archive, copied back to back into one area. */
u64 acpi_tables_addr;
int all_tables_size;
unsigned long acpi_initrd_installed;
/* "acpi_force_table_verification": checksums are checked as the tables
 * are located. */
bool acpi_verify_table_checksum;
}

#define ACPI_HEADER_SIZE ((u32)sizeof(struct acpi_table_header))

/* --- Locating the firmware's tables --- */

static int __init acpi_force_table_verification_setup(char *s)
{
	acpi_verify_table_checksum = true;
	return 0;
}
early_param("acpi_force_table_verification", acpi_force_table_verification_setup);

static int __init acpi_force_32bit_fadt_addr(char *s)
{
	pr_info("ACPI: Forcing 32 Bit FADT addresses\n");
	acpi_gbl_use32_bit_fadt_addresses = 1;
	return 0;
}
early_param("acpi_force_32bit_fadt_addr", acpi_force_32bit_fadt_addr);

static int __init acpi_parse_apic_instance(char *str)
{
	int ret;

	if (!str)
		return -EINVAL;
	ret = kstrtoint(str, 0, &acpi_apic_instance);
	if (ret)
		return ret;
	pr_notice("ACPI: Shall use APIC/MADT table %d\n", acpi_apic_instance);
	return 0;
}
early_param("acpi_apic_instance", acpi_parse_apic_instance);

extern "C" int __init acpi_locate_initial_tables(void)
{
	if (acpi_verify_table_checksum) {
		pr_info("ACPI: Early table checksum verification enabled\n");
		acpi_gbl_enable_table_validation = 1;
	} else {
		pr_info("ACPI: Early table checksum verification disabled\n");
		acpi_gbl_enable_table_validation = 0;
	}
	if (ACPI_FAILURE(acpi_initialize_tables(initial_tables, ACPI_MAX_TABLES, 0)))
		return -EINVAL;
	return 0;
}

extern "C" void __init acpi_reserve_initial_tables(void)
{
	for (const auto &t : initial_tables) {
		char sig[ACPI_NAME_SIZE + 1] = {};

		if (!t.address || !t.length)
			break;
		memcpy(sig, t.signature.ascii, ACPI_NAME_SIZE);
		pr_info("ACPI: Reserving %4s table memory at [mem 0x%llx-0x%llx]\n", sig, t.address,
			t.address + t.length - 1);
		memblock_reserve(t.address, t.length);
	}
}

/* --- Tables from the initial archive --- */

/* Temporary: collecting table files from the initial archive needs the
 * archive search of the start-up code (find_cpio_data), which comes with
 * the initial-archive work; until then no file is taken and the area
 * stays empty. */
extern "C" void __init acpi_table_upgrade(void)
{
}

/* Both walks over the area step by each table's length; the collection
 * refused files shorter than a header, and a length below that still
 * stops the walk so that a zero length cannot loop. */
extern "C" acpi_status acpi_os_physical_table_override(struct acpi_table_header *existing_table,
						       acpi_physical_address *address, u32 *table_length)
{
	u32 offset = 0;
	int index = 0;

	*table_length = 0;
	*address = 0;
	if (!acpi_tables_addr || all_tables_size < (int)ACPI_HEADER_SIZE)
		return AE_OK;

	for (; offset + ACPI_HEADER_SIZE <= (u32)all_tables_size; index++) {
		struct acpi_table_header *table =
			(struct acpi_table_header *)acpi_os_map_memory(acpi_tables_addr + offset, ACPI_HEADER_SIZE);
		u32 length;

		if (!table)
			return AE_OK;
		length = table->length;
		if (offset + (u64)length > (u32)all_tables_size || length < ACPI_HEADER_SIZE) {
			acpi_os_unmap_memory(table, ACPI_HEADER_SIZE);
			WARN_ON(1);
			return AE_OK;
		}
		if (!memcmp(existing_table->signature, table->signature, ACPI_NAME_SIZE) &&
		    !memcmp(existing_table->oem_id, table->oem_id, ACPI_OEM_ID_SIZE) &&
		    !memcmp(existing_table->oem_table_id, table->oem_table_id, ACPI_OEM_TABLE_ID_SIZE)) {
			bool used = test_and_set_bit(index, &acpi_initrd_installed);

			if (!used && existing_table->oem_revision < table->oem_revision) {
				*table_length = length;
				*address = acpi_tables_addr + offset;
				pr_info("ACPI: Table Upgrade: override [%4.4s-%6.6s-%8.8s]\n", table->signature,
					table->oem_id, table->oem_table_id);
				acpi_os_unmap_memory(table, ACPI_HEADER_SIZE);
				return AE_OK;
			}
		}
		acpi_os_unmap_memory(table, ACPI_HEADER_SIZE);
		offset += length;
	}
	return AE_OK;
}

/* No table is ever replaced by one built in memory. */
extern "C" acpi_status acpi_os_table_override(struct acpi_table_header *existing_table,
					      struct acpi_table_header **new_table)
{
	if (!existing_table || !new_table)
		return AE_BAD_PARAMETER;
	*new_table = nullptr;
	return AE_OK;
}

/* Installs the archive tables that replaced nothing. */
static void __init acpi_table_initrd_scan(void)
{
	u32 offset = 0;
	int index = 0;

	if (!acpi_tables_addr || all_tables_size < (int)ACPI_HEADER_SIZE)
		return;

	for (; offset + ACPI_HEADER_SIZE <= (u32)all_tables_size; index++) {
		struct acpi_table_header *table =
			(struct acpi_table_header *)acpi_os_map_memory(acpi_tables_addr + offset, ACPI_HEADER_SIZE);
		u32 length;

		if (!table)
			return;
		length = table->length;
		if (offset + (u64)length > (u32)all_tables_size || length < ACPI_HEADER_SIZE) {
			acpi_os_unmap_memory(table, ACPI_HEADER_SIZE);
			WARN_ON(1);
			return;
		}
		/* A root table in the archive only ever overrides. */
		if (memcmp(table->signature, ACPI_SIG_RSDT, ACPI_NAME_SIZE) &&
		    memcmp(table->signature, ACPI_SIG_XSDT, ACPI_NAME_SIZE) &&
		    !test_and_set_bit(index, &acpi_initrd_installed)) {
			pr_info("ACPI: Table Upgrade: install [%4.4s-%6.6s-%8.8s]\n", table->signature,
				table->oem_id, table->oem_table_id);
			acpi_os_unmap_memory(table, ACPI_HEADER_SIZE);
			(void)acpi_install_table(acpi_tables_addr + offset, 1);
		} else {
			acpi_os_unmap_memory(table, ACPI_HEADER_SIZE);
		}
		offset += length;
	}
}

/* A second MADT is worth a word: the firmware may mean either. */
static void __init check_multiple_madt(void)
{
	struct acpi_table_header *table = nullptr;

	if (ACPI_SUCCESS(acpi_get_table(ACPI_SIG_MADT, 2, &table))) {
		pr_warn("ACPI: BIOS bug: multiple APIC/MADT found, using %d\n", acpi_apic_instance);
		pr_warn("ACPI: If \"acpi_apic_instance=%d\" works better, please report it\n",
			acpi_apic_instance ? 0 : 2);
		acpi_put_table(table);
	} else {
		acpi_apic_instance = 0;
	}
}

extern "C" void __init acpi_table_init_complete(void)
{
	acpi_table_initrd_scan();
	check_multiple_madt();
}

extern "C" int __init acpi_table_init(void)
{
	int ret = acpi_locate_initial_tables();

	if (ret)
		return ret;
	acpi_table_init_complete();
	return 0;
}

/* --- Walking tables --- */

static u32 instance_of(const char *id)
{
	return strncmp(id, ACPI_SIG_MADT, ACPI_NAME_SIZE) ? 0 : (u32)acpi_apic_instance;
}

extern "C" int acpi_table_parse(const char *id, acpi_tbl_table_handler handler)
{
	struct acpi_table_header *table = nullptr;

	if (acpi_disabled)
		return -ENODEV;
	if (!id || !handler)
		return -EINVAL;
	if (ACPI_FAILURE(acpi_get_table(id, instance_of(id), &table)))
		return -ENODEV;
	handler(table);
	acpi_put_table(table);
	return 0;
}

extern "C" int acpi_table_parse_entries_array(const char *id, unsigned long table_size,
					      struct acpi_subtable_proc *proc, int proc_num,
					      unsigned int max_entries)
{
	struct acpi_table_header *table = nullptr;
	unsigned long table_end, entry;
	unsigned int count = 0;
	int errs = 0;

	if (acpi_disabled)
		return -ENODEV;
	if (!id || !table_size)
		return -EINVAL;
	if (ACPI_FAILURE(acpi_get_table(id, instance_of(id), &table))) {
		pr_warn("ACPI: %4.4s not present\n", id);
		return -ENODEV;
	}

	table_end = (unsigned long)table + table->length;
	entry = (unsigned long)table + table_size;
	while (entry + sizeof(struct acpi_subtable_header) < table_end) {
		struct acpi_subtable_header *h = (struct acpi_subtable_header *)entry;
		int i;

		if (max_entries && count >= max_entries)
			break;
		for (i = 0; i < proc_num; i++) {
			if (h->type != proc[i].id)
				continue;
			if (!proc[i].handler || (!errs && proc[i].handler(h, table_end))) {
				errs++;
				continue;
			}
			proc[i].count++;
			break;
		}
		if (i != proc_num)
			count++;
		if (!h->length) {
			pr_err("ACPI: [%4.4s:0x%02x] Invalid zero length\n", id, proc->id);
			acpi_put_table(table);
			return -EINVAL;
		}
		entry += h->length;
	}

	if (max_entries && count >= max_entries)
		pr_warn("ACPI: [%4.4s:0x%02x] found the maximum %i entries\n", id, proc->id, count);
	acpi_put_table(table);
	return errs ? -EINVAL : (int)count;
}

extern "C" int acpi_table_parse_entries(const char *id, unsigned long table_size, int entry_id,
					acpi_tbl_entry_handler handler, unsigned int max_entries)
{
	struct acpi_subtable_proc proc = { .id = entry_id, .handler = handler, .count = 0 };

	return acpi_table_parse_entries_array(id, table_size, &proc, 1, max_entries);
}

extern "C" int acpi_table_parse_madt(enum acpi_madt_type id, acpi_tbl_entry_handler handler,
				     unsigned int max_entries)
{
	return acpi_table_parse_entries(ACPI_SIG_MADT, sizeof(struct acpi_table_madt), id, handler, max_entries);
}

/* --- The MADT entry printer --- */

static const char *const mps_inti_flags_polarity[] = { "dfl", "high", "res", "low" };
static const char *const mps_inti_flags_trigger[] = { "dfl", "edge", "res", "level" };

static const char *polarity_name(u16 flags)
{
	return mps_inti_flags_polarity[flags & ACPI_MADT_POLARITY_MASK];
}

static const char *trigger_name(u16 flags)
{
	return mps_inti_flags_trigger[(flags & ACPI_MADT_TRIGGER_MASK) >> 2];
}

static const char *enabled_name(u32 flags)
{
	return (flags & ACPI_MADT_ENABLED) ? "enabled" : "disabled";
}

extern "C" void acpi_table_print_madt_entry(struct acpi_subtable_header *header)
{
	if (!header)
		return;

	switch (header->type) {
	case ACPI_MADT_TYPE_LOCAL_APIC: {
		auto *p = (struct acpi_madt_local_apic *)header;
		pr_debug("ACPI: LAPIC (acpi_id[0x%02x] lapic_id[0x%02x] %s)\n", p->processor_id, p->id,
			 enabled_name(p->lapic_flags));
		break;
	}
	case ACPI_MADT_TYPE_IO_APIC: {
		auto *p = (struct acpi_madt_io_apic *)header;
		pr_debug("ACPI: IOAPIC (id[0x%02x] address[0x%08x] gsi_base[%d])\n", p->id, p->address,
			 p->global_irq_base);
		break;
	}
	case ACPI_MADT_TYPE_INTERRUPT_OVERRIDE: {
		auto *p = (struct acpi_madt_interrupt_override *)header;
		pr_info("ACPI: INT_SRC_OVR (bus %d bus_irq %d global_irq %d %s %s)\n", p->bus, p->source_irq,
			p->global_irq, polarity_name(p->inti_flags), trigger_name(p->inti_flags));
		if (p->inti_flags & ~(ACPI_MADT_POLARITY_MASK | ACPI_MADT_TRIGGER_MASK))
			pr_info("ACPI: INT_SRC_OVR unexpected reserved flags: 0x%x\n",
				p->inti_flags & ~(ACPI_MADT_POLARITY_MASK | ACPI_MADT_TRIGGER_MASK));
		break;
	}
	case ACPI_MADT_TYPE_NMI_SOURCE: {
		auto *p = (struct acpi_madt_nmi_source *)header;
		pr_info("ACPI: NMI_SRC (%s %s global_irq %d)\n", polarity_name(p->inti_flags),
			trigger_name(p->inti_flags), p->global_irq);
		break;
	}
	case ACPI_MADT_TYPE_LOCAL_APIC_NMI: {
		auto *p = (struct acpi_madt_local_apic_nmi *)header;
		pr_info("ACPI: LAPIC_NMI (acpi_id[0x%02x] %s %s lint[0x%x])\n", p->processor_id,
			polarity_name(p->inti_flags), trigger_name(p->inti_flags), p->lint);
		break;
	}
	case ACPI_MADT_TYPE_LOCAL_APIC_OVERRIDE: {
		auto *p = (struct acpi_madt_local_apic_override *)header;
		pr_info("ACPI: LAPIC_ADDR_OVR (address[%p])\n", (void *)(unsigned long)p->address);
		break;
	}
	case ACPI_MADT_TYPE_IO_SAPIC: {
		auto *p = (struct acpi_madt_io_sapic *)header;
		pr_debug("ACPI: IOSAPIC (id[0x%x] address[%p] gsi_base[%d])\n", p->id,
			 (void *)(unsigned long)p->address, p->global_irq_base);
		break;
	}
	case ACPI_MADT_TYPE_LOCAL_SAPIC: {
		auto *p = (struct acpi_madt_local_sapic *)header;
		pr_debug("ACPI: LSAPIC (acpi_id[0x%02x] lsapic_id[0x%02x] lsapic_eid[0x%02x] %s)\n",
			 p->processor_id, p->id, p->eid, enabled_name(p->lapic_flags));
		break;
	}
	case ACPI_MADT_TYPE_INTERRUPT_SOURCE: {
		auto *p = (struct acpi_madt_interrupt_source *)header;
		pr_info("ACPI: PLAT_INT_SRC (%s %s type[0x%x] id[0x%04x] eid[0x%x] iosapic_vector[0x%x] global_irq[0x%x]\n",
			polarity_name(p->inti_flags), trigger_name(p->inti_flags), p->type, p->id, p->eid,
			p->io_sapic_vector, p->global_irq);
		break;
	}
	case ACPI_MADT_TYPE_LOCAL_X2APIC: {
		auto *p = (struct acpi_madt_local_x2apic *)header;
		pr_debug("ACPI: X2APIC (apic_id[0x%02x] uid[0x%02x] %s)\n", p->local_apic_id, p->uid,
			 enabled_name(p->lapic_flags));
		break;
	}
	case ACPI_MADT_TYPE_LOCAL_X2APIC_NMI: {
		auto *p = (struct acpi_madt_local_x2apic_nmi *)header;
		pr_info("ACPI: X2APIC_NMI (uid[0x%02x] %s %s lint[0x%x])\n", p->uid, polarity_name(p->inti_flags),
			trigger_name(p->inti_flags), p->lint);
		break;
	}
	case ACPI_MADT_TYPE_GENERIC_INTERRUPT: {
		auto *p = (struct acpi_madt_generic_interrupt *)header;
		pr_debug("ACPI: GICC (acpi_id[0x%04x] address[%llx] MPIDR[0x%llx] %s)\n", p->uid, p->base_address,
			 p->arm_mpidr, enabled_name(p->flags));
		break;
	}
	case ACPI_MADT_TYPE_GENERIC_DISTRIBUTOR: {
		auto *p = (struct acpi_madt_generic_distributor *)header;
		pr_debug("ACPI: GIC Distributor (gic_id[0x%04x] address[%llx] gsi_base[%d])\n", p->gic_id,
			 p->base_address, p->global_irq_base);
		break;
	}
	default:
		pr_warn("ACPI: Found unsupported MADT entry (type = 0x%x)\n", header->type);
		break;
	}
}

/* --- Fixed register blocks --- */

extern "C" void acpi_request_region(struct acpi_generic_address *gas, unsigned int length, const char *desc)
{
	u64 addr = gas->address;

	if (!addr || !length)
		return;
	/* A clash with a region already claimed is not reported. */
	if (gas->space_id == ACPI_ADR_SPACE_SYSTEM_IO)
		(void)request_region(addr, length, desc);
	else if (gas->space_id == ACPI_ADR_SPACE_SYSTEM_MEMORY)
		(void)request_mem_region(addr, length, desc);
}

extern "C" int __init acpi_reserve_resources(void)
{
	struct acpi_table_fadt *f = &acpi_gbl_FADT;

	acpi_request_region(&f->xpm1a_event_block, f->pm1_event_length, "ACPI PM1a_EVT_BLK");
	acpi_request_region(&f->xpm1b_event_block, f->pm1_event_length, "ACPI PM1b_EVT_BLK");
	acpi_request_region(&f->xpm1a_control_block, f->pm1_control_length, "ACPI PM1a_CNT_BLK");
	acpi_request_region(&f->xpm1b_control_block, f->pm1_control_length, "ACPI PM1b_CNT_BLK");
	if (f->pm_timer_length == 4)
		acpi_request_region(&f->xpm_timer_block, 4, "ACPI PM_TMR");
	acpi_request_region(&f->xpm2_control_block, f->pm2_control_length, "ACPI PM2_CNT_BLK");
	/* A GPE block is made of two halves of equal length. */
	if (!(f->gpe0_block_length & 1))
		acpi_request_region(&f->xgpe0_block, f->gpe0_block_length, "ACPI GPE0_BLK");
	if (!(f->gpe1_block_length & 1))
		acpi_request_region(&f->xgpe1_block, f->gpe1_block_length, "ACPI GPE1_BLK");
	return 0;
}
fs_initcall_sync(acpi_reserve_resources);
