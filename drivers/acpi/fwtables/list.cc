/* The list of recorded tables: filled from the root table at boot,
 * extended by installation, and looked up by signature and instance.
 *
 * The list starts in the caller's static array (there is no allocator
 * yet) and may only grow once acpi_reallocate_root_table has moved it
 * into allocated memory, or when the caller allowed resizing.  A table is
 * mapped while someone holds it (validation_count above zero); the
 * mapping comes from the operating-system layer, which uses the boot-time
 * mapper until the permanent mappings work, so callers give back what
 * they fetched before that switch.  Only start-up code changes the list:
 * there is no lock. */

#include "internal.h"

#include <tarel/gfp.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/string.h>

extern "C" {
u8 acpi_gbl_do_not_use_xsdt;
u8 acpi_gbl_enable_table_validation = 1;
u8 acpi_gbl_copy_dsdt_locally;
u8 acpi_gbl_disable_ssdt_table_install;
u8 acpi_gbl_auto_serialize_methods = 1;
u8 acpi_gbl_disable_auto_repair;
u8 acpi_gbl_create_osi_method = 1;
u8 acpi_gbl_enable_interpreter_slack;
}

static struct {
	struct acpi_table_desc *tables;
	u32 count;
	u32 size;
	bool resizable;
	bool allocated;
} table_list;

#define TABLE_LIST_GROWTH 4

static bool same_signature(const char *a, const char *b)
{
	return !memcmp(a, b, ACPI_NAME_SIZE);
}

/* Room for one more descriptor; false when the list is full and may not
 * grow. */
static bool make_room(void)
{
	struct acpi_table_desc *bigger;
	u32 size;

	if (table_list.count < table_list.size)
		return true;
	if (!table_list.resizable)
		return false;
	size = table_list.size + TABLE_LIST_GROWTH;
	bigger = (struct acpi_table_desc *)kcalloc(size, sizeof(*bigger), GFP_KERNEL);
	if (!bigger)
		return false;
	if (table_list.count)
		memcpy(bigger, table_list.tables, table_list.count * sizeof(*bigger));
	if (table_list.allocated)
		kfree(table_list.tables);
	table_list.tables = bigger;
	table_list.size = size;
	table_list.allocated = true;
	return true;
}

/* The header of the table at `address`, copied out of a short mapping. */
static bool read_header(acpi_physical_address address, struct acpi_table_header *out)
{
	void *h = acpi_os_map_memory(address, sizeof(*out));

	if (!h)
		return false;
	memcpy(out, h, sizeof(*out));
	acpi_os_unmap_memory(h, sizeof(*out));
	return true;
}

static bool checksum_ok(acpi_physical_address address, u32 length)
{
	void *t = acpi_os_map_memory(address, length);
	bool ok;

	if (!t)
		return false;
	ok = acpi_checksum(t, length) == 0;
	acpi_os_unmap_memory(t, length);
	return ok;
}

/* Records the table at `address` unless it is malformed, fails its
 * checksum under validation, or the list is full.  An override from the
 * operating-system layer takes its place. */
static acpi_status record_table(acpi_physical_address address, u8 origin)
{
	struct acpi_table_header h;
	struct acpi_table_header *logical = nullptr;
	acpi_physical_address override_address = 0;
	u32 override_length = 0;
	struct acpi_table_desc *d;

	if (!read_header(address, &h))
		return AE_NO_MEMORY;
	if (h.length < sizeof(h)) {
		pr_warn("ACPI: table at %#llx is too short (%u bytes), ignored\n", address, h.length);
		return AE_BAD_HEADER;
	}

	if (ACPI_SUCCESS(acpi_os_physical_table_override(&h, &override_address, &override_length)) &&
	    override_address && override_length >= sizeof(h)) {
		pr_info("ACPI: %.4s table at %#llx replaced by the one at %#llx\n", h.signature, address,
			override_address);
		address = override_address;
		origin = ACPI_TABLE_ORIGIN_OVERRIDE;
		if (!read_header(address, &h))
			return AE_NO_MEMORY;
	}
	/* No table is ever replaced by one built in memory. */
	(void)acpi_os_table_override(&h, &logical);

	if (acpi_gbl_enable_table_validation && !same_signature(h.signature, ACPI_SIG_FACS) &&
	    !checksum_ok(address, h.length)) {
		pr_warn("ACPI: %.4s table at %#llx has a bad checksum, ignored\n", h.signature, address);
		return AE_BAD_CHECKSUM;
	}
	if (!make_room()) {
		pr_warn("ACPI: table list full (%u entries): %.4s at %#llx dropped\n", table_list.size,
			h.signature, address);
		return AE_LIMIT;
	}

	d = &table_list.tables[table_list.count++];
	memset(d, 0, sizeof(*d));
	d->address = address;
	d->length = h.length;
	memcpy(d->signature.ascii, h.signature, ACPI_NAME_SIZE);
	d->flags = origin;
	/* The FACS has no revision or OEM fields to show. */
	if (same_signature(h.signature, ACPI_SIG_FACS))
		pr_info("ACPI: FACS at [mem %#010llx-%#010llx]\n", address, address + h.length - 1);
	else
		pr_info("ACPI: %.4s at [mem %#010llx-%#010llx] revision %u (%.6s %.8s)\n", h.signature, address,
			address + h.length - 1, h.revision, h.oem_id, h.oem_table_id);
	return AE_OK;
}

