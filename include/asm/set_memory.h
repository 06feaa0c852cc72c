/* Changing the protection and cache mode of kernel mappings.
 *
 * Address-based operations take a page-aligned kernel virtual address and
 * a count of 4-KiB pages; page-based ones act on the page's direct-mapping
 * address.  All return 0 or a negative errno, and may sleep (they take the
 * attribute lock and may allocate page-table pages). */
#ifndef _ASM_SET_MEMORY_H
#define _ASM_SET_MEMORY_H

#include <asm/pgtable_types.h>
#include <tarel/types.h>

struct page;
struct seq_file;

extern "C" {

/* Request flags of one attribute change. */
#define CPA_FLUSHTLB 1
#define CPA_ARRAY 2
#define CPA_PAGES_ARRAY 4
#define CPA_NO_CHECK_ALIAS 8

/* Set once text and read-only data are write-protected: from then on the
 * read-only data (through every alias) may not become writable again. */
extern int kernel_set_to_readonly;

/* 4-KiB, 2-MiB and 1-GiB pages of the direct mapping, by level. */
extern unsigned long direct_pages_count[PG_LEVEL_NUM];

int change_page_attr_set_clr(unsigned long *addr, int numpages, pgprot_t mask_set, pgprot_t mask_clr,
			     int force_split, int in_flag, struct page **pages);

/* Cache-mode changes without a memory-type reservation (the caller holds
 * one, as ioremap does). */
int _set_memory_uc(unsigned long addr, int numpages);
int _set_memory_wc(unsigned long addr, int numpages);
int _set_memory_wt(unsigned long addr, int numpages);
int _set_memory_wb(unsigned long addr, int numpages);

/* Cache-mode changes that reserve the memory type of the range first. */
int set_memory_uc(unsigned long addr, int numpages);
int set_memory_wc(unsigned long addr, int numpages);
int set_memory_wt(unsigned long addr, int numpages);
int set_memory_wb(unsigned long addr, int numpages);

int set_memory_ro(unsigned long addr, int numpages);
int set_memory_rw(unsigned long addr, int numpages);
int set_memory_x(unsigned long addr, int numpages);
int set_memory_nx(unsigned long addr, int numpages);
int set_memory_np(unsigned long addr, int numpages);
int set_memory_np_noalias(unsigned long addr, int numpages);
int set_memory_4k(unsigned long addr, int numpages);
int set_memory_nonglobal(unsigned long addr, int numpages);
int set_memory_global(unsigned long addr, int numpages);
int set_memory_encrypted(unsigned long addr, int numpages);
int set_memory_decrypted(unsigned long addr, int numpages);

/* One page per address of the array. */
int set_memory_array_uc(unsigned long *addr, int addrinarray);
int set_memory_array_wc(unsigned long *addr, int addrinarray);
int set_memory_array_wt(unsigned long *addr, int addrinarray);
int set_memory_array_wb(unsigned long *addr, int addrinarray);

int set_pages_uc(struct page *page, int numpages);
int set_pages_wb(struct page *page, int numpages);
int set_pages_x(struct page *page, int numpages);
int set_pages_nx(struct page *page, int numpages);
int set_pages_ro(struct page *page, int numpages);
int set_pages_rw(struct page *page, int numpages);

int set_pages_array_uc(struct page **pages, int addrinarray);
int set_pages_array_wc(struct page **pages, int addrinarray);
int set_pages_array_wt(struct page **pages, int addrinarray);
int set_pages_array_wb(struct page **pages, int addrinarray);

/* The entry that maps address, at whatever level it sits (*level says
 * which), or NULL when an upper level is empty. */
pte_t *lookup_address(unsigned long address, unsigned int *level);
pte_t *lookup_address_in_pgd(pgd_t *pgd, unsigned long address, unsigned int *level);
pmd_t *lookup_pmd_address(unsigned long address);
/* Physical address behind a mapped kernel address; the address must be
 * mapped. */
phys_addr_t slow_virt_to_phys(void *__address);

int kernel_map_pages_in_pgd(pgd_t *pgd, u64 pfn, unsigned long address, unsigned numpages,
			    unsigned long page_flags);

void clflush_cache_range(void *addr, unsigned int size);
void arch_invalidate_pmem(void *addr, size_t size);

void update_page_count(int level, unsigned long pages);
/* The DirectMap lines of the memory-information file.  Not built yet: it
 * comes with the seq_file output it writes to. */
void arch_report_meminfo(struct seq_file *m);

} /* extern "C" */

#endif
