/* Changing the attributes of kernel mappings. */
#include <tarel/types.h>

/* Temporary: splitting large direct-mapping pages comes with the page
 * attribute code; until then the mapping is left as it is, which keeps
 * every attribute unchanged. */
extern "C" int set_memory_4k(unsigned long addr, int numpages)
{
	return 0;
}

#include <asm/pgtable_types.h>
#include <tarel/compiler.h>
#include <tarel/spinlock.h>

extern "C" {
/* 4-KiB, 2-MiB and 1-GiB pages of the direct mapping, by level. */
unsigned long direct_pages_count[PG_LEVEL_NUM];
}

/* Stands for pgd_lock until the process page-table list exists. */
static DEFINE_SPINLOCK(direct_pages_lock);

extern "C" void update_page_count(int level, unsigned long pages)
{
	spin_lock(&direct_pages_lock);
	direct_pages_count[level] += pages;
	spin_unlock(&direct_pages_lock);
}

/* The cache-mode bits of a 4-KiB entry.  Temporary: until the PAT set-up
 * programs its own table, the two-bit defaults of the power-on PAT apply:
 * WB none, WC and UC- PCD, UC PCD|PWT, WT PWT, WP PCD. */
extern "C" __weak unsigned long cachemode2protval(enum page_cache_mode pcm)
{
	switch (pcm) {
	case _PAGE_CACHE_MODE_WB:
		return 0;
	case _PAGE_CACHE_MODE_UC:
		return _PAGE_PCD | _PAGE_PWT;
	case _PAGE_CACHE_MODE_WT:
		return _PAGE_PWT;
	default:
		return _PAGE_PCD;
	}
}
