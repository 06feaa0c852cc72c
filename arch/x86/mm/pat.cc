/* Page attribute table: programming the PAT, translating between cache
 * modes and page-table bits, and recording which cache mode each physical
 * range is mapped with so that no two mappings of it disagree.
 *
 * RAM pages keep their mode in two page flags; other ranges are kept in
 * the interval tree of pat_rbtree.cc under memtype_lock. */
#include "pat_internal.h"

#include <asm/cpufeature.h>
#include <asm/current.h>
#include <asm/io.h>
#include <asm/msr.h>
#include <asm/mtrr.h>
#include <asm/page.h>
#include <asm/pat.h>
#include <asm/processor.h>
#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/ioport.h>
#include <tarel/kernel.h>
#include <tarel/mm.h>
#include <tarel/page-flags.h>
#include <tarel/panic.h>
#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>

extern "C" {

/* Before PAT is programmed only PWT and PCD select a type: slot 0 WB,
 * slot 1 WT, slot 2 UC-, slot 3 UC, repeated in slots 4-7. */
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

int pat_debug_enable;

} /* extern "C" */

static bool pat_disabled;
static bool pat_initialized;
static bool boot_cpu_done;
static bool init_cm_done;

static DEFINE_SPINLOCK(memtype_lock);

/* One PAT slot's encoding. */
static constexpr u64 PAT(unsigned int slot, u64 type)
{
	return type << (slot * 8);
}

/* All eight types: WB, WC, UC-, UC, WB, WP, UC-, WT. */
static constexpr u64 PAT_FULL = PAT(0, PAT_WB) | PAT(1, PAT_WC) | PAT(2, PAT_UC_MINUS) | PAT(3, PAT_UC) |
				PAT(4, PAT_WB) | PAT(5, PAT_WP) | PAT(6, PAT_UC_MINUS) | PAT(7, PAT_WT);
static_assert(PAT_FULL == 0x0407050600070106ULL);
/* Processors whose PAT slots 4-7 are unreliable repeat the lower four. */
static constexpr u64 PAT_LOWER_FOUR = PAT(0, PAT_WB) | PAT(1, PAT_WC) | PAT(2, PAT_UC_MINUS) | PAT(3, PAT_UC) |
				      PAT(4, PAT_WB) | PAT(5, PAT_WC) | PAT(6, PAT_UC_MINUS) | PAT(7, PAT_UC);
static_assert(PAT_LOWER_FOUR == 0x0007010600070106ULL);
/* What PWT and PCD give without PAT: WB, WT, UC-, UC, repeated. */
static constexpr u64 PAT_TWO_BIT = PAT(0, PAT_WB) | PAT(1, PAT_WT) | PAT(2, PAT_UC_MINUS) | PAT(3, PAT_UC) |
				   PAT(4, PAT_WB) | PAT(5, PAT_WT) | PAT(6, PAT_UC_MINUS) | PAT(7, PAT_UC);
static_assert(PAT_TWO_BIT == 0x0007040600070406ULL);

