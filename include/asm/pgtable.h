/* x86-64 page-table entries: values, accessors and the kernel's tables.
 *
 * Four-level paging: PGD, PUD, PMD, PTE, 512 entries each; the P4D level
 * is folded into the PGD.  A PUD entry with the page-size bit maps 1 GiB, a
 * PMD entry with it 2 MiB.
 *
 * Non-present entries that are not zero keep their frame number inverted
 * (an L1TF defence: a speculative walk of such an entry points nowhere
 * useful), so every reader undoes the inversion. */
#ifndef _ASM_PGTABLE_H
#define _ASM_PGTABLE_H

#include <asm/page.h>
#include <asm/pgtable_64_types.h>
#include <asm/pgtable_types.h>
#include <asm/special_insns.h>
#include <tarel/compiler.h>
#include <tarel/types.h>

extern "C" {
/* The kernel's own top-level table, and the one start-up ran on. */
extern pgd_t init_top_pgt[PTRS_PER_PGD];
extern pgd_t early_top_pgt[PTRS_PER_PGD];
extern pud_t level3_kernel_pgt[PTRS_PER_PUD];
extern pmd_t level2_kernel_pgt[PTRS_PER_PMD];
extern pmd_t level2_fixmap_pgt[PTRS_PER_PMD];
extern pte_t level1_fixmap_pgt[PTRS_PER_PTE];
}
#define swapper_pg_dir init_top_pgt

static inline pteval_t pte_val(pte_t pte) { return pte.pte; }
static inline pmdval_t pmd_val(pmd_t pmd) { return pmd.pmd; }
static inline pudval_t pud_val(pud_t pud) { return pud.pud; }
static inline pgdval_t pgd_val(pgd_t pgd) { return pgd.pgd; }
static inline p4dval_t p4d_val(p4d_t p4d) { return pgd_val(p4d.pgd); }
static inline pte_t __pte(pteval_t val) { return (pte_t){ val }; }
static inline pmd_t __pmd(pmdval_t val) { return (pmd_t){ val }; }
static inline pud_t __pud(pudval_t val) { return (pud_t){ val }; }
static inline pgd_t __pgd(pgdval_t val) { return (pgd_t){ val }; }
static inline p4d_t __p4d(p4dval_t val) { return (p4d_t){ __pgd(val) }; }

static inline pteval_t pte_flags(pte_t pte) { return pte_val(pte) & PTE_FLAGS_MASK; }

/* All ones when the entry's frame is stored inverted. */
static inline u64 protnone_mask(u64 val)
{
	return (val && !(val & _PAGE_PRESENT)) ? ~0ULL : 0;
}

/* A present protection keeps only the bits the processor supports. */
static inline pgprotval_t check_pgprot(pgprot_t pgprot)
{
	pgprotval_t val = pgprot_val(pgprot);

	if (val & _PAGE_PRESENT)
		val &= __supported_pte_mask;
	return val;
}

static inline pte_t pfn_pte(unsigned long page_nr, pgprot_t pgprot)
{
	pgprotval_t prot = check_pgprot(pgprot);
	u64 pfn = (u64)page_nr << PAGE_SHIFT;

	pfn ^= protnone_mask(prot);
	pfn &= PTE_PFN_MASK;
	return __pte(pfn | prot);
}

static inline pmd_t pfn_pmd(unsigned long page_nr, pgprot_t pgprot)
{
	pgprotval_t prot = check_pgprot(pgprot);
	u64 pfn = (u64)page_nr << PAGE_SHIFT;

	pfn ^= protnone_mask(prot);
	pfn &= PMD_PAGE_PFN_MASK;
	return __pmd(pfn | prot);
}

static inline pud_t pfn_pud(unsigned long page_nr, pgprot_t pgprot)
{
	pgprotval_t prot = check_pgprot(pgprot);
	u64 pfn = (u64)page_nr << PAGE_SHIFT;

	pfn ^= protnone_mask(prot);
	pfn &= PUD_PAGE_PFN_MASK;
	return __pud(pfn | prot);
}

static inline int pmd_large(pmd_t pmd) { return (pmd_val(pmd) & _PAGE_PSE) != 0; }
static inline int pud_large(pud_t pud)
{
	return (pud_val(pud) & (_PAGE_PSE | _PAGE_PRESENT)) == (_PAGE_PSE | _PAGE_PRESENT);
}

static inline unsigned long pte_pfn(pte_t pte)
{
	u64 pfn = pte_val(pte);

	pfn ^= protnone_mask(pfn);
	return (pfn & PTE_PFN_MASK) >> PAGE_SHIFT;
}

static inline u64 pmd_pfn_mask(pmd_t pmd)
{
	return pmd_large(pmd) ? PMD_PAGE_PFN_MASK : PTE_PFN_MASK;
}

static inline u64 pud_pfn_mask(pud_t pud)
{
	return (pud_val(pud) & _PAGE_PSE) ? PUD_PAGE_PFN_MASK : PTE_PFN_MASK;
}

