/* Page attribute table: cache-mode translation and memory-type
 * reservations. */
#include <asm/mtrr.h>
#include <asm/pat.h>
#include <tarel/errno.h>

extern "C" {

/* Before PAT is programmed only PWT and PCD select a type. */
u16 __cachemode2pte_tbl[_PAGE_CACHE_MODE_NUM] = {
	[_PAGE_CACHE_MODE_WB] = 0,
	[_PAGE_CACHE_MODE_WC] = _PAGE_PCD,
	[_PAGE_CACHE_MODE_UC_MINUS] = _PAGE_PCD,
	[_PAGE_CACHE_MODE_UC] = _PAGE_PCD | _PAGE_PWT,
	[_PAGE_CACHE_MODE_WT] = _PAGE_PCD,
	[_PAGE_CACHE_MODE_WP] = _PAGE_PCD,
};
u8 __pte2cachemode_tbl[8] = {
	_PAGE_CACHE_MODE_WB, _PAGE_CACHE_MODE_UC_MINUS, _PAGE_CACHE_MODE_UC_MINUS, _PAGE_CACHE_MODE_UC,
	_PAGE_CACHE_MODE_WB, _PAGE_CACHE_MODE_UC_MINUS, _PAGE_CACHE_MODE_UC_MINUS, _PAGE_CACHE_MODE_UC,
};

unsigned long cachemode2protval(enum page_cache_mode pcm)
{
	return cachemode2protval_tbl(pcm);
}

/* Temporary: PAT stays unprogrammed until its set-up lands here. */
bool pat_enabled(void) { return false; }
void pat_disable(const char *reason) {}
void pat_init(void) {}
void init_cache_modes(void) {}
void __init_cache_modes(u64 pat) {}
void update_cache_mode_entry(unsigned int entry, enum page_cache_mode cache) {}

/* Temporary: without PAT tracking every request is granted as asked;
 * the reservation tree replaces these. */
int reserve_memtype(u64 start, u64 end, enum page_cache_mode req_type, enum page_cache_mode *new_type)
{
	if (start >= end)
		return -EINVAL;
	if (new_type)
		*new_type = req_type;
	return 0;
}
int free_memtype(u64 start, u64 end) { return 0; }
enum page_cache_mode lookup_memtype(u64 paddr) { return _PAGE_CACHE_MODE_WB; }
int pat_pagerange_is_ram(resource_size_t start, resource_size_t end) { return 0; }
bool pat_pfn_immune_to_uc_mtrr(unsigned long pfn) { return false; }
int io_reserve_memtype(resource_size_t start, resource_size_t end, enum page_cache_mode *pcm)
{
	return reserve_memtype(start, end, *pcm, pcm);
}
void io_free_memtype(resource_size_t start, resource_size_t end) {}
int arch_io_reserve_memtype_wc(resource_size_t start, resource_size_t size) { return 0; }
void arch_io_free_memtype_wc(resource_size_t start, resource_size_t size) {}
int kernel_map_sync_memtype(u64 base, unsigned long size, enum page_cache_mode pcm) { return 0; }
int reserve_pfn_range(u64 paddr, unsigned long size, pgprot_t *vma_prot, int strict_prot) { return 0; }
pgprot_t pgprot_writecombine(pgprot_t prot) { return pgprot_set_cachemode(prot, _PAGE_CACHE_MODE_WC); }
pgprot_t pgprot_writethrough(pgprot_t prot) { return pgprot_set_cachemode(prot, _PAGE_CACHE_MODE_WT); }

/* Temporary: MTRRs are not read yet, so they say nothing. */
u8 mtrr_type_lookup(u64 start, u64 end, u8 *uniform)
{
	*uniform = 1;
	return MTRR_TYPE_INVALID;
}

}
