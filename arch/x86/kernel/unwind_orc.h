/* The unwinder's view of one set of ORC tables (private to the unwinder
 * and its tests). */
#ifndef _ARCH_X86_KERNEL_UNWIND_ORC_H
#define _ARCH_X86_KERNEL_UNWIND_ORC_H

#include <asm/orc_types.h>
#include <tarel/types.h>

#define LOOKUP_BLOCK_ORDER 8
#define LOOKUP_BLOCK_SIZE (1UL << LOOKUP_BLOCK_ORDER)

/* The image's tables: the IP table (self-relative s32 entries), the
 * parallel ORC table, the fast-lookup table over [text_start, text_end)
 * in 256-byte blocks (its last slot covers text_end), and the start-up
 * code's range, which is searched through the whole table. */
struct orc_image_tables {
	int *ip_table;
	size_t ip_size;		/* bytes */
	struct orc_entry *orc_table;
	size_t orc_size;	/* bytes */
	unsigned int *lookup;
	unsigned int lookup_slots;
	unsigned long text_start, text_end;
	unsigned long inittext_start, inittext_end;
};

extern "C" {
/* Validates, sorts and indexes the tables and enables the unwinder; a bad
 * table leaves it disabled with a warning. */
void __unwind_init(const struct orc_image_tables *t);
/* The entry covering ip, or NULL. */
struct orc_entry *orc_find(unsigned long ip);
extern bool orc_init;
}

#endif
