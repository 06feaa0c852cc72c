/* Low memory for the real-mode trampoline. */
#include <asm/page.h>
#include <asm/realmode.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#include "realmode.h"

extern "C" {

struct real_mode_header *real_mode_header;

/* The blob and its relocation table, embedded by the build
 * (scripts/mkrealmode.py).  Weak: the host tests link no blob. */
extern unsigned char real_mode_blob[] __attribute__((__weak__));
extern unsigned char real_mode_blob_end[] __attribute__((__weak__));
extern u32 real_mode_relocs[] __attribute__((__weak__));

/* The CR4 value other processors start with (the trampoline header's),
 * kept current when the boot processor's features change. */
u32 *trampoline_cr4_features;

void set_real_mode_mem(phys_addr_t mem)
{
	real_mode_header = (struct real_mode_header *)__va(mem);
}

} /* extern "C" */

static size_t real_mode_size_needed(void)
{
	if (real_mode_header)
		return 0;
	return ALIGN((unsigned long)(real_mode_blob_end - real_mode_blob), PAGE_SIZE);
}

/* Finds and reserves the trampoline's pages below 1 MiB, where a processor
 * starting in real mode can execute.  Must run while start-up memory is
 * still handed out by memblock. */
extern "C" void __init reserve_real_mode(void)
{
	phys_addr_t mem;
	size_t size = real_mode_size_needed();

	if (!size)
		return;

	WARN_ON(slab_is_available());

	mem = memblock_find_in_range(0, 1 << 20, size, PAGE_SIZE);
	if (!mem) {
		pr_info("No sub-1M memory is available for the trampoline\n");
		return;
	}

	memblock_reserve(mem, size);
	set_real_mode_mem(mem);
}

/* The relocation table: segment slots get the blob's segment, linear
 * slots the blob's physical address added.  The table's counts and
 * offsets are the build's and are trusted. */
void apply_real_mode_relocs(unsigned char *base, u32 phys, const u32 *rel)
{
	u16 seg = (u16)(phys >> 4);
	u32 count = *rel++;

	while (count--) {
		u32 off = *rel++;
		u16 v;

		memcpy(&v, base + off, sizeof(v));
		v = seg;
		memcpy(base + off, &v, sizeof(v));
	}

	count = *rel++;
	while (count--) {
		u32 off = *rel++;
		u32 v;

		memcpy(&v, base + off, sizeof(v));
		v += phys;
		memcpy(base + off, &v, sizeof(v));
	}
}

#ifndef TAREL_HOSTED

#include <asm/msr.h>
#include <asm/pgtable.h>
#include <asm/set_memory.h>
#include <tarel/mm.h>
#include <asm/setup.h>
#include <tarel/panic.h>

extern "C" {
extern pgd_t trampoline_pgd_entry;
extern char secondary_startup_64[];
}

/*
 * Copies the blob below 1 MiB, relocates it to that address, fills the
 * trampoline header and page table, and protects the copy: all of it
 * not executable, the header, read-only data and text read-only, the
 * text executable.
 */
static void __init setup_real_mode(void)
{
	size_t size = real_mode_blob_end - real_mode_blob;
	size_t whole = PAGE_ALIGN(size);
	unsigned char *base = (unsigned char *)real_mode_header;
	phys_addr_t phys = __pa(base);
	struct trampoline_header *th;
	u64 *trampoline_pgd;
	u64 efer;

	memcpy(base, real_mode_blob, size);
	memset(base + size, 0, whole - size);
	apply_real_mode_relocs(base, (u32)phys, real_mode_relocs);

	th = (struct trampoline_header *)__va(real_mode_header->trampoline_header);
	rdmsrl(MSR_EFER, efer);
	/* Long mode becomes active when the processor enables paging. */
	th->efer = efer & ~(u64)EFER_LMA;
	th->start = (u64)secondary_startup_64;
	th->cr4 = (u32)mmu_cr4_features;
	trampoline_cr4_features = &th->cr4;
	th->flags = 0;

	/* Low memory identity-mapped, and the kernel's half as in
	 * init_top_pgt. */
	trampoline_pgd = (u64 *)__va(real_mode_header->trampoline_pgd);
	trampoline_pgd[0] = pgd_val(trampoline_pgd_entry);
	for (unsigned int i = pgd_index(__PAGE_OFFSET); i < PTRS_PER_PGD; i++)
		trampoline_pgd[i] = pgd_val(init_top_pgt[i]);
}

static void __init set_real_mode_permissions(void)
{
	unsigned long base = (unsigned long)real_mode_header;
	size_t size = PAGE_ALIGN(real_mode_blob_end - real_mode_blob);
	size_t ro_size = PAGE_ALIGN(real_mode_header->ro_end) - __pa(base);
	size_t text_size = PAGE_ALIGN(real_mode_header->ro_end) - real_mode_header->text_start;
	unsigned long text_start = (unsigned long)__va(real_mode_header->text_start);

	(void)set_memory_nx(base, (int)(size >> PAGE_SHIFT));
	(void)set_memory_ro(base, (int)(ro_size >> PAGE_SHIFT));
	(void)set_memory_x(text_start, (int)(text_size >> PAGE_SHIFT));
}

extern "C" int __init init_real_mode(void)
{
	if (!real_mode_header)
		panic("Real mode trampoline was not allocated");

	setup_real_mode();
	set_real_mode_permissions();
	return 0;
}
early_initcall(init_real_mode);

#endif /* !TAREL_HOSTED */
