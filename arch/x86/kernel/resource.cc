/* Ranges that resource allocation must leave alone on x86. */
#include <asm/e820/api.h>
#include <tarel/ioport.h>

/* The BIOS ROM: the top 2 MiB below 4 GiB. */
#define BIOS_ROM_BASE 0xffe00000ULL
#define BIOS_ROM_END 0xffffffffULL

/*
 * Takes [start, end] out of a candidate range, keeping whichever side of it
 * is larger (the upper side when they are equal).  A side that does not
 * exist (the range reaches the top or the bottom of the address space) is
 * never kept: a candidate that has no other side left becomes empty.
 */
static void resource_clip(struct resource *res, resource_size_t start, resource_size_t end)
{
	resource_size_t low = 0, high = 0;

	if (res->end < start || res->start > end)
		return;

	if (res->start < start)
		low = start - res->start;
	if (res->end > end)
		high = res->end - end;

	if (low > high || (high == 0 && end == ~(resource_size_t)0)) {
		if (start == 0) {
			res->start = 1;
			res->end = 0;
			return;
		}
		res->end = start - 1;
	} else {
		res->start = end + 1;
	}
}

static void remove_e820_regions(struct resource *avail)
{
	u32 i;

	for (i = 0; i < e820_table->nr_entries; i++) {
		struct e820_entry *entry = &e820_table->entries[i];

		/* An empty entry holds nothing to avoid. */
		if (!entry->size)
			continue;
		resource_clip(avail, entry->addr, entry->addr + entry->size - 1);
	}
}

/* The low megabyte is not excluded here: the PCI code treats it apart. */
extern "C" void arch_remove_reservations(struct resource *avail)
{
	if (avail->flags & IORESOURCE_MEM) {
		resource_clip(avail, BIOS_ROM_BASE, BIOS_ROM_END);
		remove_e820_regions(avail);
	}
}