extern "C" {

bool pat_enabled(void)
{
	return pat_initialized;
}

void pat_disable(const char *reason)
{
	if (pat_disabled)
		return;
	if (boot_cpu_done) {
		WARN_ONCE(1, "x86/PAT: PAT cannot be disabled after initialization\n");
		return;
	}
	pat_disabled = true;
	pr_info("x86/PAT: %s\n", reason);
}

unsigned long cachemode2protval(enum page_cache_mode pcm)
{
	return cachemode2protval_tbl(pcm);
}

void update_cache_mode_entry(unsigned int entry, enum page_cache_mode cache)
{
	/* Page-table entries without cache bits select slot 0 and are
	 * taken as write-back everywhere. */
	BUG_ON(!entry && cache != _PAGE_CACHE_MODE_WB);

	__cachemode2pte_tbl[cache] = __cm_idx2pte(entry);
	__pte2cachemode_tbl[entry] = cache;
}

void __init_cache_modes(u64 pat)
{
	char pat_msg[33];
	int i;

	pat_msg[32] = 0;
	/* Downwards, so that a mode several slots provide gets the lowest. */
	for (i = 7; i >= 0; i--) {
		enum page_cache_mode cache;
		const char *label;

		switch ((pat >> (i * 8)) & 7) {
		case PAT_UC:
			cache = _PAGE_CACHE_MODE_UC;
			label = "UC  ";
			break;
		case PAT_WC:
			cache = _PAGE_CACHE_MODE_WC;
			label = "WC  ";
			break;
		case PAT_WT:
			cache = _PAGE_CACHE_MODE_WT;
			label = "WT  ";
			break;
		case PAT_WP:
			cache = _PAGE_CACHE_MODE_WP;
			label = "WP  ";
			break;
		case PAT_UC_MINUS:
			cache = _PAGE_CACHE_MODE_UC_MINUS;
			label = "UC- ";
			break;
		default:
			/* WB, and the reserved encodings 2 and 3. */
			cache = _PAGE_CACHE_MODE_WB;
			label = "WB  ";
			break;
		}
		memcpy(pat_msg + 4 * i, label, 4);
		update_cache_mode_entry(i, cache);
	}
	pr_info("x86/PAT: Configuration [0-7]: %s\n", pat_msg);
	init_cm_done = true;
}

} /* extern "C" */

/* Slots 4-7 cannot be trusted on early family 6 and family 15 parts. */
static bool pat_lower_four_only(void)
{
	const struct cpuinfo_x86 *c = &boot_cpu_data;

	return c->x86_vendor == X86_VENDOR_INTEL &&
	       ((c->x86 == 6 && c->x86_model <= 0x0d) || (c->x86 == 15 && c->x86_model <= 0x06));
}

static void pat_bsp_init(u64 pat)
{
	u64 tmp_pat;

	if (!boot_cpu_has(X86_FEATURE_PAT)) {
		pat_disable("PAT not supported by CPU.");
		return;
	}

	rdmsrl(MSR_IA32_CR_PAT, tmp_pat);
	if (!tmp_pat) {
		pat_disable("PAT MSR is 0, disabled.");
		return;
	}

	wrmsrl(MSR_IA32_CR_PAT, pat);
	pat_initialized = true;
	__init_cache_modes(pat);
}

static void pat_ap_init(u64 pat)
{
	/* CPUID leaf 1, EDX bit 16: this processor's own PAT support. */
	if (!(cpuid_edx(1) & (1U << 16)))
		panic("x86/PAT: PAT enabled, but not supported by secondary CPU\n");
	wrmsrl(MSR_IA32_CR_PAT, pat);
}

extern "C" {

/* Program this processor's PAT: the boot processor first (from the MTRR
 * set-up, caches off), then every secondary one with the same value. */
void pat_init(void)
{
	u64 pat;

	if (pat_disabled)
		return;

	pat = pat_lower_four_only() ? PAT_LOWER_FOUR : PAT_FULL;

	if (!boot_cpu_done) {
		pat_bsp_init(pat);
		boot_cpu_done = true;
	} else {
		pat_ap_init(pat);
	}
}

/* Fill the translation tables when pat_init did not: from the PAT the
 * firmware left, or from what PWT and PCD mean without PAT.  In the
 * latter case WC and WP keep their uncached-minus bits. */
void init_cache_modes(void)
{
	u64 pat = 0;

	if (init_cm_done)
		return;

	if (boot_cpu_has(X86_FEATURE_PAT))
		rdmsrl(MSR_IA32_CR_PAT, pat);
	if (!pat)
		pat = PAT_TWO_BIT;
	__init_cache_modes(pat);
}

} /* extern "C" */

static int __init nopat(char *str)
{
	pat_disable("PAT support disabled.");
	return 0;
}
early_param("nopat", nopat);

static int __init pat_debug_setup(char *str)
{
	pat_debug_enable = 1;
	return 1;
}
__setup("debugpat", pat_debug_setup);

