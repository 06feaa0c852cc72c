/* Page-table dump: the walk state and the region headings, shared by the
 * dump and its in-kernel tests. */
#ifndef _ARCH_X86_MM_DUMP_PAGETABLES_H
#define _ARCH_X86_MM_DUMP_PAGETABLES_H

#include <asm/pgtable_types.h>
#include <tarel/types.h>

struct seq_file;

/* A well-known region of the kernel address space; a dump prints its name
 * as a heading when the walk reaches start_address.  max_lines limits the
 * lines printed for the region (0: no limit). */
struct addr_marker {
	unsigned long start_address;
	const char *name;
	unsigned long max_lines;
};

/* Indexes of address_markers[]; the table is kept in address order. */
enum address_markers_idx {
	USER_SPACE_NR = 0,
	KERNEL_SPACE_NR,
	LDT_NR,
	LOW_KERNEL_NR,
	VMALLOC_START_NR,
	VMEMMAP_START_NR,
	CPU_ENTRY_AREA_NR,
	ESPFIX_START_NR,
	EFI_END_NR,
	HIGH_KERNEL_NR,
	MODULES_VADDR_NR,
	MODULES_END_NR,
	FIXADDR_START_NR,
	END_OF_SPACE_NR,
};

/* One walk: the run being built, the region it lies in, and the W+X
 * count. */
struct pg_state {
	int level;			/* 0: nothing seen yet */
	pgprotval_t current_prot;	/* raw flags of the current run */
	pgprotval_t effective_prot;	/* user, writable and no-execute as they apply */
	unsigned long start_address;
	unsigned long current_address;
	const struct addr_marker *marker;
	unsigned long lines;
	bool to_dmesg;
	bool check_wx;
	unsigned long wx_pages;
};

extern "C" {
extern struct addr_marker address_markers[];

void note_page(struct seq_file *m, struct pg_state *st, pgprot_t new_prot, pgprotval_t new_eff,
	       int level);
/* Walks pgd (the kernel's table when NULL) and returns the number of W+X
 * pages found (0 unless check_wx). */
unsigned long ptdump_walk_pgd_level_core(struct seq_file *m, pgd_t *pgd, bool check_wx, bool to_dmesg);
int pt_dump_init(void);
}

#endif
