/* Page attribute table: cache modes of mappings and the record of which
 * mode each physical range is mapped with. */
#ifndef _ASM_PAT_H
#define _ASM_PAT_H

#include <asm/pgtable_types.h>
#include <tarel/types.h>

/* PAT model-specific register: eight one-byte slots, slot 0 lowest. */
#define MSR_IA32_CR_PAT 0x00000277

/* Memory-type encodings of a PAT slot (2 and 3 are reserved). */
#define PAT_UC 0
#define PAT_WC 1
#define PAT_WT 4
#define PAT_WP 5
#define PAT_WB 6
#define PAT_UC_MINUS 7

/* The legacy ISA hole: always mapped write-back and never recorded. */
#define ISA_START_ADDRESS 0xa0000UL
#define ISA_END_ADDRESS 0x100000UL

extern "C" {

/* Page-table bits per cache mode and cache mode per PAT slot; written at
 * boot before other processors run, read-only afterwards. */
extern u16 __cachemode2pte_tbl[_PAGE_CACHE_MODE_NUM];
extern u8 __pte2cachemode_tbl[8];

bool pat_enabled(void);
void pat_disable(const char *reason);
void pat_init(void);
void init_cache_modes(void);
void __init_cache_modes(u64 pat);
void update_cache_mode_entry(unsigned int entry, enum page_cache_mode cache);

/* Reserve [start, end) with mode req; *new_type (when given) receives the
 * mode granted, which may be another compatible one already in force.
 * 0, -EINVAL, -EBUSY or -ENOMEM.  May sleep. */
[[nodiscard]] int reserve_memtype(u64 start, u64 end, enum page_cache_mode req_type,
				  enum page_cache_mode *new_type);
int free_memtype(u64 start, u64 end);
enum page_cache_mode lookup_memtype(u64 paddr);
int pat_pagerange_is_ram(resource_size_t start, resource_size_t end);
bool pat_pfn_immune_to_uc_mtrr(unsigned long pfn);

/* Reservation for I/O mappings: *pcm is the mode asked for on entry and
 * the mode granted on return. */
[[nodiscard]] int io_reserve_memtype(resource_size_t start, resource_size_t end, enum page_cache_mode *pcm);
void io_free_memtype(resource_size_t start, resource_size_t end);
int arch_io_reserve_memtype_wc(resource_size_t start, resource_size_t size);
void arch_io_free_memtype_wc(resource_size_t start, resource_size_t size);

/* Bring the direct mapping of [base, base + size) to mode pcm. */
[[nodiscard]] int kernel_map_sync_memtype(u64 base, unsigned long size, enum page_cache_mode pcm);

/* Reserve the physical range of a mapping built with *vma_prot; the
 * protection's cache bits may be rewritten to the mode granted. */
[[nodiscard]] int reserve_pfn_range(u64 paddr, unsigned long size, pgprot_t *vma_prot, int strict_prot);

pgprot_t pgprot_writecombine(pgprot_t prot);
pgprot_t pgprot_writethrough(pgprot_t prot);

}

/* Cache-mode translation through the PAT tables. */
static inline unsigned long cachemode2protval_tbl(enum page_cache_mode pcm)
{
	return __cachemode2pte_tbl[pcm & (_PAGE_CACHE_MODE_NUM - 1)];
}

/* PAT slot of a 4-KiB entry's cache bits: PWT bit 0, PCD bit 1, PAT bit 2. */
static inline unsigned int __pte2cm_idx(unsigned long pte)
{
	return ((pte & _PAGE_PWT) >> _PAGE_BIT_PWT) | (((pte & _PAGE_PCD) >> _PAGE_BIT_PCD) << 1) |
	       (((pte & _PAGE_PAT) >> _PAGE_BIT_PAT) << 2);
}

/* Cache bits of a 4-KiB entry for a PAT slot. */
static inline unsigned long __cm_idx2pte(unsigned int idx)
{
	return ((idx & 1) << _PAGE_BIT_PWT) | (((idx & 2) >> 1) << _PAGE_BIT_PCD) |
	       (((idx & 4) >> 2) << _PAGE_BIT_PAT);
}

static inline enum page_cache_mode pgprot2cachemode(pgprot_t pgprot)
{
	unsigned long masked = pgprot_val(pgprot) & _PAGE_CACHE_MASK;

	if (!masked)
		return _PAGE_CACHE_MODE_WB;
	return (enum page_cache_mode)__pte2cachemode_tbl[__pte2cm_idx(masked)];
}

/* A protection with its cache bits replaced by those of pcm. */
static inline pgprot_t pgprot_set_cachemode(pgprot_t prot, enum page_cache_mode pcm)
{
	return __pgprot((pgprot_val(prot) & ~_PAGE_CACHE_MASK) | cachemode2protval(pcm));
}

#endif