/* Maps and checks the root table; null (with a message) when it is not
 * one of the kind wanted. */
static struct acpi_table_header *map_root_table(acpi_physical_address address, const char *signature)
{
	struct acpi_table_header h;
	struct acpi_table_header *root;

	if (!read_header(address, &h))
		return nullptr;
	if (!same_signature(h.signature, signature) || h.length < sizeof(h)) {
		pr_err("ACPI: no valid %s at %#llx\n", signature, address);
		return nullptr;
	}
	root = (struct acpi_table_header *)acpi_os_map_memory(address, h.length);
	if (!root)
		return nullptr;
	if (acpi_checksum(root, h.length)) {
		pr_err("ACPI: %s at %#llx has a bad checksum\n", signature, address);
		acpi_os_unmap_memory(root, h.length);
		return nullptr;
	}
	return root;
}

static acpi_status parse_root_table(acpi_physical_address rsdp_address)
{
	const struct acpi_table_rsdp *rsdp;
	acpi_physical_address root_address;
	struct acpi_table_header *root;
	const char *signature;
	u32 entry_size, entries, length;
	u8 revision;

	rsdp = (const struct acpi_table_rsdp *)acpi_os_map_memory(rsdp_address, sizeof(*rsdp));
	if (!rsdp)
		return AE_NO_MEMORY;
	if (memcmp(rsdp->signature, ACPI_SIG_RSDP, 8) || acpi_checksum(rsdp, ACPI_RSDP_CHECKSUM_LENGTH)) {
		acpi_os_unmap_memory((void *)rsdp, sizeof(*rsdp));
		pr_err("ACPI: no valid root pointer at %#llx\n", rsdp_address);
		return AE_BAD_SIGNATURE;
	}
	revision = rsdp->revision;
	if (revision >= 2 && rsdp->xsdt_physical_address && !acpi_gbl_do_not_use_xsdt) {
		root_address = rsdp->xsdt_physical_address;
		signature = ACPI_SIG_XSDT;
		entry_size = sizeof(u64);
	} else {
		root_address = rsdp->rsdt_physical_address;
		signature = ACPI_SIG_RSDT;
		entry_size = sizeof(u32);
	}
	pr_info("ACPI: RSDP at %#llx revision %u (%.6s), using the %s\n", rsdp_address, revision, rsdp->oem_id,
		signature);
	acpi_os_unmap_memory((void *)rsdp, sizeof(*rsdp));

	root = map_root_table(root_address, signature);
	if (!root)
		return AE_BAD_HEADER;
	length = root->length;
	entries = (length - sizeof(*root)) / entry_size;
	for (u32 i = 0; i < entries; i++) {
		const u8 *p = (const u8 *)(root + 1) + i * entry_size;
		u64 address = 0;

		memcpy(&address, p, entry_size);
		if (address)
			(void)record_table(address, ACPI_TABLE_ORIGIN_FIRMWARE);
	}
	acpi_os_unmap_memory(root, length);
	return AE_OK;
}