/* The legacy ISA hole is always mapped write-back and never recorded. */
static bool is_untracked_pat_range(u64 start, u64 end)
{
	return start >= ISA_START_ADDRESS && end <= ISA_END_ADDRESS;
}

/*
 * The memory type of a RAM page lives in two page flags:
 *   WB: neither   WC: arch_1   UC-: uncached   WT: both
 * All clear is the untracked default, write-back.
 */
#define _PGMT_WC (1UL << PG_arch_1)
#define _PGMT_UC_MINUS (1UL << PG_uncached)
#define _PGMT_WT (_PGMT_WC | _PGMT_UC_MINUS)
#define _PGMT_MASK (_PGMT_WC | _PGMT_UC_MINUS)

static enum page_cache_mode get_page_memtype(struct page *pg)
{
	switch (READ_ONCE(pg->flags) & _PGMT_MASK) {
	case _PGMT_WC:
		return _PAGE_CACHE_MODE_WC;
	case _PGMT_UC_MINUS:
		return _PAGE_CACHE_MODE_UC_MINUS;
	case _PGMT_WT:
		return _PAGE_CACHE_MODE_WT;
	default:
		return _PAGE_CACHE_MODE_WB;
	}
}

/* Other flag bits change concurrently, hence the exchange loop. */
static void set_page_memtype(struct page *pg, enum page_cache_mode memtype)
{
	unsigned long memtype_flags;
	unsigned long old_flags;
	unsigned long new_flags;

	switch (memtype) {
	case _PAGE_CACHE_MODE_WC:
		memtype_flags = _PGMT_WC;
		break;
	case _PAGE_CACHE_MODE_UC_MINUS:
		memtype_flags = _PGMT_UC_MINUS;
		break;
	case _PAGE_CACHE_MODE_WT:
		memtype_flags = _PGMT_WT;
		break;
	default:
		memtype_flags = 0;
		break;
	}

	do {
		old_flags = READ_ONCE(pg->flags);
		new_flags = (old_flags & ~_PGMT_MASK) | memtype_flags;
	} while (cmpxchg(&pg->flags, old_flags, new_flags) != old_flags);
}

struct pagerange_state {
	unsigned long cur_pfn;
	bool ram;
	bool not_ram;
};

static int pagerange_is_ram_callback(unsigned long initial_pfn, unsigned long total_nr_pages, void *arg)
{
	struct pagerange_state *state = (struct pagerange_state *)arg;

	state->not_ram |= initial_pfn > state->cur_pfn;
	state->ram |= total_nr_pages > 0;
	state->cur_pfn = initial_pfn + total_nr_pages;
	return state->ram && state->not_ram;
}

extern "C" int pat_pagerange_is_ram(resource_size_t start, resource_size_t end)
{
	unsigned long start_pfn = start >> PAGE_SHIFT;
	unsigned long end_pfn = (end + PAGE_SIZE - 1) >> PAGE_SHIFT;
	struct pagerange_state state = {start_pfn, false, false};
	int ret = 0;

	/* Below 1 MiB nothing is RAM for this purpose; the cursor still
	 * starts at the range's own first frame. */
	if (start_pfn < ISA_END_ADDRESS >> PAGE_SHIFT)
		start_pfn = ISA_END_ADDRESS >> PAGE_SHIFT;
	if (start_pfn < end_pfn)
		ret = walk_system_ram_range(start_pfn, end_pfn - start_pfn, &state, pagerange_is_ram_callback);

	return ret > 0 ? -1 : (state.ram ? 1 : 0);
}

/* RAM reservations are not counted: a page holding any mode but WB
 * refuses every further reservation until it is freed back to WB. */
static int reserve_ram_pages_type(u64 start, u64 end, enum page_cache_mode req_type,
				  enum page_cache_mode *new_type)
{
	unsigned long pfn;

	if (req_type == _PAGE_CACHE_MODE_WP) {
		if (new_type)
			*new_type = _PAGE_CACHE_MODE_UC_MINUS;
		return -EINVAL;
	}

