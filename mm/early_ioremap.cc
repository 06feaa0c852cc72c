/* Early ioremap: temporary mappings at start-up through the boot-time
 * fixed-map slots.  Slot i owns 64 consecutive slots counting down from
 * FIX_BTMAP_BEGIN - 64 * i; a mapping takes the lowest free slot.  Before
 * paging_init the entries are written straight into the early page table
 * (__early_set_fixmap), afterwards through the normal fixed-map setter. */

#include <asm/early_ioremap.h>
#include <asm/fixmap.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/mm.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>

static int early_ioremap_debug __initdata;

static int __init early_ioremap_debug_setup(char *str)
{
	early_ioremap_debug = 1;
	return 0;
}
early_param("early_ioremap_debug", early_ioremap_debug_setup);

static int after_paging_init __initdata;

/* No memory encryption: protections stay as asked. */
extern "C" pgprot_t __init early_memremap_pgprot_adjust(resource_size_t phys_addr, unsigned long size,
							pgprot_t prot)
{
	return prot;
}

extern "C" void __init early_ioremap_reset(void)
{
	early_ioremap_shutdown();
	after_paging_init = 1;
}

static void *prev_map[FIX_BTMAPS_SLOTS] __initdata;
static unsigned long prev_size[FIX_BTMAPS_SLOTS] __initdata;
static unsigned long slot_virt[FIX_BTMAPS_SLOTS] __initdata;

extern "C" void __init early_ioremap_setup(void)
{
	for (int i = 0; i < FIX_BTMAPS_SLOTS; i++)
		if (WARN_ON(prev_map[i]))
			break;

	for (int i = 0; i < FIX_BTMAPS_SLOTS; i++)
		slot_virt[i] = __fix_to_virt(FIX_BTMAP_BEGIN - NR_FIX_BTMAPS * i);
}

/* Reported once start-up is over: every mapping should be gone. */
static int __init check_early_ioremap_leak(void)
{
	int count = 0;

	for (int i = 0; i < FIX_BTMAPS_SLOTS; i++)
		if (prev_map[i])
			count++;

	if (WARN(count, KERN_WARNING "Debug warning: early ioremap leak of %d areas detected.\n"
				     "please boot with early_ioremap_debug and report the dmesg.\n",
		 count))
		return 1;
	return 0;
}
late_initcall(check_early_ioremap_leak);

static void early_set_slot(enum fixed_addresses idx, phys_addr_t phys, pgprot_t prot)
{
	if (after_paging_init)
		__set_fixmap(idx, phys, prot);
	else
		__early_set_fixmap(idx, phys, prot);
}

static void *__init __early_ioremap(resource_size_t phys_addr, unsigned long size, pgprot_t prot)
{
	unsigned long offset;
	resource_size_t last_addr;
	unsigned int nrpages;
	enum fixed_addresses idx;
	int slot = -1;

	WARN_ON(system_state != SYSTEM_BOOTING);

	for (int i = 0; i < FIX_BTMAPS_SLOTS; i++) {
		if (!prev_map[i]) {
			slot = i;
			break;
		}
	}

	if (WARN(slot < 0, "%s(%08llx, %08lx) not found slot\n", __func__, (u64)phys_addr, size))
		return nullptr;

	/* Nothing to map, or a range that wraps around. */
	last_addr = phys_addr + size - 1;
	if (WARN_ON(!size || last_addr < phys_addr))
		return nullptr;

	prev_size[slot] = size;
	offset = offset_in_page(phys_addr);
	phys_addr &= PAGE_MASK;
	size = PAGE_ALIGN(last_addr + 1) - phys_addr;

	nrpages = size >> PAGE_SHIFT;
	if (WARN_ON(nrpages > NR_FIX_BTMAPS))
		return nullptr;

	idx = (enum fixed_addresses)(FIX_BTMAP_BEGIN - NR_FIX_BTMAPS * slot);
	while (nrpages > 0) {
		early_set_slot(idx, phys_addr, prot);
		phys_addr += PAGE_SIZE;
		idx = (enum fixed_addresses)(idx - 1);
		--nrpages;
	}
	WARN(early_ioremap_debug, "%s(%08llx, %08lx) [%d] => %08lx + %08lx\n", __func__, (u64)phys_addr,
	     size, slot, offset, slot_virt[slot]);

	prev_map[slot] = (void *)(offset + slot_virt[slot]);
	return prev_map[slot];
}

