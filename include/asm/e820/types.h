/* The BIOS memory map ("e820", after the BIOS call that reports it): the
 * table layout shared with the boot protocol and with kexec. */
#ifndef _ASM_E820_TYPES_H
#define _ASM_E820_TYPES_H

#include <tarel/types.h>
#include <uapi/asm/bootparam.h>

/* Kinds of physical address ranges.  The values are the firmware's, and a
 * larger value wins where ranges overlap (sanitising keeps the largest), so
 * anything special or reserved overrides RAM. */
enum e820_type : u32 {
	E820_TYPE_RAM = 1,
	E820_TYPE_RESERVED = 2,
	E820_TYPE_ACPI = 3,
	E820_TYPE_NVS = 4,
	E820_TYPE_UNUSABLE = 5,
	E820_TYPE_PMEM = 7,
	/* Legacy persistent memory, from "memmap=size!start"; never merged. */
	E820_TYPE_PRAM = 12,
	/* RAM that the kernel set aside itself (boot-loader setup data); it is
	 * RAM wherever RAM is looked for, and it is never reported to the
	 * firmware or to a kexec'd kernel as anything else. */
	E820_TYPE_RESERVED_KERN = 128,
};

/* One range; the same 20-byte packed layout as the zero page's entries. */
struct e820_entry {
	u64 addr;
	u64 size;
	enum e820_type type;
} __attribute__((packed));

/* The zero page's 128 entries plus room for the ranges that the kernel
 * adds and splits: three per possible memory node. */
#define E820_MAX_ENTRIES 320

struct e820_table {
	u32 nr_entries;
	struct e820_entry entries[E820_MAX_ENTRIES];
};

static_assert(sizeof(struct e820_entry) == 20, "e820 entry layout");
static_assert(sizeof(struct e820_entry) == sizeof(struct boot_e820_entry), "boot entry layout");
static_assert(sizeof(struct e820_table) == 6404, "e820 table layout");

/* The legacy low-memory boundaries of the PC. */
#define ISA_START_ADDRESS 0x000a0000
#define ISA_END_ADDRESS 0x00100000
#define BIOS_BEGIN 0x000a0000
#define BIOS_END 0x00100000
#define HIGH_MEMORY 0x00100000
/* RAM assumed below the BIOS area when the firmware gives no map. */
#define LOWMEMSIZE() (0x9f000)

#endif