	if (req_type == _PAGE_CACHE_MODE_UC) {
		/* Two slots' worth of flags cannot hold UC; UC- is the
		 * nearest mode they can. */
		WARN_ON_ONCE(1);
		req_type = _PAGE_CACHE_MODE_UC_MINUS;
	}

	for (pfn = start >> PAGE_SHIFT; pfn < (end + PAGE_SIZE - 1) >> PAGE_SHIFT; pfn++) {
		enum page_cache_mode type = get_page_memtype(pfn_to_page(pfn));

		if (type != _PAGE_CACHE_MODE_WB) {
			pr_info("x86/PAT: reserve_ram_pages_type failed [mem %#010Lx-%#010Lx], track 0x%x, req 0x%x\n",
				(unsigned long long)start, (unsigned long long)end - 1, (unsigned int)type,
				(unsigned int)req_type);
			if (new_type)
				*new_type = type;
			return -EBUSY;
		}
	}

	if (new_type)
		*new_type = req_type;

	for (pfn = start >> PAGE_SHIFT; pfn < (end + PAGE_SIZE - 1) >> PAGE_SHIFT; pfn++)
		set_page_memtype(pfn_to_page(pfn), req_type);
	return 0;
}

static void free_ram_pages_type(u64 start, u64 end)
{
	unsigned long pfn;

	for (pfn = start >> PAGE_SHIFT; pfn < (end + PAGE_SIZE - 1) >> PAGE_SHIFT; pfn++)
		set_page_memtype(pfn_to_page(pfn), _PAGE_CACHE_MODE_WB);
}

/* The mode a request really gets: write-back only where the MTRRs say
 * write-back for the whole range, uncached-minus otherwise. */
static enum page_cache_mode pat_x_mtrr_type(u64 start, u64 end, enum page_cache_mode req_type)
{
	if (req_type == _PAGE_CACHE_MODE_WB) {
		u8 uniform;

		if (mtrr_type_lookup(start, end - 1, &uniform) != MTRR_TYPE_WRBACK)
			return _PAGE_CACHE_MODE_UC_MINUS;
		return _PAGE_CACHE_MODE_WB;
	}
	return req_type;
}

static constexpr u64 PHYSICAL_ADDR_MASK = (1ULL << __PHYSICAL_MASK_SHIFT) - 1;

