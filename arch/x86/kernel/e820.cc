/* The BIOS memory map: the kernel's first account of physical memory.
 *
 * Start-up fills e820_table from the boot loader's data (and from "mem=" and
 * "memmap="), edits it as it reserves memory, sanitises it into a sorted
 * list without overlaps, and hands it on: RAM to memblock, every range to
 * the I/O resource tree, holes and firmware areas to hibernation, ACPI
 * non-volatile storage to the ACPI code.
 *
 * Three tables: e820_table is what the kernel uses; e820_table_kexec is the
 * firmware's map plus the kernel's own reservations (what a kexec'd kernel
 * must respect; the user's options do not change it); e820_table_firmware
 * is the firmware's map as given.  All writers run during single-threaded
 * start-up; later readers take no lock. */
#include <asm/e820/api.h>
#include <asm/early_ioremap.h>
#include <asm/page.h>
#include <asm/setup.h>
#include <asm/x86_init.h>
#include <tarel/acpi.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/firmware-map.h>
#include <tarel/init.h>
#include <tarel/ioport.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/sort.h>
#include <tarel/string.h>
#include <tarel/suspend.h>

/* The page frame limits of the end-of-RAM queries: 46 physical address
 * bits overall, 4 GiB for low memory. */
#define MAX_ARCH_PFN (1ULL << (46 - PAGE_SHIFT))
#define MAX_GAP_END 0x100000000ull

static struct e820_table e820_table_init __initdata;
static struct e820_table e820_table_kexec_init __initdata;
static struct e820_table e820_table_firmware_init __initdata;

extern "C" {
struct e820_table *e820_table __refdata = &e820_table_init;
struct e820_table *e820_table_kexec __refdata = &e820_table_kexec_init;
struct e820_table *e820_table_firmware __refdata = &e820_table_firmware_init;

unsigned long pci_mem_start = 0xaeedbabe;
unsigned long saved_max_pfn;
}

/* Set when "mem=" or "memmap=" changed the map. */
static int userdef __initdata;

/* Entries a table can hold: all of them while it is in start-up data, only
 * those it had when e820__reallocate_tables moved it into an exactly sized
 * allocation. */
static u32 e820_table_capacity(const struct e820_table *table)
{
	if (table == &e820_table_init || table == &e820_table_kexec_init ||
	    table == &e820_table_firmware_init)
		return E820_MAX_ENTRIES;
	return table->nr_entries;
}

extern "C" {

/* Whether any entry of type (any type when 0) overlaps [start, end). */
bool e820__mapped_any(u64 start, u64 end, enum e820_type type)
{
	u32 i;

	for (i = 0; i < e820_table->nr_entries; i++) {
		struct e820_entry *entry = &e820_table->entries[i];

		if (type && entry->type != type)
			continue;
		if (entry->addr >= end || entry->addr + entry->size <= start)
			continue;
		return true;
	}
	return false;
}

} /* extern "C" */

/*
 * The entry that completes the coverage of [start, end) by entries of type
 * (any type when 0), or NULL.  One pass in table order, so the table must
 * be sorted: an entry that begins at or before the uncovered start moves
 * it to the entry's end.
 */
static struct e820_entry *__e820__mapped_all(u64 start, u64 end, enum e820_type type)
{
	u32 i;

	for (i = 0; i < e820_table->nr_entries; i++) {
		struct e820_entry *entry = &e820_table->entries[i];

		if (type && entry->type != type)
			continue;
		if (entry->addr >= end || entry->addr + entry->size <= start)
			continue;
		if (entry->addr <= start)
			start = entry->addr + entry->size;
		if (start >= end)
			return entry;
	}
	return nullptr;
}

extern "C" {

bool e820__mapped_all(u64 start, u64 end, enum e820_type type)
{
	return __e820__mapped_all(start, end, type) != nullptr;
}

int e820__get_entry_type(u64 start, u64 end)
{
	struct e820_entry *entry = __e820__mapped_all(start, end, (enum e820_type)0);

	return entry ? (int)entry->type : -EINVAL;
}

void __init __e820__range_add(struct e820_table *table, u64 start, u64 size, enum e820_type type)
{
	u32 x = table->nr_entries;

	if (x >= e820_table_capacity(table)) {
		pr_err("too many entries; ignoring [mem %#010llx-%#010llx]\n",
		       (unsigned long long)start, (unsigned long long)(start + size - 1));
		return;
	}

	table->entries[x].addr = start;
	table->entries[x].size = size;
	table->entries[x].type = type;
	table->nr_entries++;
}

void __init e820__range_add(u64 start, u64 size, enum e820_type type)
{
	__e820__range_add(e820_table, start, size, type);
}

} /* extern "C" */