/* The FADT names the DSDT and the FACS, which no root table lists. */
static void load_fadt(void)
{
	struct acpi_table_header *fadt;
	acpi_physical_address dsdt, facs;

	if (ACPI_FAILURE(acpi_get_table(ACPI_SIG_FADT, 0, &fadt))) {
		pr_warn("ACPI: no FADT\n");
		return;
	}
	acpi_fadt_load(fadt, fadt->length);
	acpi_put_table(fadt);

	dsdt = acpi_fadt_dsdt_address();
	facs = acpi_fadt_facs_address();
	if (dsdt)
		(void)record_table(dsdt, ACPI_TABLE_ORIGIN_FIRMWARE);
	if (facs)
		(void)record_table(facs, ACPI_TABLE_ORIGIN_FIRMWARE);
}

extern "C" acpi_status acpi_initialize_tables(struct acpi_table_desc *initial_table_array,
					      u32 initial_table_count, u8 allow_resize)
{
	acpi_physical_address rsdp;
	acpi_status status;

	if (!initial_table_array || !initial_table_count)
		return AE_BAD_PARAMETER;
	memset(initial_table_array, 0, initial_table_count * sizeof(*initial_table_array));
	table_list.tables = initial_table_array;
	table_list.size = initial_table_count;
	table_list.count = 0;
	table_list.resizable = allow_resize;
	table_list.allocated = false;

	rsdp = acpi_os_get_root_pointer();
	if (!rsdp)
		return AE_NOT_FOUND;
	status = parse_root_table(rsdp);
	if (ACPI_FAILURE(status))
		return status;
	load_fadt();
	return AE_OK;
}

extern "C" acpi_status acpi_reallocate_root_table(void)
{
	struct acpi_table_desc *copy;
	u32 size;

	if (table_list.allocated)
		return AE_SUPPORT;
	size = table_list.count + TABLE_LIST_GROWTH;
	copy = (struct acpi_table_desc *)kcalloc(size, sizeof(*copy), GFP_KERNEL);
	if (!copy)
		return AE_NO_MEMORY;
	if (table_list.count)
		memcpy(copy, table_list.tables, table_list.count * sizeof(*copy));
	table_list.tables = copy;
	table_list.size = size;
	table_list.allocated = true;
	table_list.resizable = true;
	return AE_OK;
}

extern "C" acpi_status acpi_get_table(const char *signature, u32 instance, struct acpi_table_header **out_table)
{
	u32 wanted = instance ? instance : 1;
	u32 seen = 0;

	if (!signature || !out_table)
		return AE_BAD_PARAMETER;
	*out_table = nullptr;
	for (u32 i = 0; i < table_list.count; i++) {
		struct acpi_table_desc *d = &table_list.tables[i];

		if (!same_signature(d->signature.ascii, signature) || ++seen < wanted)
			continue;
		if (!d->validation_count) {
			d->pointer = (struct acpi_table_header *)acpi_os_map_memory(d->address, d->length);
			if (!d->pointer)
				return AE_NO_MEMORY;
		}
		if (d->validation_count < 0xffff)
			d->validation_count++;
		*out_table = d->pointer;
		return AE_OK;
	}
	return AE_NOT_FOUND;
}

extern "C" void acpi_put_table(struct acpi_table_header *table)
{
	if (!table)
		return;
	for (u32 i = 0; i < table_list.count; i++) {
		struct acpi_table_desc *d = &table_list.tables[i];

		if (d->pointer != table || !d->validation_count)
			continue;
		/* A count that saturated keeps its mapping for good. */
		if (d->validation_count == 0xffff)
			return;
		if (!--d->validation_count) {
			acpi_os_unmap_memory(d->pointer, d->length);
			d->pointer = nullptr;
		}
		return;
	}
}

extern "C" acpi_status acpi_install_table(acpi_physical_address address, u8 physical)
{
	if (!physical)
		return AE_SUPPORT;
	if (!address)
		return AE_BAD_PARAMETER;
	for (u32 i = 0; i < table_list.count; i++)
		if (table_list.tables[i].address == address)
			return AE_ALREADY_EXISTS;
	return record_table(address, ACPI_TABLE_ORIGIN_INSTALLED);
}

extern "C" u32 acpi_check_address_range(u8 space_id, acpi_physical_address address, acpi_size length, u8 warn)
{
	return 0;
}