extern "C" {

int reserve_memtype(u64 start, u64 end, enum page_cache_mode req_type, enum page_cache_mode *new_type)
{
	enum page_cache_mode actual_type;
	struct memtype *new_node;
	int is_range_ram;
	int err;

	start &= PHYSICAL_ADDR_MASK;
	end &= PHYSICAL_ADDR_MASK;
	if (start >= end) {
		WARN(1, "%s failed: [mem %#010Lx-%#010Lx], req %s\n", __func__, (unsigned long long)start,
		     (unsigned long long)end - 1, cattr_name(req_type));
		return -EINVAL;
	}

	if (!pat_enabled()) {
		if (new_type)
			*new_type = req_type;
		return 0;
	}

	if (is_untracked_pat_range(start, end)) {
		if (new_type)
			*new_type = _PAGE_CACHE_MODE_WB;
		return 0;
	}

	actual_type = pat_x_mtrr_type(start, end, req_type);
	if (new_type)
		*new_type = actual_type;

	is_range_ram = pat_pagerange_is_ram(start, end);
	if (is_range_ram == 1)
		return reserve_ram_pages_type(start, end, req_type, new_type);
	if (is_range_ram < 0)
		return -EINVAL;

	new_node = (struct memtype *)kzalloc(sizeof(*new_node), GFP_KERNEL);
	if (!new_node)
		return -ENOMEM;
	new_node->start = start;
	new_node->end = end;
	new_node->type = actual_type;

	spin_lock(&memtype_lock);
	err = rbt_memtype_check_insert(new_node, new_type);
	spin_unlock(&memtype_lock);
	if (err) {
		pr_info("x86/PAT: reserve_memtype failed [mem %#010Lx-%#010Lx], track %s, req %s\n",
			(unsigned long long)start, (unsigned long long)end - 1, cattr_name(new_node->type),
			cattr_name(req_type));
		kfree(new_node);
		return err;
	}

	dprintk("reserve_memtype added [mem %#010Lx-%#010Lx], track %s, req %s, ret %s\n",
		(unsigned long long)start, (unsigned long long)end - 1, cattr_name(new_node->type),
		cattr_name(req_type), new_type ? cattr_name(*new_type) : "-");
	return 0;
}

int free_memtype(u64 start, u64 end)
{
	struct memtype *entry;
	int is_range_ram;

	if (!pat_enabled())
		return 0;

	if (is_untracked_pat_range(start, end))
		return 0;

	is_range_ram = pat_pagerange_is_ram(start, end);
	if (is_range_ram == 1) {
		free_ram_pages_type(start, end);
		return 0;
	}
	if (is_range_ram < 0)
		return -EINVAL;

	spin_lock(&memtype_lock);
	entry = rbt_memtype_erase(start, end);
	spin_unlock(&memtype_lock);

	if (IS_ERR(entry)) {
		pr_info("x86/PAT: %s:%d freeing invalid memtype [mem %#010Lx-%#010Lx]\n", current->comm,
			current->pid, (unsigned long long)start, (unsigned long long)end - 1);
		return -EINVAL;
	}

	/* NULL: the tail of a larger reservation was released. */
	kfree(entry);

	dprintk("free_memtype request [mem %#010Lx-%#010Lx]\n", (unsigned long long)start,
		(unsigned long long)end - 1);
	return 0;
}

/* The mode the page at paddr is mapped with. */
enum page_cache_mode lookup_memtype(u64 paddr)
{
	enum page_cache_mode rettype = _PAGE_CACHE_MODE_WB;
	struct memtype *entry;

	if (is_untracked_pat_range(paddr, paddr + PAGE_SIZE))
		return rettype;

	if (pat_pagerange_is_ram(paddr, paddr + PAGE_SIZE))
		return get_page_memtype(pfn_to_page(paddr >> PAGE_SHIFT));

	spin_lock(&memtype_lock);
	entry = rbt_memtype_lookup(paddr);
	rettype = entry ? entry->type : _PAGE_CACHE_MODE_UC_MINUS;
	spin_unlock(&memtype_lock);
	return rettype;
}

bool pat_pfn_immune_to_uc_mtrr(unsigned long pfn)
{
	enum page_cache_mode cm = lookup_memtype((u64)pfn << PAGE_SHIFT);

	return cm == _PAGE_CACHE_MODE_UC || cm == _PAGE_CACHE_MODE_UC_MINUS || cm == _PAGE_CACHE_MODE_WC;
}

} /* extern "C" */

/* Whether a mapping that asked for req may live with the mode got. */
static bool is_new_memtype_allowed(u64 paddr, unsigned long size, enum page_cache_mode pcm,
				   enum page_cache_mode new_pcm)
{
	if (is_untracked_pat_range(paddr, paddr + size))
		return true;

	/* An uncached or combining request must not end up cached, nor a
	 * write-through one combining. */
	if ((pcm == _PAGE_CACHE_MODE_UC_MINUS && new_pcm == _PAGE_CACHE_MODE_WB) ||
	    (pcm == _PAGE_CACHE_MODE_WC && new_pcm == _PAGE_CACHE_MODE_WB) ||
	    (pcm == _PAGE_CACHE_MODE_WT && new_pcm == _PAGE_CACHE_MODE_WB) ||
	    (pcm == _PAGE_CACHE_MODE_WT && new_pcm == _PAGE_CACHE_MODE_WC))
		return false;
	return true;
}