static void __init e820_print_type(enum e820_type type)
{
	switch (type) {
	case E820_TYPE_RAM:
	case E820_TYPE_RESERVED_KERN:
		pr_cont("usable");
		break;
	case E820_TYPE_RESERVED:
		pr_cont("reserved");
		break;
	case E820_TYPE_ACPI:
		pr_cont("ACPI data");
		break;
	case E820_TYPE_NVS:
		pr_cont("ACPI NVS");
		break;
	case E820_TYPE_UNUSABLE:
		pr_cont("unusable");
		break;
	case E820_TYPE_PMEM:
	case E820_TYPE_PRAM:
		pr_cont("persistent (type %u)", (unsigned int)type);
		break;
	default:
		pr_cont("type %u", (unsigned int)type);
		break;
	}
}

extern "C" void __init e820__print_table(const char *who)
{
	u32 i;

	for (i = 0; i < e820_table->nr_entries; i++) {
		pr_info("%s: [mem %#018Lx-%#018Lx] ", who,
			(unsigned long long)e820_table->entries[i].addr,
			(unsigned long long)(e820_table->entries[i].addr + e820_table->entries[i].size - 1));
		e820_print_type(e820_table->entries[i].type);
		pr_cont("\n");
	}
}

/*
 * Sanitising.
 *
 * Every entry contributes two change points, its start and its end.  The
 * points are sorted by address (a start before an end at the same address)
 * and walked while keeping the set of entries that overlap the current
 * address; the current type is the largest type in that set, so reserved
 * and special types win over RAM.  Each change of type closes the open new
 * entry and opens the next one, which merges adjacent ranges of one type.
 * Legacy persistent ranges are closed and reopened at every point so that
 * two of them never merge.
 *
 * The work areas are static and sized for the worst case.
 */
struct change_member {
	struct e820_entry *entry;
	unsigned long long addr;
};

static struct change_member change_point_list[2 * E820_MAX_ENTRIES] __initdata;
static struct change_member *change_point[2 * E820_MAX_ENTRIES] __initdata;
static struct e820_entry *overlap_list[E820_MAX_ENTRIES] __initdata;
static struct e820_entry new_entries[E820_MAX_ENTRIES] __initdata;

static int __init cpcompare(const void *a, const void *b)
{
	const struct change_member *ap = *(struct change_member *const *)a;
	const struct change_member *bp = *(struct change_member *const *)b;

	if (ap->addr != bp->addr)
		return ap->addr > bp->addr ? 1 : -1;
	/* At one address a start (addr == entry's start) comes first. */
	return (ap->addr != ap->entry->addr) - (bp->addr != bp->entry->addr);
}

extern "C" int __init e820__update_table(struct e820_table *table)
{
	struct e820_entry *entries = table->entries;
	/* A moved table must not grow past its allocation either. */
	u32 max_nr_entries = e820_table_capacity(table);
	enum e820_type current_type, last_type;
	unsigned long long last_addr;
	u32 new_nr_entries, overlap_entries;
	u32 i, chg_idx, chg_nr;

	if (table->nr_entries < 2 || table->nr_entries > max_nr_entries)
		return -1;

	for (i = 0; i < table->nr_entries; i++)
		if (entries[i].addr + entries[i].size < entries[i].addr)
			return -1;

	for (i = 0; i < 2 * table->nr_entries; i++)
		change_point[i] = &change_point_list[i];

	chg_idx = 0;
	for (i = 0; i < table->nr_entries; i++) {
		if (entries[i].size != 0) {
			change_point[chg_idx]->addr = entries[i].addr;
			change_point[chg_idx++]->entry = &entries[i];
			change_point[chg_idx]->addr = entries[i].addr + entries[i].size;
			change_point[chg_idx++]->entry = &entries[i];
		}
	}
	chg_nr = chg_idx;

	sort(change_point, chg_nr, sizeof(*change_point), cpcompare, nullptr);

	overlap_entries = 0;
	new_nr_entries = 0;
	last_type = (enum e820_type)0;
	last_addr = 0;

	for (chg_idx = 0; chg_idx < chg_nr; chg_idx++) {
		struct change_member *cp = change_point[chg_idx];

		if (cp->addr == cp->entry->addr) {
			overlap_list[overlap_entries++] = cp->entry;
		} else {
			/* Remove the entry by moving the last one into its
			 * slot. */
			for (i = 0; i < overlap_entries; i++) {
				if (overlap_list[i] == cp->entry)
					overlap_list[i] = overlap_list[overlap_entries - 1];
			}
			overlap_entries--;
		}

		current_type = (enum e820_type)0;
		for (i = 0; i < overlap_entries; i++) {
			if (overlap_list[i]->type > current_type)
				current_type = overlap_list[i]->type;
		}

		if (current_type != last_type || current_type == E820_TYPE_PRAM) {
			if (last_type != 0) {
				new_entries[new_nr_entries].size = cp->addr - last_addr;
				if (new_entries[new_nr_entries].size != 0)
					if (++new_nr_entries >= max_nr_entries)
						break;
			}
			if (current_type != 0) {
				new_entries[new_nr_entries].addr = cp->addr;
				new_entries[new_nr_entries].type = current_type;
				last_addr = cp->addr;
			}
			last_type = current_type;
		}
	}

	memcpy(entries, new_entries, new_nr_entries * sizeof(*entries));
	table->nr_entries = new_nr_entries;
	return 0;
}