static inline unsigned long pmd_pfn(pmd_t pmd)
{
	u64 pfn = pmd_val(pmd);

	pfn ^= protnone_mask(pfn);
	return (pfn & pmd_pfn_mask(pmd)) >> PAGE_SHIFT;
}

static inline unsigned long pud_pfn(pud_t pud)
{
	u64 pfn = pud_val(pud);

	pfn ^= protnone_mask(pfn);
	return (pfn & pud_pfn_mask(pud)) >> PAGE_SHIFT;
}

static inline unsigned long p4d_pfn(p4d_t p4d) { return (p4d_val(p4d) & PTE_PFN_MASK) >> PAGE_SHIFT; }

/* The tables below an entry, through the direct mapping. */
static inline unsigned long pmd_page_vaddr(pmd_t pmd)
{
	return (unsigned long)__va(pmd_val(pmd) & pmd_pfn_mask(pmd));
}
static inline unsigned long pud_page_vaddr(pud_t pud)
{
	return (unsigned long)__va(pud_val(pud) & pud_pfn_mask(pud));
}
static inline unsigned long p4d_page_vaddr(p4d_t p4d)
{
	return (unsigned long)__va(p4d_val(p4d) & PTE_PFN_MASK);
}

/* Entries are empty when nothing but accessed and dirty is set (some
 * processors set those in entries they should have left alone). */
#define _PAGE_KNL_ERRATUM_MASK (_PAGE_DIRTY | _PAGE_ACCESSED)
static inline int pte_none(pte_t pte) { return !(pte_val(pte) & ~_PAGE_KNL_ERRATUM_MASK); }
static inline int pmd_none(pmd_t pmd) { return !(pmd_val(pmd) & ~_PAGE_KNL_ERRATUM_MASK); }
static inline int pud_none(pud_t pud) { return !(pud_val(pud) & ~_PAGE_KNL_ERRATUM_MASK); }
static inline int p4d_none(p4d_t p4d) { return !p4d_val(p4d); }
static inline int pgd_none(pgd_t pgd) { return !pgd_val(pgd); }

static inline int pte_present(pte_t pte) { return (pte_val(pte) & (_PAGE_PRESENT | _PAGE_PROTNONE)) != 0; }
static inline int pmd_present(pmd_t pmd) { return (pmd_val(pmd) & (_PAGE_PRESENT | _PAGE_PROTNONE | _PAGE_PSE)) != 0; }
static inline int pud_present(pud_t pud) { return (pud_val(pud) & _PAGE_PRESENT) != 0; }
static inline int p4d_present(p4d_t p4d) { return (p4d_val(p4d) & _PAGE_PRESENT) != 0; }
static inline int pgd_present(pgd_t pgd) { return (pgd_val(pgd) & _PAGE_PRESENT) != 0; }

static inline void set_pte(pte_t *ptep, pte_t pte) { WRITE_ONCE(ptep->pte, pte.pte); }
static inline void set_pmd(pmd_t *pmdp, pmd_t pmd) { WRITE_ONCE(pmdp->pmd, pmd.pmd); }
static inline void set_pud(pud_t *pudp, pud_t pud) { WRITE_ONCE(pudp->pud, pud.pud); }
static inline void set_p4d(p4d_t *p4dp, p4d_t p4d) { WRITE_ONCE(p4dp->pgd.pgd, p4d.pgd.pgd); }
static inline void set_pgd(pgd_t *pgdp, pgd_t pgd) { WRITE_ONCE(pgdp->pgd, pgd.pgd); }
#define set_pte_init set_pte
#define set_pmd_init set_pmd
#define set_pud_init set_pud

static inline void pte_clear(void *mm, unsigned long addr, pte_t *ptep) { set_pte(ptep, __pte(0)); }
static inline void pmd_clear(pmd_t *pmd) { set_pmd(pmd, __pmd(0)); }
static inline void pud_clear(pud_t *pud) { set_pud(pud, __pud(0)); }

/* Installing a lower table: its physical address with table flags. */
static inline void pmd_populate_kernel(void *mm, pmd_t *pmd, pte_t *pte)
{
	set_pmd(pmd, __pmd(__pa(pte) | _PAGE_TABLE));
}
static inline void pud_populate(void *mm, pud_t *pud, pmd_t *pmd)
{
	set_pud(pud, __pud(__pa(pmd) | _PAGE_TABLE));
}
static inline void p4d_populate(void *mm, p4d_t *p4d, pud_t *pud)
{
	set_p4d(p4d, __p4d(__pa(pud) | _PAGE_TABLE));
}

#ifndef pte_index
#define pte_index(a) (((a) >> PAGE_SHIFT) & (PTRS_PER_PTE - 1))
#endif