extern "C" {

int kernel_map_sync_memtype(u64 base, unsigned long size, enum page_cache_mode pcm)
{
	unsigned long id_sz;
	u64 last_direct = __pa((char *)high_memory - 1);

	if (base > last_direct)
		return 0;

	/* Only RAM has a direct-mapping alias to bring into line. */
	if (!page_is_ram(base >> PAGE_SHIFT))
		return 0;

	id_sz = last_direct <= base + size ? last_direct + 1 - base : size;

	if (ioremap_change_attr((unsigned long)__va(base), id_sz, pcm) < 0) {
		pr_info("x86/PAT: %s:%d ioremap_change_attr failed %s for [mem %#010Lx-%#010Lx]\n", current->comm,
			current->pid, cattr_name(pcm), (unsigned long long)base,
			(unsigned long long)(base + size - 1));
		return -EINVAL;
	}
	return 0;
}

int reserve_pfn_range(u64 paddr, unsigned long size, pgprot_t *vma_prot, int strict_prot)
{
	enum page_cache_mode want_pcm = pgprot2cachemode(*vma_prot);
	enum page_cache_mode pcm = want_pcm;
	int is_ram;
	int ret;

	is_ram = pat_pagerange_is_ram(paddr, paddr + size);

	/* RAM mappings are not reserved: they follow the mode the pages
	 * already carry. */
	if (is_ram) {
		if (!pat_enabled())
			return 0;

		pcm = lookup_memtype(paddr);
		if (want_pcm != pcm) {
			pr_warn("x86/PAT: %s:%d map pfn RAM range req %s for [mem %#010Lx-%#010Lx], got %s\n",
				current->comm, current->pid, cattr_name(want_pcm), (unsigned long long)paddr,
				(unsigned long long)(paddr + size - 1), cattr_name(pcm));
			*vma_prot = pgprot_set_cachemode(*vma_prot, pcm);
		}
		return 0;
	}

	ret = reserve_memtype(paddr, paddr + size, want_pcm, &pcm);
	if (ret)
		return ret;

	if (pcm != want_pcm) {
		if (strict_prot || !is_new_memtype_allowed(paddr, size, want_pcm, pcm)) {
			free_memtype(paddr, paddr + size);
			pr_err("x86/PAT: %s:%d map pfn expected mapping type %s for [mem %#010Lx-%#010Lx], got %s\n",
			       current->comm, current->pid, cattr_name(want_pcm), (unsigned long long)paddr,
			       (unsigned long long)(paddr + size - 1), cattr_name(pcm));
			return -EINVAL;
		}
		*vma_prot = pgprot_set_cachemode(*vma_prot, pcm);
	}

	if (kernel_map_sync_memtype(paddr, size, pcm) < 0) {
		free_memtype(paddr, paddr + size);
		return -EINVAL;
	}
	return 0;
}

int io_reserve_memtype(resource_size_t start, resource_size_t end, enum page_cache_mode *type)
{
	resource_size_t size = end - start;
	enum page_cache_mode req_type = *type;
	enum page_cache_mode new_type;
	int ret;

	WARN_ON_ONCE(iomem_map_sanity_check(start, size));

	ret = reserve_memtype(start, end, req_type, &new_type);
	if (ret)
		return ret;

	if (!is_new_memtype_allowed(start, size, req_type, new_type) ||
	    kernel_map_sync_memtype(start, size, new_type) < 0) {
		free_memtype(start, end);
		return -EBUSY;
	}

	*type = new_type;
	return 0;
}

void io_free_memtype(resource_size_t start, resource_size_t end)
{
	if (pat_enabled())
		free_memtype(start, end);
}

int arch_io_reserve_memtype_wc(resource_size_t start, resource_size_t size)
{
	enum page_cache_mode type = _PAGE_CACHE_MODE_WC;

	return io_reserve_memtype(start, start + size, &type);
}

void arch_io_free_memtype_wc(resource_size_t start, resource_size_t size)
{
	io_free_memtype(start, start + size);
}

pgprot_t pgprot_writecombine(pgprot_t prot)
{
	return pgprot_set_cachemode(prot, _PAGE_CACHE_MODE_WC);
}

pgprot_t pgprot_writethrough(pgprot_t prot)
{
	return pgprot_set_cachemode(prot, _PAGE_CACHE_MODE_WT);
}

} /* extern "C" */