extern "C" {

/*
 * Retypes the parts of old_type entries inside [start, start + size).  New
 * pieces are appended (and not looked at again in this call); sanitising is
 * the caller's business.  Equal types change nothing: nothing asks for that.
 */
u64 __init __e820__range_update(struct e820_table *table, u64 start, u64 size,
				enum e820_type old_type, enum e820_type new_type)
{
	u64 end;
	u32 i, nr;
	u64 real_updated_size = 0;

	if (old_type == new_type)
		return 0;

	if (size > (ULLONG_MAX - start))
		size = ULLONG_MAX - start;

	end = start + size;
	printk(KERN_DEBUG "e820: update [mem %#010Lx-%#010Lx] ", (unsigned long long)start,
	       (unsigned long long)(end - 1));
	e820_print_type(old_type);
	pr_cont(" ==> ");
	e820_print_type(new_type);
	pr_cont("\n");

	nr = table->nr_entries;
	for (i = 0; i < nr; i++) {
		struct e820_entry *entry = &table->entries[i];
		u64 final_start, final_end;
		u64 entry_end;

		if (entry->type != old_type)
			continue;

		entry_end = entry->addr + entry->size;

		/* Wholly inside the range. */
		if (entry->addr >= start && entry_end <= end) {
			entry->type = new_type;
			real_updated_size += entry->size;
			continue;
		}

		/* Holds the range with room on both sides. */
		if (entry->addr < start && entry_end > end) {
			__e820__range_add(table, start, size, new_type);
			__e820__range_add(table, end, entry_end - end, entry->type);
			entry->size = start - entry->addr;
			real_updated_size += size;
			continue;
		}

		/* Overlaps on one side. */
		final_start = max(start, entry->addr);
		final_end = min(end, entry_end);
		if (final_start >= final_end)
			continue;

		__e820__range_add(table, final_start, final_end - final_start, new_type);

		real_updated_size += final_end - final_start;

		entry->size -= final_end - final_start;
		if (entry->addr < final_start)
			continue;

		entry->addr = final_end;
	}
	return real_updated_size;
}

u64 __init e820__range_update(u64 start, u64 size, enum e820_type old_type, enum e820_type new_type)
{
	return __e820__range_update(e820_table, start, size, old_type, new_type);
}

} /* extern "C" */

static u64 __init e820__range_update_kexec(u64 start, u64 size, enum e820_type old_type,
					   enum e820_type new_type)
{
	return __e820__range_update(e820_table_kexec, start, size, old_type, new_type);
}