extern "C" void __init early_iounmap(void *addr, unsigned long size)
{
	unsigned long virt_addr;
	unsigned long offset;
	unsigned int nrpages;
	enum fixed_addresses idx;
	int slot = -1;

	for (int i = 0; i < FIX_BTMAPS_SLOTS; i++) {
		if (prev_map[i] == addr) {
			slot = i;
			break;
		}
	}

	if (WARN(slot < 0, "early_iounmap(%p, %08lx) not found slot\n", addr, size))
		return;

	if (WARN(prev_size[slot] != size, "early_iounmap(%p, %08lx) [%d] size not consistent %08lx\n", addr,
		 size, slot, prev_size[slot]))
		return;

	WARN(early_ioremap_debug, "early_iounmap(%p, %08lx) [%d]\n", addr, size, slot);

	virt_addr = (unsigned long)addr;
	if (WARN_ON(virt_addr < fix_to_virt(FIX_BTMAP_BEGIN)))
		return;

	offset = offset_in_page(virt_addr);
	nrpages = PAGE_ALIGN(offset + size) >> PAGE_SHIFT;

	idx = (enum fixed_addresses)(FIX_BTMAP_BEGIN - NR_FIX_BTMAPS * slot);
	while (nrpages > 0) {
		early_set_slot(idx, 0, FIXMAP_PAGE_CLEAR);
		idx = (enum fixed_addresses)(idx - 1);
		--nrpages;
	}
	prev_map[slot] = nullptr;
}

/* Device memory: uncached. */
extern "C" void *__init early_ioremap(resource_size_t phys_addr, unsigned long size)
{
	return __early_ioremap(phys_addr, size, FIXMAP_PAGE_IO);
}

/* Memory: cached, the normal kernel protection. */
extern "C" void *__init early_memremap(resource_size_t phys_addr, unsigned long size)
{
	pgprot_t prot = early_memremap_pgprot_adjust(phys_addr, size, FIXMAP_PAGE_NORMAL);

	return __early_ioremap(phys_addr, size, prot);
}

extern "C" void *__init early_memremap_ro(resource_size_t phys_addr, unsigned long size)
{
	pgprot_t prot = early_memremap_pgprot_adjust(phys_addr, size, FIXMAP_PAGE_RO);

	return __early_ioremap(phys_addr, size, prot);
}

extern "C" void *__init early_memremap_prot(resource_size_t phys_addr, unsigned long size,
					    unsigned long prot_val)
{
	return __early_ioremap(phys_addr, size, __pgprot(prot_val));
}

#define MAX_MAP_CHUNK (NR_FIX_BTMAPS << PAGE_SHIFT)

extern "C" void __init copy_from_early_mem(void *dest, phys_addr_t src, unsigned long size)
{
	while (size) {
		unsigned long slop = offset_in_page(src);
		unsigned long clen = size;

		if (clen > MAX_MAP_CHUNK - slop)
			clen = MAX_MAP_CHUNK - slop;
		char *p = (char *)early_memremap(src & PAGE_MASK, clen + slop);
		memcpy(dest, p + slop, clen);
		early_memunmap(p, clen + slop);
		dest = (char *)dest + clen;
		src += clen;
		size -= clen;
	}
}

extern "C" void __init early_memunmap(void *addr, unsigned long size)
{
	early_iounmap(addr, size);
}
