/* Operations on the BIOS memory map and its start-up set-up. */
#ifndef _ASM_E820_API_H
#define _ASM_E820_API_H

#include <asm/e820/types.h>
#include <tarel/compiler.h>

extern "C" {
/* The map the kernel uses; the map handed to a kexec'd kernel (firmware
 * map plus the kernel's own reservations, without "mem=" and "memmap=");
 * the firmware's map as given, after sanitising.  Pointers, so that
 * e820__reallocate_tables can move them out of start-up data. */
extern struct e820_table *e820_table;
extern struct e820_table *e820_table_kexec;
extern struct e820_table *e820_table_firmware;

/* Lowest address offered to PCI for unassigned memory windows. */
extern unsigned long pci_mem_start;
/* End of RAM before "memmap=exactmap" emptied the map (for crash dumps). */
extern unsigned long saved_max_pfn;

bool e820__mapped_any(u64 start, u64 end, enum e820_type type);
bool e820__mapped_all(u64 start, u64 end, enum e820_type type);
/* The type of the entry that completes the coverage of [start, end), or
 * -EINVAL when the range is not covered. */
int e820__get_entry_type(u64 start, u64 end);

void __e820__range_add(struct e820_table *table, u64 start, u64 size, enum e820_type type);
void e820__range_add(u64 start, u64 size, enum e820_type type);
/* Retype the parts of old_type entries inside [start, start + size);
 * returns the number of bytes retyped.  The table is not sanitised. */
u64 __e820__range_update(struct e820_table *table, u64 start, u64 size, enum e820_type old_type,
			 enum e820_type new_type);
u64 e820__range_update(u64 start, u64 size, enum e820_type old_type, enum e820_type new_type);
/* Remove [start, start + size) from the entries (only those of old_type
 * when check_type); returns the number of bytes removed. */
u64 e820__range_remove(u64 start, u64 size, enum e820_type old_type, bool check_type);

void e820__print_table(const char *who);
/* Sort and merge a table; 0, or -1 when it has fewer than 2 entries or an
 * entry's end overflows (the table is then left as it was). */
int e820__update_table(struct e820_table *table);
void e820__update_table_print(void);

unsigned long e820__end_of_ram_pfn(void);
unsigned long e820__end_of_low_ram_pfn(void);

/* Adds boot-protocol entries one by one; -1 at the first whose end
 * overflows (the entries before it stay added). */
int __append_e820_table(struct boot_e820_entry *entries, u32 nr_entries);

u64 e820__memblock_alloc_reserved(u64 size, u64 align);
void e820__memblock_setup(void);

void e820__reserve_setup_data(void);
void e820__finish_early_params(void);
void e820__reserve_resources(void);
void e820__reserve_resources_late(void);

void e820__memory_setup(void);
void e820__memory_setup_extended(u64 phys_addr, u32 data_len);
const char *e820__memory_setup_default(void);
void e820__setup_pci_gap(void);

void e820__reallocate_tables(void);
void e820__register_nosave_regions(unsigned long limit_pfn);
}

/* Whether an entry type is RAM for the allocators and the resource tree. */
static inline bool is_e820_ram(enum e820_type type)
{
	return type == E820_TYPE_RAM || type == E820_TYPE_RESERVED_KERN;
}

#endif