extern "C" {

u64 __init e820__range_remove(u64 start, u64 size, enum e820_type old_type, bool check_type)
{
	u32 i, nr;
	u64 end;
	u64 real_removed_size = 0;

	if (size > (ULLONG_MAX - start))
		size = ULLONG_MAX - start;

	end = start + size;
	printk(KERN_DEBUG "e820: remove [mem %#010Lx-%#010Lx] ", (unsigned long long)start,
	       (unsigned long long)(end - 1));
	if (check_type)
		e820_print_type(old_type);
	pr_cont("\n");

	nr = e820_table->nr_entries;
	for (i = 0; i < nr; i++) {
		struct e820_entry *entry = &e820_table->entries[i];
		u64 final_start, final_end;
		u64 entry_end;

		if (check_type && entry->type != old_type)
			continue;

		entry_end = entry->addr + entry->size;

		/* Wholly inside: clear it; the next sanitising drops it. */
		if (entry->addr >= start && entry_end <= end) {
			real_removed_size += entry->size;
			memset(entry, 0, sizeof(*entry));
			continue;
		}

		/* Holds the range: keep the head, append the tail. */
		if (entry->addr < start && entry_end > end) {
			e820__range_add(end, entry_end - end, entry->type);
			entry->size = start - entry->addr;
			real_removed_size += size;
			continue;
		}

		final_start = max(start, entry->addr);
		final_end = min(end, entry_end);
		if (final_start >= final_end)
			continue;

		real_removed_size += final_end - final_start;

		entry->size -= final_end - final_start;
		if (entry->addr < final_start)
			continue;

		entry->addr = final_end;
	}
	return real_removed_size;
}

void __init e820__update_table_print(void)
{
	if (e820__update_table(e820_table))
		return;

	pr_info("modified physical RAM map:\n");
	e820__print_table("modified");
}

} /* extern "C" */

static void __init e820__update_table_kexec(void)
{
	e820__update_table(e820_table_kexec);
}

/*
 * The PCI gap: the largest gap below 4 GiB between map entries, searched
 * from the last entry down.  Among equal gaps the one found later, lower
 * in memory, wins.
 */
static int __init e820_search_gap(unsigned long *gapstart, unsigned long *gapsize)
{
	unsigned long long last = MAX_GAP_END;
	int i = e820_table->nr_entries;
	int found = 0;

	while (--i >= 0) {
		unsigned long long start = e820_table->entries[i].addr;
		unsigned long long end = start + e820_table->entries[i].size;

		/* last is at most 4 GiB, so the gap fits in 32 bits. */
		if (last > end) {
			unsigned long gap = last - end;

			if (gap >= *gapsize) {
				*gapsize = gap;
				*gapstart = end;
				found = 1;
			}
		}
		if (start < last)
			last = start;
	}
	return found;
}

extern "C" {

/* Chooses where PCI devices may place memory windows the firmware left
 * unassigned: the largest gap of at least 4 MiB below 4 GiB. */
void __init e820__setup_pci_gap(void)
{
	unsigned long gapstart = 0, gapsize;
	int found;

	gapsize = 0x400000;
	found = e820_search_gap(&gapstart, &gapsize);

	if (!found) {
		gapstart = (max_pfn << PAGE_SHIFT) + 1024 * 1024;
		pr_err("Cannot find an available gap in the 32-bit address range\n");
		pr_err("PCI devices with unassigned 32-bit BARs may not work!\n");
	}

	pci_mem_start = gapstart;

	pr_info("[mem %#010lx-%#010lx] available for PCI devices\n", gapstart,
		gapstart + gapsize - 1);
}

/*
 * Moves the three tables out of start-up data into allocations just big
 * enough for their entries, so that start-up memory can be freed.  The
 * moved tables cannot grow (e820_table_capacity).
 */
void __init e820__reallocate_tables(void)
{
	struct e820_table **tables[] = { &e820_table, &e820_table_kexec, &e820_table_firmware };

	for (struct e820_table **t : tables) {
		size_t size = offsetof(struct e820_table, entries) +
			      sizeof(struct e820_entry) * (*t)->nr_entries;
		struct e820_table *n = (struct e820_table *)kmalloc(size, GFP_KERNEL);

		BUG_ON(!n);
		memcpy(n, *t, size);
		*t = n;
	}
}

/* Appends boot-protocol entries one by one; -1 at the first entry whose
 * end overflows (with a size: an empty entry anywhere is harmless). */
int __init __append_e820_table(struct boot_e820_entry *entries, u32 nr_entries)
{
	struct boot_e820_entry *entry = entries;

	while (nr_entries) {
		u64 start = entry->addr;
		u64 size = entry->size;
		u64 end = start + size - 1;
		u32 type = entry->type;

		if (start > end && likely(size))
			return -1;

		e820__range_add(start, size, (enum e820_type)type);

		entry++;
		nr_entries--;
	}
	return 0;
}

} /* extern "C" */

/* A single entry is no map: the caller falls back to the older sizes. */
static int __init append_e820_table(struct boot_e820_entry *entries, u32 nr_entries)
{
	if (nr_entries < 2)
		return -1;
	return __append_e820_table(entries, nr_entries);
}

