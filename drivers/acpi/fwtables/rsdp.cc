/* Finding the root system description pointer in the legacy BIOS areas.
 *
 * The pointer lies on a 16-byte boundary either in the first KiB of the
 * extended BIOS data area, whose real-mode segment the BIOS keeps in the
 * word at 0x40E, or in the BIOS read-only area 0xE0000-0xFFFFF.  The
 * areas are mapped through the operating-system layer and scanned in that
 * order; the first candidate whose checksums hold wins. */

#include <acpi/fwtables.h>
#include <tarel/printk.h>
#include <tarel/string.h>

#define EBDA_SEGMENT_PTR 0x40E
#define EBDA_WINDOW 1024
#define BIOS_AREA_LOW 0xE0000
#define BIOS_AREA_SIZE 0x20000

extern "C" u8 acpi_checksum(const void *buffer, u32 length)
{
	const u8 *p = (const u8 *)buffer;
	u8 sum = 0;

	while (length--)
		sum = (u8)(sum + *p++);
	return sum;
}

/* A candidate is good when its first 20 bytes sum to 0 and, from revision
 * 2 on, so does the whole structure as long as it says it is.  `room` is
 * how many bytes of the mapping follow the candidate. */
static bool rsdp_valid(const struct acpi_table_rsdp *rsdp, u32 room)
{
	if (memcmp(rsdp->signature, ACPI_SIG_RSDP, 8))
		return false;
	if (acpi_checksum(rsdp, ACPI_RSDP_CHECKSUM_LENGTH))
		return false;
	if (rsdp->revision >= 2) {
		if (room < sizeof(*rsdp) || rsdp->length < sizeof(*rsdp) || rsdp->length > room)
			return false;
		if (acpi_checksum(rsdp, rsdp->length))
			return false;
	}
	return true;
}

/* Offset of the first valid pointer that starts in the first `size`
 * bytes of the mapped area, or -1.  A pointer near the end may reach
 * past them: the mapping holds `mapped` bytes. */
static long scan_area(const u8 *area, u32 size, u32 mapped)
{
	for (u32 off = 0; off < size; off += ACPI_RSDP_SCAN_STEP)
		if (rsdp_valid((const struct acpi_table_rsdp *)(area + off), mapped - off))
			return off;
	return -1;
}

static bool scan_physical(acpi_physical_address start, u32 size, acpi_physical_address *found)
{
	u32 mapped = size + sizeof(struct acpi_table_rsdp);
	const u8 *area = (const u8 *)acpi_os_map_memory(start, mapped);
	long off;

	if (!area)
		return false;
	off = scan_area(area, size, mapped);
	acpi_os_unmap_memory((void *)area, mapped);
	if (off < 0)
		return false;
	*found = start + (acpi_physical_address)off;
	return true;
}

extern "C" acpi_status acpi_find_root_pointer(acpi_physical_address *rsdp_address)
{
	const u16 *segp;
	acpi_physical_address ebda;

	if (!rsdp_address)
		return AE_BAD_PARAMETER;

	segp = (const u16 *)acpi_os_map_memory(EBDA_SEGMENT_PTR, sizeof(u16));
	if (!segp)
		return AE_NO_MEMORY;
	ebda = (acpi_physical_address)*segp << 4;
	acpi_os_unmap_memory((void *)segp, sizeof(u16));

	/* An EBDA below the interrupt table and BIOS data is no EBDA. */
	if (ebda > 0x400 && scan_physical(ebda, EBDA_WINDOW, rsdp_address))
		return AE_OK;
	if (scan_physical(BIOS_AREA_LOW, BIOS_AREA_SIZE, rsdp_address))
		return AE_OK;

	pr_err("ACPI: no valid root pointer in the EBDA or the BIOS area\n");
	return AE_NOT_FOUND;
}