static inline pgd_t *pgd_offset_pgd(pgd_t *pgd, unsigned long address) { return pgd + pgd_index(address); }
#define pgd_offset_k(address) pgd_offset_pgd(init_top_pgt, (address))
static inline p4d_t *p4d_offset(pgd_t *pgd, unsigned long address) { return (p4d_t *)pgd; }
static inline pud_t *pud_offset(p4d_t *p4d, unsigned long address)
{
	return (pud_t *)p4d_page_vaddr(*p4d) + pud_index(address);
}
static inline pmd_t *pmd_offset(pud_t *pud, unsigned long address)
{
	return (pmd_t *)pud_page_vaddr(*pud) + pmd_index(address);
}
static inline pte_t *pte_offset_kernel(pmd_t *pmd, unsigned long address)
{
	return (pte_t *)pmd_page_vaddr(*pmd) + pte_index(address);
}

/* The end of the current slot at each level, capped at end. */
static inline unsigned long pgd_addr_end(unsigned long addr, unsigned long end)
{
	unsigned long boundary = (addr + PGDIR_SIZE) & PGDIR_MASK;
	return boundary - 1 < end - 1 ? boundary : end;
}
static inline unsigned long pud_addr_end(unsigned long addr, unsigned long end)
{
	unsigned long boundary = (addr + PUD_SIZE) & PUD_MASK;
	return boundary - 1 < end - 1 ? boundary : end;
}
static inline unsigned long pmd_addr_end(unsigned long addr, unsigned long end)
{
	unsigned long boundary = (addr + PMD_SIZE) & PMD_MASK;
	return boundary - 1 < end - 1 ? boundary : end;
}

/* Kernel TLB entries: one page (global entries included), or all. */
static inline void __flush_tlb_one_kernel(unsigned long addr)
{
	__asm__ __volatile__("invlpg (%0)" : : "r"(addr) : "memory");
}
extern "C" void __flush_tlb_all(void);

/* The bits of a 2-MiB or 1-GiB leaf's protection. */
static inline pgprot_t pmd_pgprot(pmd_t pmd)
{
	return __pgprot(pmd_val(pmd) & ~PMD_PAGE_PFN_MASK);
}

extern "C" {
/* Fixed-map style entries in the kernel's tables. */
void set_pte_vaddr(unsigned long vaddr, pte_t pte);
void set_pte_vaddr_p4d(p4d_t *p4d_page, unsigned long vaddr, pte_t new_pte);
void set_pte_vaddr_pud(pud_t *pud_page, unsigned long vaddr, pte_t new_pte);
pmd_t *populate_extra_pmd(unsigned long vaddr);
pte_t *populate_extra_pte(unsigned long vaddr);
void *spp_getpage(void);
/* Copy the kernel's top-level entries for [start, end] into every page
 * directory. */
void sync_global_pgds(unsigned long start, unsigned long end);
void sync_global_pgds_l4(unsigned long start, unsigned long end);
int kern_addr_valid(unsigned long addr);
void paging_init(void);
void cleanup_highmap(void);
void init_extra_mapping_wb(unsigned long phys, unsigned long size);
void init_extra_mapping_uc(unsigned long phys, unsigned long size);

/* 1-GiB and 2-MiB leaves of kernel mappings (device mappings): set_huge
 * writes a leaf (1) or refuses (0: the MTRRs split the range, or the slot
 * holds a lower table); clear_huge clears a leaf (1) and leaves anything
 * else (0); free_*_page empties a slot, freeing the tables below it, and
 * returns 1 when the slot is empty afterwards (0: no memory for the
 * scratch copy). */
int pud_set_huge(pud_t *pud, phys_addr_t addr, pgprot_t prot);
int pmd_set_huge(pmd_t *pmd, phys_addr_t addr, pgprot_t prot);
int pud_clear_huge(pud_t *pud);
int pmd_clear_huge(pmd_t *pmd);
int pud_free_pmd_page(pud_t *pud, unsigned long addr);
int pmd_free_pte_page(pmd_t *pmd, unsigned long addr);

extern int direct_gbpages;
extern unsigned long max_pfn_mapped;
extern unsigned long max_low_pfn_mapped;
extern int after_bootmem;
extern unsigned long mmu_cr4_features;
}

struct seq_file;

extern "C" {
/* Page-table dump (to the kernel log, or into a sequential file) and the
 * check that no kernel page is both writable and executable. */
void ptdump_walk_pgd_level(struct seq_file *m, pgd_t *pgd);
void ptdump_walk_pgd_level_debugfs(struct seq_file *m, pgd_t *pgd, bool user);
void ptdump_walk_pgd_level_checkwx(void);
void ptdump_walk_user_pgd_level_checkwx(void);

/* Kernel-image protection: text writable again for patching, and back. */
void set_kernel_text_rw(void);
void set_kernel_text_ro(void);

/* Unused parts of the kernel image go back to the page allocator. */
void free_init_pages(const char *what, unsigned long begin, unsigned long end);
void free_kernel_image_pages(void *begin, void *end);
}

static inline void debug_checkwx(void) { ptdump_walk_pgd_level_checkwx(); }
static inline void debug_checkwx_user(void) { ptdump_walk_user_pgd_level_checkwx(); }

#endif