extern "C" {

/*
 * A setup_data record carrying further entries (more than the zero page
 * holds): appended, sanitised, and taken into the kexec and firmware maps,
 * which must show the firmware's whole map.  data_len covers the header.
 */
void __init e820__memory_setup_extended(u64 phys_addr, u32 data_len)
{
	struct setup_data *sdata;
	u32 len;
	int entries;

	if (data_len < sizeof(*sdata))
		return;

	sdata = (struct setup_data *)early_memremap(phys_addr, data_len);
	if (!sdata)
		return;
	/* Trust the record's length only as far as the caller mapped it. */
	len = min_t(u32, sdata->len, data_len - sizeof(*sdata));
	entries = len / sizeof(struct boot_e820_entry);

	__append_e820_table((struct boot_e820_entry *)sdata->data, entries);
	e820__update_table(e820_table);

	memcpy(e820_table_kexec, e820_table, sizeof(*e820_table_kexec));
	memcpy(e820_table_firmware, e820_table, sizeof(*e820_table_firmware));

	early_memunmap(sdata, data_len);
	pr_info("extended physical RAM map:\n");
	e820__print_table("extended");
}

/*
 * The setup_data records are RAM the kernel must not hand out: retype
 * each record, header and data, to kernel-reserved RAM in the map and in
 * the kexec map (a kexec'd kernel must not overwrite them either).
 */
void __init e820__reserve_setup_data(void)
{
	struct setup_data *data;
	u64 pa_data;

	pa_data = boot_params.hdr.setup_data;
	if (!pa_data)
		return;

	while (pa_data) {
		data = (struct setup_data *)early_memremap(pa_data, sizeof(*data));
		if (!data)
			break;
		e820__range_update(pa_data, sizeof(*data) + data->len, E820_TYPE_RAM,
				   E820_TYPE_RESERVED_KERN);
		e820__range_update_kexec(pa_data, sizeof(*data) + data->len, E820_TYPE_RAM,
					 E820_TYPE_RESERVED_KERN);
		pa_data = data->next;
		early_memunmap(data, sizeof(*data));
	}

	e820__update_table(e820_table);
	e820__update_table(e820_table_kexec);

	pr_info("extended physical RAM map:\n");
	e820__print_table("reserve setup_data");
}

/* After the early options: a map the user changed must still sanitise. */
void __init e820__finish_early_params(void)
{
	if (userdef) {
		if (e820__update_table(e820_table) < 0) {
			/* On the early console too: the panic's own output may
			 * come too late to be seen. */
			early_printk("Invalid user supplied memory map\n");
			panic("Invalid user supplied memory map");
		}

		pr_info("user-defined physical RAM map:\n");
		e820__print_table("user");
	}
}

} /* extern "C" */

/*
 * End of RAM: the highest page frame of RAM below limit_pfn; a RAM entry
 * reaching beyond the limit makes the result the limit.
 */
static unsigned long __init e820_end_pfn(unsigned long limit_pfn, enum e820_type type)
{
	u32 i;
	unsigned long last_pfn = 0;
	unsigned long max_arch_pfn = MAX_ARCH_PFN;

	for (i = 0; i < e820_table->nr_entries; i++) {
		struct e820_entry *entry = &e820_table->entries[i];
		unsigned long start_pfn;
		unsigned long end_pfn;

		if (entry->type != type)
			continue;

		start_pfn = entry->addr >> PAGE_SHIFT;
		end_pfn = (entry->addr + entry->size) >> PAGE_SHIFT;

		if (start_pfn >= limit_pfn)
			continue;
		if (end_pfn > limit_pfn) {
			last_pfn = limit_pfn;
			break;
		}
		if (end_pfn > last_pfn)
			last_pfn = end_pfn;
	}

	if (last_pfn > max_arch_pfn)
		last_pfn = max_arch_pfn;

	pr_info("last_pfn = %#lx max_arch_pfn = %#lx\n", last_pfn, max_arch_pfn);
	return last_pfn;
}

extern "C" {

unsigned long __init e820__end_of_ram_pfn(void)
{
	return e820_end_pfn(MAX_ARCH_PFN, E820_TYPE_RAM);
}

unsigned long __init e820__end_of_low_ram_pfn(void)
{
	return e820_end_pfn(1UL << (32 - PAGE_SHIFT), E820_TYPE_RAM);
}

} /* extern "C" */

/*
 * "mem=size": no usable RAM from size up.  "nopentium" only meant something
 * to 32-bit kernels.
 */
