/* Identity mappings built from a caller's page allocator, for code that
 * needs physical memory mapped at a chosen offset in a top-level table of
 * its own (hibernation resume, starting a new kernel). */
#ifndef _ASM_X86_INIT_H
#define _ASM_X86_INIT_H

#include <asm/pgtable_types.h>
#include <tarel/types.h>

struct x86_mapping_info {
	/* A zeroed page for a page table, or NULL when none is left. */
	void *(*alloc_pgt_page)(void *context);
	void *context;
	/* Flags of the 2 MiB and 1 GiB leaves; they carry the page-size bit. */
	unsigned long page_flag;
	/* Added to a physical address to give its virtual address. */
	unsigned long offset;
	/* Map with 1 GiB leaves instead of 2 MiB ones. */
	bool direct_gbpages;
	/* Flags of table entries; 0 means the kernel table default. */
	unsigned long kernpg_flag;
};

extern "C" {
/* Maps [pstart, pend) at pstart + offset into the top-level table
 * pgd_page, reusing tables already there and leaving present entries
 * alone.  0, or -ENOMEM when the allocator runs dry (what was built
 * stays). */
int kernel_ident_mapping_init(struct x86_mapping_info *info, pgd_t *pgd_page,
			      unsigned long pstart, unsigned long pend);
}

#endif
