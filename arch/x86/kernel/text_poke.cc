/* The writers of kernel text (see asm/text-patching.h). */
#include <asm/cpufeature.h>
#include <asm/fixmap.h>
#include <asm/pgtable.h>
#include <asm/processor.h>
#include <asm/ptrace.h>
#include <asm/text-patching.h>
#include <tarel/bug.h>
#include <tarel/extable.h>
#include <tarel/irqflags.h>
#include <tarel/mm.h>
#include <tarel/mutex.h>
#include <tarel/page-flags.h>
#include <tarel/smp.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>

extern "C" {
DEFINE_MUTEX(text_mutex);
}

extern "C" void *text_poke_early(void *addr, const void *opcode, size_t len)
{
	unsigned long flags;

	/* Module text that is not yet executable would take plain stores;
	 * with no module loader every caller here writes image text. */
	local_irq_save(flags);
	memcpy(addr, opcode, len);
	sync_core();
	local_irq_restore(flags);
	return addr;
}

extern "C" void *text_poke(void *addr, const void *opcode, size_t len)
{
	unsigned long flags;
	struct page *pages[2];

	/* The fixed-map slots need the page tables of the running kernel. */
	BUG_ON(!after_bootmem);

	if (core_kernel_text((unsigned long)addr)) {
		pages[0] = virt_to_page(addr);
		WARN_ON(!PageReserved(pages[0]));
		pages[1] = virt_to_page((u8 *)addr + PAGE_SIZE);
	} else {
		pages[0] = vmalloc_to_page(addr);
		pages[1] = vmalloc_to_page((u8 *)addr + PAGE_SIZE);
	}
	BUG_ON(!pages[0]);

	local_irq_save(flags);
	set_fixmap(FIX_TEXT_POKE0, page_to_pfn(pages[0]) << PAGE_SHIFT);
	if (pages[1])
		set_fixmap(FIX_TEXT_POKE1, page_to_pfn(pages[1]) << PAGE_SHIFT);
	/* POKE1 is the page above POKE0, so a write may run over into it. */
	u8 *alias = (u8 *)fix_to_virt(FIX_TEXT_POKE0);
	memcpy(alias + ((unsigned long)addr & ~PAGE_MASK), opcode, len);
	clear_fixmap(FIX_TEXT_POKE0);
	if (pages[1])
		clear_fixmap(FIX_TEXT_POKE1);
	__flush_tlb_one_kernel(fix_to_virt(FIX_TEXT_POKE0));
	__flush_tlb_one_kernel(fix_to_virt(FIX_TEXT_POKE1));
	sync_core();
	/* The text mapping must show exactly what was written. */
	for (size_t i = 0; i < len; i++)
		BUG_ON(((const u8 *)addr)[i] != ((const u8 *)opcode)[i]);
	local_irq_restore(flags);
	return addr;
}

/* The breakpoint patch in progress.  Writers publish handler and address
 * before the flag, and the flag before the breakpoint byte. */
static bool bp_patching_in_progress;
static void *bp_int3_handler, *bp_int3_addr;

extern "C" int poke_int3_handler(struct pt_regs *regs)
{
	/* Pairs with the barriers in text_poke_bp: a processor that sees the
	 * flag sees the address and the handler it goes with. */
	if (likely(!READ_ONCE(bp_patching_in_progress)))
		return 0;
	smp_rmb();
	if (user_mode(regs) || regs->ip != (unsigned long)READ_ONCE(bp_int3_addr))
		return 0;
	regs->ip = (unsigned long)READ_ONCE(bp_int3_handler);
	return 1;
}

static void do_sync_core(void *info)
{
	sync_core();
}

static void sync_all_cpus(void)
{
	on_each_cpu(do_sync_core, nullptr, 1);
}

extern "C" void *text_poke_bp(void *addr, const void *opcode, size_t len, void *handler)
{
	static const u8 int3 = 0xcc;

	WRITE_ONCE(bp_int3_handler, handler);
	WRITE_ONCE(bp_int3_addr, (u8 *)addr + sizeof(int3));
	smp_wmb();
	WRITE_ONCE(bp_patching_in_progress, true);
	smp_wmb();

	text_poke(addr, &int3, sizeof(int3));
	sync_all_cpus();

	if (len > 1) {
		/* Nobody runs these bytes now: the breakpoint stops them. */
		text_poke((u8 *)addr + sizeof(int3), (const u8 *)opcode + sizeof(int3),
			  len - sizeof(int3));
		sync_all_cpus();
	}

	text_poke(addr, opcode, sizeof(int3));
	sync_all_cpus();

	/* Every processor is past the breakpoint before the flag goes. */
	smp_wmb();
	WRITE_ONCE(bp_patching_in_progress, false);
	return addr;
}