static int __init parse_memopt(char *p)
{
	u64 mem_size;

	if (!p)
		return -EINVAL;

	if (!strcmp(p, "nopentium")) {
		pr_warn("mem=nopentium ignored! (only supported on x86_32)\n");
		return -EINVAL;
	}

	userdef = 1;
	mem_size = memparse(p, &p);

	/* A value that parses as nothing must not remove all memory. */
	if (mem_size == 0)
		return -EINVAL;

	e820__range_remove(mem_size, ULLONG_MAX - mem_size, E820_TYPE_RAM, 1);
	return 0;
}
early_param("mem", parse_memopt);

/* A type number of "memmap=size%start-old+new". */
static bool __init parse_e820_type(char *p, char **endp, enum e820_type *type)
{
	unsigned long long v = simple_strtoull(p, endp, 0);

	if (*endp == p || v > U32_MAX)
		return false;
	*type = (enum e820_type)v;
	return true;
}

/* One item of "memmap="; its errors only reject the item. */
static int __init parse_memmap_one(char *p)
{
	char *oldp;
	u64 start_at, mem_size;

	if (!p)
		return -EINVAL;

	if (!strncmp(p, "exactmap", 8)) {
		/* Remembered for crash dumps, which must see the real RAM. */
		saved_max_pfn = e820__end_of_ram_pfn();
		e820_table->nr_entries = 0;
		userdef = 1;
		return 0;
	}

	oldp = p;
	mem_size = memparse(p, &p);
	if (p == oldp)
		return -EINVAL;

	userdef = 1;
	if (*p == '@') {
		start_at = memparse(p + 1, &p);
		e820__range_add(start_at, mem_size, E820_TYPE_RAM);
	} else if (*p == '#') {
		start_at = memparse(p + 1, &p);
		e820__range_add(start_at, mem_size, E820_TYPE_ACPI);
	} else if (*p == '$') {
		start_at = memparse(p + 1, &p);
		e820__range_add(start_at, mem_size, E820_TYPE_RESERVED);
	} else if (*p == '!') {
		start_at = memparse(p + 1, &p);
		e820__range_add(start_at, mem_size, E820_TYPE_PRAM);
	} else if (*p == '%') {
		enum e820_type from = (enum e820_type)0, to = (enum e820_type)0;

		start_at = memparse(p + 1, &p);
		if (*p == '-' && !parse_e820_type(p + 1, &p, &from))
			return -EINVAL;
		if (*p == '+' && !parse_e820_type(p + 1, &p, &to))
			return -EINVAL;
		if (*p != '\0')
			return -EINVAL;
		/* Retyping a range to its own type means nothing: refused. */
		if (from && to && from == to)
			return -EINVAL;
		if (from && to)
			e820__range_update(start_at, mem_size, from, to);
		else if (to)
			e820__range_add(start_at, mem_size, to);
		else if (from)
			e820__range_remove(start_at, mem_size, from, 1);
		else
			e820__range_remove(start_at, mem_size, (enum e820_type)0, 0);
	} else {
		e820__range_remove(mem_size, ULLONG_MAX - mem_size, E820_TYPE_RAM, 1);
	}

	return *p == '\0' ? 0 : -EINVAL;
}

static int __init parse_memmap_opt(char *str)
{
	while (str) {
		char *k = strchr(str, ',');

		if (k)
			*k++ = 0;

		parse_memmap_one(str);
		str = k;
	}
	return 0;
}
early_param("memmap", parse_memmap_opt);

extern "C" {

/*
 * A block of start-up memory that a kexec'd kernel must not use either
 * (the MP table copy): reserved in memblock and in the kexec map.
 */
u64 __init e820__memblock_alloc_reserved(u64 size, u64 align)
{
	u64 addr;

	addr = __memblock_alloc_base(size, align, MEMBLOCK_ALLOC_ACCESSIBLE);
	if (addr) {
		e820__range_update_kexec(addr, size, E820_TYPE_RAM, E820_TYPE_RESERVED);
		pr_info("update e820_table_kexec for e820__memblock_alloc_reserved()\n");
		e820__update_table_kexec();
	}
	return addr;
}

} /* extern "C" */

static const char *__init e820_type_to_string(struct e820_entry *entry)
{
	switch (entry->type) {
	case E820_TYPE_RESERVED_KERN:
	case E820_TYPE_RAM:
		return "System RAM";
	case E820_TYPE_ACPI:
		return "ACPI Tables";
	case E820_TYPE_NVS:
		return "ACPI Non-volatile Storage";
	case E820_TYPE_UNUSABLE:
		return "Unusable memory";
	case E820_TYPE_PRAM:
		return "Persistent Memory (legacy)";
	case E820_TYPE_PMEM:
		return "Persistent Memory";
	case E820_TYPE_RESERVED:
		return "Reserved";
	default:
		return "Unknown E820 type";
	}
}

static unsigned long __init e820_type_to_iomem_type(struct e820_entry *entry)
{
	switch (entry->type) {
	case E820_TYPE_RESERVED_KERN:
	case E820_TYPE_RAM:
		return IORESOURCE_SYSTEM_RAM;
	default:
		return IORESOURCE_MEM;
	}
}

static unsigned long __init e820_type_to_iores_desc(struct e820_entry *entry)
{
	switch (entry->type) {
	case E820_TYPE_ACPI:
		return IORES_DESC_ACPI_TABLES;
	case E820_TYPE_NVS:
		return IORES_DESC_ACPI_NV_STORAGE;
	case E820_TYPE_PMEM:
		return IORES_DESC_PERSISTENT_MEMORY;
	case E820_TYPE_PRAM:
		return IORES_DESC_PERSISTENT_MEMORY_LEGACY;
	default:
		return IORES_DESC_NONE;
	}
}

/*
 * Whether an entry's resource is entered (busy) at once.  Reserved and
 * persistent ranges above 1 MiB wait for e820__reserve_resources_late, so
 * that PCI windows the firmware placed inside them can be claimed first.
 * Everything below 1 MiB is the legacy BIOS/ROM-shadow area and is entered
 * now.
 */
static bool __init do_mark_busy(enum e820_type type, struct resource *res)
{
	if (res->start < (1ULL << 20))
		return true;

	switch (type) {
	case E820_TYPE_RESERVED:
	case E820_TYPE_PRAM:
	case E820_TYPE_PMEM:
		return false;
	default:
		return true;
	}
}

/* One record per entry of e820_table at the time they were made. */
static struct resource *e820_res __initdata;
static u32 e820_nr_res __initdata;

extern "C" {

void __init e820__reserve_resources(void)
{
	u32 i;
	struct resource *res;
	u64 end;

	res = (struct resource *)memblock_virt_alloc(sizeof(*res) * e820_table->nr_entries, 0);
	e820_res = res;
	e820_nr_res = e820_table->nr_entries;

	for (i = 0; i < e820_table->nr_entries; i++) {
		struct e820_entry *entry = e820_table->entries + i;

		end = entry->addr + entry->size - 1;
		/* An empty entry makes no resource (and wraps below its start). */
		if (!entry->size) {
			res++;
			continue;
		}
		res->start = entry->addr;
		res->end = end;
		res->name = e820_type_to_string(entry);
		res->flags = e820_type_to_iomem_type(entry);
		res->desc = e820_type_to_iores_desc(entry);

		if (do_mark_busy(entry->type, res)) {
			res->flags |= IORESOURCE_BUSY;
			insert_resource(&iomem_resource, res);
		}
		res++;
	}

	/* The boot loader's map, as given, for sysfs and kexec tools. */
	for (i = 0; i < e820_table_firmware->nr_entries; i++) {
		struct e820_entry *entry = e820_table_firmware->entries + i;

		firmware_map_add_early(entry->addr, entry->addr + entry->size,
				       e820_type_to_string(entry));
	}
}

} /* extern "C" */

/* Where the "RAM buffer" after a RAM range ends: 64 KiB steps in the first
 * megabyte, 1 MiB steps below 16 MiB, 64 MiB steps above. */
static unsigned long __init ram_alignment(resource_size_t pos)
{
	unsigned long mb = pos >> 20;

	if (!mb)
		return 64 * 1024;
	if (mb < 16)
		return 1024 * 1024;
	return 64 * 1024 * 1024;
}

extern "C" {

/*
 * From the PCI resource survey: enter the records that waited, widened over
 * whatever PCI claimed inside them; then reserve the space from the end of
 * each RAM range to the next alignment boundary, which firmware often
 * steals for itself without saying so.
 */
void __init e820__reserve_resources_late(void)
{
	u32 i;
	struct resource *res;

	res = e820_res;
	for (i = 0; i < e820_nr_res; i++) {
		if (!res->parent && res->end)
			insert_resource_expand_to_fit(&iomem_resource, res);
		res++;
	}

	for (i = 0; i < e820_table->nr_entries; i++) {
		struct e820_entry *entry = &e820_table->entries[i];
		u64 start, end, align;

		if (entry->type != E820_TYPE_RAM)
			continue;

		start = entry->addr + entry->size;
		align = ram_alignment(start);
		end = ALIGN(start, align) - 1;
		/* Rounding past the top of the address space: up to the top. */
		if (end < start - 1)
			end = ~0ULL;
		if (start >= end)
			continue;

		printk(KERN_DEBUG "e820: reserve RAM buffer [mem %#010llx-%#010llx]\n",
		       (unsigned long long)start, (unsigned long long)end);
		reserve_region_with_split(&iomem_resource, start, end, "RAM buffer");
	}
}

/* The default memory set-up: the zero page's map, or the older sizes. */
const char *__init e820__memory_setup_default(void)
{
	const char *who = "BIOS-e820";
	/* The zero page has room for 128 entries whatever its count says. */
	u32 nr = min_t(u32, boot_params.e820_entries, E820_MAX_ENTRIES_ZEROPAGE);

	/* Without a usable map, rebuild one from the larger of the E801 and
	 * 88h sizes (both in KiB above 1 MiB); the latter only when it is
	 * strictly larger. */
	if (append_e820_table(boot_params.e820_table, nr) < 0) {
		u64 mem_size;

		if (boot_params.alt_mem_k < boot_params.screen_info.ext_mem_k) {
			mem_size = boot_params.screen_info.ext_mem_k;
			who = "BIOS-88";
		} else {
			mem_size = boot_params.alt_mem_k;
			who = "BIOS-e801";
		}

		e820_table->nr_entries = 0;
		e820__range_add(0, LOWMEMSIZE(), E820_TYPE_RAM);
		e820__range_add(HIGH_MEMORY, mem_size << 10, E820_TYPE_RAM);
	}

	e820__update_table(e820_table);
	return who;
}

/* Builds the map through the platform's hook and reports it. */
void __init e820__memory_setup(void)
{
	const char *who;

	who = x86_init.resources.memory_setup();

	memcpy(e820_table_kexec, e820_table, sizeof(*e820_table_kexec));
	memcpy(e820_table_firmware, e820_table, sizeof(*e820_table_firmware));

	pr_info("BIOS-provided physical RAM map:\n");
	e820__print_table(who);
}

/* Hands RAM to memblock, whole pages only. */
void __init e820__memblock_setup(void)
{
	u32 i;
	u64 end;

	/* The kernel image, the zero page and everything else in use are
	 * reserved by now, so memblock may take space for larger arrays. */
	memblock_allow_resize();

	for (i = 0; i < e820_table->nr_entries; i++) {
		struct e820_entry *entry = &e820_table->entries[i];

		end = entry->addr + entry->size;
		if (end < entry->addr)
			continue;

		if (entry->type != E820_TYPE_RAM && entry->type != E820_TYPE_RESERVED_KERN)
			continue;

		memblock_add(entry->addr, entry->size);
	}

	memblock_trim_memory(PAGE_SIZE);

	memblock_dump_all();
}

/*
 * Tells hibernation which page frames it must not save: the holes between
 * entries and every entry that is not RAM, up to limit_pfn.
 */
void __init e820__register_nosave_regions(unsigned long limit_pfn)
{
	u32 i;
	unsigned long pfn = 0;

	for (i = 0; i < e820_table->nr_entries; i++) {
		struct e820_entry *entry = &e820_table->entries[i];

		if (pfn < PFN_UP(entry->addr))
			register_nosave_region(pfn, PFN_UP(entry->addr));

		pfn = PFN_DOWN(entry->addr + entry->size);

		if (entry->type != E820_TYPE_RAM && entry->type != E820_TYPE_RESERVED_KERN)
			register_nosave_region(PFN_UP(entry->addr), pfn);

		if (pfn >= limit_pfn)
			break;
	}
}

} /* extern "C" */

/* ACPI non-volatile storage must be saved and restored across sleep. */
static int __init e820__register_nvs_regions(void)
{
	u32 i;

	for (i = 0; i < e820_table->nr_entries; i++) {
		struct e820_entry *entry = &e820_table->entries[i];

		if (entry->type == E820_TYPE_NVS)
			acpi_nvs_register(entry->addr, entry->size);
	}
	return 0;
}
core_initcall(e820__register_nvs_regions);
