/*
 * TLB flushing and the address-space switch on the running processor.
 *
 * Kernel ranges: one fixed-map page is pointed at a second frame without
 * a flush; each flush form must make the new frame visible, here and on
 * every other online processor, each of which read the page through the
 * old frame just before.  The TLB may or may not still hold the old
 * translation at that point (the checks are one-sided: a flush that does
 * nothing fails whenever the old entry was still cached, and the note
 * counts how often it was).
 *
 * Address spaces: a second space whose top-level table is a copy of the
 * kernel half, switched to and from the kernel's own; the per-processor
 * state, CR3 and the tlb_flush trace events tell which slot was chosen
 * and whether the switch or a flush request flushed.
 */

#include <asm/cpufeature.h>
#include <asm/fixmap.h>
#include <asm/hardirq.h>
#include <asm/mmu_context.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/processor-flags.h>
#include <asm/special_insns.h>
#include <asm/tlbflush.h>
#include <tarel/atomic.h>
#include <tarel/cpumask.h>
#include <tarel/preempt.h>
#include <tarel/gfp.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/mm.h>
#include <tarel/smp.h>
#include <tarel/string.h>
#include <trace/events/tlb.h>

#define CR3_PCID_BITS 0xfffUL
#define CR3_TABLE_BITS 0x7ffffffffffff000UL

/* ---- Kernel ranges ---------------------------------------------------- */

static const u64 marker[2] = { 0x7e57f1a5a0a0a0a0ULL, 0x7e57f1a5b1b1b1b1ULL };

static pte_t *kernel_pte(unsigned long vaddr)
{
	pgd_t *pgd = pgd_offset_k(vaddr);

	if (pgd_none(*pgd))
		return nullptr;
	pud_t *pud = pud_offset(p4d_offset(pgd, vaddr), vaddr);
	if (pud_none(*pud) || pud_large(*pud))
		return nullptr;
	pmd_t *pmd = pmd_offset(pud, vaddr);
	if (pmd_none(*pmd) || pmd_large(*pmd))
		return nullptr;
	return pte_offset_kernel(pmd, vaddr);
}

static u64 read_probe(unsigned long vaddr)
{
	return *(volatile u64 *)vaddr;
}

struct kernel_flush_case {
	const char *name;
	/* Flushes so that the page at v must show its new frame. */
	void (*flush)(unsigned long v);
};

static const struct kernel_flush_case kernel_flush_cases[] = {
	{ "the page alone",
	  [](unsigned long v) { flush_tlb_kernel_range(v, v + PAGE_SIZE); } },
	{ "33 pages ending with the page, one by one",
	  [](unsigned long v) { flush_tlb_kernel_range(v - 32 * PAGE_SIZE, v + PAGE_SIZE); } },
	{ "34 pages just below the page, a full flush",
	  [](unsigned long v) { flush_tlb_kernel_range(v - 34 * PAGE_SIZE, v); } },
	{ "a range ending in TLB_FLUSH_ALL",
	  [](unsigned long v) { flush_tlb_kernel_range(v, TLB_FLUSH_ALL); } },
	{ "one page beside it with the ceiling at 0, a full flush",
	  [](unsigned long v) {
		  unsigned long saved = tlb_single_page_flush_ceiling;

		  tlb_single_page_flush_ceiling = 0;
		  flush_tlb_kernel_range(v + PAGE_SIZE, v + 2 * PAGE_SIZE);
		  tlb_single_page_flush_ceiling = saved;
	  } },
	{ "flush_tlb_all",
	  [](unsigned long) { flush_tlb_all(); } },
};

/* The other processors' side: each loads the translation of the page,
 * or reports that it does not show the frame it should. */
struct remote_probe {
	unsigned long v;
	u64 want;
	atomic_t wrong;
};

static void remote_load(void *data)
{
	struct remote_probe *p = (struct remote_probe *)data;

	__flush_tlb_all();
	if (read_probe(p->v) != p->want)
		atomic_inc(&p->wrong);
}

static void remote_check(void *data)
{
	struct remote_probe *p = (struct remote_probe *)data;

	if (read_probe(p->v) != p->want)
		atomic_inc(&p->wrong);
}

static void kernel_range_flush_shows_new_mapping(struct ktest_case *tc)
{
	struct remote_probe remote = {};
	unsigned long frame[2];
	unsigned long v = fix_to_virt(FIX_TEXT_POKE0);
	int stale = 0;

	frame[0] = __get_free_page(GFP_KERNEL);
	frame[1] = __get_free_page(GFP_KERNEL);
	if (!frame[0] || !frame[1]) {
		free_page(frame[0]);
		free_page(frame[1]);
		KTEST_ASSERT(tc, !"two pages for the fixture");
	}
	for (int i = 0; i < 2; i++)
		*(u64 *)frame[i] = marker[i];

	set_fixmap(FIX_TEXT_POKE0, __pa(frame[0]));
	pte_t *pte = kernel_pte(v);
	KTEST_EXPECT(tc, pte != nullptr);

	for (const struct kernel_flush_case &c : kernel_flush_cases) {
		if (!pte)
			break;
		/* Start from the first frame, known to every TLB level here
		 * and on the other processors. */
		set_pte(pte, pfn_pte(__pa(frame[0]) >> PAGE_SHIFT, PAGE_KERNEL));
		__flush_tlb_all();
		KTEST_EXPECT(tc, read_probe(v) == marker[0]);
		remote.v = v;
		remote.want = marker[0];
		atomic_set(&remote.wrong, 0);
		preempt_disable();
		smp_call_function(remote_load, &remote, 1);
		preempt_enable();
		KTEST_EXPECT_EQ(tc, atomic_read(&remote.wrong), 0);

		/* Repoint the page behind the TLB's back. */
		set_pte(pte, pfn_pte(__pa(frame[1]) >> PAGE_SHIFT, PAGE_KERNEL));
		if (read_probe(v) == marker[0])
			stale++;

		c.flush(v);
		if (read_probe(v) != marker[1])
			ktest_note(tc, "after \"%s\" the page still shows its old frame", c.name);
		KTEST_EXPECT(tc, read_probe(v) == marker[1]);
		/* The shoot-down reached the others. */
		remote.want = marker[1];
		preempt_disable();
		smp_call_function(remote_check, &remote, 1);
		preempt_enable();
		if (atomic_read(&remote.wrong))
			ktest_note(tc, "after \"%s\" %d other processors still show the old frame",
				   c.name, atomic_read(&remote.wrong));
		KTEST_EXPECT_EQ(tc, atomic_read(&remote.wrong), 0);
	}
	ktest_note(tc, "old translation still cached before %d of %d flushes", stale,
		   (int)ARRAY_SIZE(kernel_flush_cases));

	clear_fixmap(FIX_TEXT_POKE0);
	free_page(frame[0]);
	free_page(frame[1]);
}

/* ---- Address spaces ---------------------------------------------------- */

struct tlb_event {
	int reason;
	unsigned long pages;
};

#define MAX_EVENTS 32
static struct {
	int n;
	struct tlb_event ev[MAX_EVENTS];
} rec;

static void record_tlb_flush(void *data, int reason, unsigned long pages)
{
	(void)data;
	if (rec.n < MAX_EVENTS)
		rec.ev[rec.n] = { reason, pages };
	rec.n++;
}

static bool start_recording(struct ktest_case *tc)
{
	rec.n = 0;
	int err = register_trace_tlb_flush(record_tlb_flush, nullptr);
	if (err)
		ktest_note(tc, "probe registration: %d", err);
	return err == 0;
}

static void stop_recording(void)
{
	unregister_trace_tlb_flush(record_tlb_flush, nullptr);
}

static const struct tlb_event *last_event(void)
{
	if (rec.n == 0 || rec.n > MAX_EVENTS)
		return nullptr;
	return &rec.ev[rec.n - 1];
}

static bool last_event_is(int reason, unsigned long pages)
{
	const struct tlb_event *e = last_event();

	return e && e->reason == reason && e->pages == pages;
}

/* A top-level table holding only the kernel half. */
static pgd_t *kernel_half_pgd(void)
{
	auto *pgd = (pgd_t *)__get_free_page(GFP_KERNEL | __GFP_ZERO);

	if (pgd)
		memcpy(pgd + PTRS_PER_PGD / 2, init_top_pgt + PTRS_PER_PGD / 2,
		       PTRS_PER_PGD / 2 * sizeof(pgd_t));
	return pgd;
}

static void spare_mm_init(struct mm_struct *mm, pgd_t *pgd)
{
	memset((void *)mm, 0, sizeof(*mm));
	mm->pgd = pgd;
	(void)init_new_context(nullptr, mm);
}

static void switch_to(struct mm_struct *next)
{
	switch_mm(nullptr, next, nullptr);
}

static struct mm_struct *loaded_mm(void)
{
	return this_cpu_read(cpu_tlbstate.loaded_mm);
}

static u16 loaded_asid(void)
{
	return this_cpu_read(cpu_tlbstate.loaded_mm_asid);
}

static u64 slot_ctx(u16 asid)
{
	return this_cpu_read(cpu_tlbstate.ctxs[asid].ctx_id);
}

static u64 slot_gen(u16 asid)
{
	return this_cpu_read(cpu_tlbstate.ctxs[asid].tlb_gen);
}

static u64 mm_gen(struct mm_struct *mm)
{
	return (u64)atomic64_read(&mm->context.tlb_gen);
}

/* CR3 and the processor state agree that mm is loaded in its slot. */
static void expect_loaded(struct ktest_case *tc, struct mm_struct *mm)
{
	unsigned long cr3 = __read_cr3();
	u16 asid = loaded_asid();

	KTEST_EXPECT(tc, loaded_mm() == mm);
	KTEST_EXPECT(tc, (cr3 & CR3_TABLE_BITS) == __pa(mm->pgd));
	KTEST_EXPECT(tc, asid < TLB_NR_DYN_ASIDS);
	KTEST_EXPECT(tc, slot_ctx(asid) == mm->context.ctx_id);
	if (boot_cpu_has(X86_FEATURE_PCID))
		KTEST_EXPECT(tc, (cr3 & CR3_PCID_BITS) == asid + 1UL);
	else
		KTEST_EXPECT(tc, asid == 0 && (cr3 & CR3_PCID_BITS) == 0);
	if (mm != &init_mm)
		KTEST_EXPECT(tc, cpumask_test_cpu(smp_processor_id(), mm_cpumask(mm)));
}

static void startup_state(struct ktest_case *tc)
{
	expect_loaded(tc, &init_mm);
	KTEST_EXPECT(tc, init_mm.context.ctx_id == 1);
	KTEST_EXPECT(tc, !this_cpu_read(cpu_tlbstate.is_lazy));
	KTEST_EXPECT(tc, tlb_single_page_flush_ceiling == 33);
	if (boot_cpu_has(X86_FEATURE_PCID))
		KTEST_EXPECT(tc, cr4_read_shadow() & X86_CR4_PCIDE);
	ktest_note(tc, "PCID %s", boot_cpu_has(X86_FEATURE_PCID) ? "on" : "off");
}

/* Two spaces back and forth: with PCID each keeps its slot and only the
 * first entry, or an entry after a flush request, flushes. */
static void switch_keeps_slots_until_generation_moves(struct ktest_case *tc)
{
	bool pcid = boot_cpu_has(X86_FEATURE_PCID);
	unsigned int cpu = smp_processor_id();
	struct mm_struct mm2;
	pgd_t *pgd = kernel_half_pgd();

	KTEST_ASSERT(tc, pgd != nullptr);
	spare_mm_init(&mm2, pgd);
	KTEST_EXPECT(tc, mm2.context.ctx_id > init_mm.context.ctx_id);
	if (!start_recording(tc)) {
		free_page((unsigned long)pgd);
		KTEST_ASSERT(tc, !"recording tlb_flush");
	}

	KTEST_ASSERT(tc, loaded_mm() == &init_mm);
	/* No switch away and back while spaces are juggled here. */
	preempt_disable();

	/* First entry into a new space: a fresh slot, flushed. */
	switch_to(&mm2);
	expect_loaded(tc, &mm2);
	u16 mm2_asid = loaded_asid();
	KTEST_EXPECT(tc, slot_gen(mm2_asid) == mm_gen(&mm2));
	KTEST_EXPECT(tc, last_event_is(TLB_FLUSH_ON_TASK_SWITCH, TLB_FLUSH_ALL));

	/* Back: the kernel's own space leaves no processor in a mask. */
	switch_to(&init_mm);
	expect_loaded(tc, &init_mm);
	u16 init_asid = loaded_asid();
	KTEST_EXPECT(tc, !cpumask_test_cpu(cpu, mm_cpumask(&mm2)));
	if (pcid)
		KTEST_EXPECT(tc, init_asid != mm2_asid);

	/* Both spaces now sit in their slots: no flush either way. */
	for (int round = 0; round < 2; round++) {
		switch_to(&mm2);
		expect_loaded(tc, &mm2);
		KTEST_EXPECT(tc, loaded_asid() == mm2_asid);
		KTEST_EXPECT(tc, last_event_is(TLB_FLUSH_ON_TASK_SWITCH,
					       pcid ? 0UL : TLB_FLUSH_ALL));
		switch_to(&init_mm);
		expect_loaded(tc, &init_mm);
		KTEST_EXPECT(tc, loaded_asid() == init_asid);
		KTEST_EXPECT(tc, last_event_is(TLB_FLUSH_ON_TASK_SWITCH,
					       pcid ? 0UL : TLB_FLUSH_ALL));
	}

	/* A flush request while the space runs nowhere only raises its
	 * generation; the next entry catches up with a flush. */
	int before = rec.n;
	u64 gen = mm_gen(&mm2);
	flush_tlb_mm_range(&mm2, 0x400000UL, 0x401000UL, 0);
	KTEST_EXPECT(tc, mm_gen(&mm2) == gen + 1);
	KTEST_EXPECT(tc, rec.n == before);
	switch_to(&mm2);
	expect_loaded(tc, &mm2);
	KTEST_EXPECT(tc, loaded_asid() == mm2_asid || !pcid);
	KTEST_EXPECT(tc, last_event_is(TLB_FLUSH_ON_TASK_SWITCH, TLB_FLUSH_ALL));
	KTEST_EXPECT(tc, slot_gen(loaded_asid()) == gen + 1);

	/* Switching to the loaded space changes nothing. */
	before = rec.n;
	unsigned long cr3 = __read_cr3();
	switch_to(&mm2);
	KTEST_EXPECT(tc, rec.n == before);
	KTEST_EXPECT(tc, __read_cr3() == cr3);

	switch_to(&init_mm);
	preempt_enable();
	stop_recording();
	free_page((unsigned long)pgd);
}

/* Seven spaces in turn on six slots: every switch takes the next slot of
 * the rotation and flushes. */
static void seven_spaces_rotate_through_six_slots(struct ktest_case *tc)
{
	bool pcid = boot_cpu_has(X86_FEATURE_PCID);
	static struct mm_struct spaces[TLB_NR_DYN_ASIDS];
	pgd_t *pgd = kernel_half_pgd();

	KTEST_ASSERT(tc, pgd != nullptr);
	/* Six identities may share one table: slots follow identities. */
	for (struct mm_struct &mm : spaces)
		spare_mm_init(&mm, pgd);
	if (!start_recording(tc)) {
		free_page((unsigned long)pgd);
		KTEST_ASSERT(tc, !"recording tlb_flush");
	}
	KTEST_ASSERT(tc, loaded_mm() == &init_mm);
	/* No switch away and back while spaces are juggled here. */
	preempt_disable();

	/* The rotation goes on from where earlier switches left it. */
	int want = this_cpu_read(cpu_tlbstate.next_asid);
	if (want >= TLB_NR_DYN_ASIDS)
		want = 0;
	for (int round = 0; round < 2; round++) {
		for (int i = 0; i <= TLB_NR_DYN_ASIDS; i++) {
			struct mm_struct *next = i < TLB_NR_DYN_ASIDS ? &spaces[i] : &init_mm;

			switch_to(next);
			expect_loaded(tc, next);
			KTEST_EXPECT(tc, last_event_is(TLB_FLUSH_ON_TASK_SWITCH, TLB_FLUSH_ALL));
			if (pcid)
				KTEST_EXPECT(tc, loaded_asid() == want);
			want = (loaded_asid() + 1) % TLB_NR_DYN_ASIDS;
		}
	}

	preempt_enable();
	stop_recording();
	free_page((unsigned long)pgd);
}

/* Range flushes of the loaded space: page by page up to the ceiling, the
 * whole space beyond it or for huge-page mappings, nothing when an earlier
 * flush already caught up, and a full flush when requests arrive out of
 * order. */
struct mm_flush_case {
	const char *name;
	unsigned long pages; /* TLB_FLUSH_ALL: a whole-space request */
	unsigned long vmflag;
	unsigned long ceiling;
	unsigned long want; /* pages in the trace event */
};

static const struct mm_flush_case mm_flush_cases[] = {
	{ "one page", 1, 0, 33, 1 },
	{ "33 pages at the ceiling", 33, 0, 33, 33 },
	{ "34 pages above the ceiling", 34, 0, 33, TLB_FLUSH_ALL },
	{ "one huge-page mapping page", 1, VM_HUGETLB, 33, TLB_FLUSH_ALL },
	{ "the whole space", TLB_FLUSH_ALL, 0, 33, TLB_FLUSH_ALL },
	{ "one page with the ceiling at 0", 1, 0, 0, TLB_FLUSH_ALL },
	{ "34 pages with the ceiling at 40", 34, 0, 40, 34 },
};

static void mm_range_flush_of_loaded_space(struct ktest_case *tc)
{
	const unsigned long base = 0x400000UL;
	unsigned long flags;
	struct mm_struct mm2;
	pgd_t *pgd = kernel_half_pgd();

	KTEST_ASSERT(tc, pgd != nullptr);
	spare_mm_init(&mm2, pgd);
	if (!start_recording(tc)) {
		free_page((unsigned long)pgd);
		KTEST_ASSERT(tc, !"recording tlb_flush");
	}
	/* No switch away and back while spaces are juggled here. */
	preempt_disable();
	switch_to(&mm2);
	u16 asid = loaded_asid();

	unsigned long saved = tlb_single_page_flush_ceiling;
	for (const struct mm_flush_case &c : mm_flush_cases) {
		u64 gen = mm_gen(&mm2);
		unsigned long end = c.pages == TLB_FLUSH_ALL ? TLB_FLUSH_ALL : base + c.pages * PAGE_SIZE;

		tlb_single_page_flush_ceiling = c.ceiling;
		flush_tlb_mm_range(&mm2, base, end, c.vmflag);
		tlb_single_page_flush_ceiling = saved;

		if (!last_event_is(TLB_LOCAL_MM_SHOOTDOWN, c.want))
			ktest_note(tc, "case \"%s\" traced the wrong flush", c.name);
		KTEST_EXPECT(tc, last_event_is(TLB_LOCAL_MM_SHOOTDOWN, c.want));
		KTEST_EXPECT(tc, mm_gen(&mm2) == gen + 1);
		KTEST_EXPECT(tc, slot_gen(asid) == gen + 1);
	}

	/* Two requests raced: the older one arrives when the processor is
	 * two generations behind, so a partial flush would miss the newer
	 * range.  The newer one then finds nothing left to do. */
	u64 gen = mm_gen(&mm2);
	atomic64_inc(&mm2.context.tlb_gen);
	atomic64_inc(&mm2.context.tlb_gen);
	struct flush_tlb_info older = { &mm2, base, base + PAGE_SIZE, gen + 1 };
	struct flush_tlb_info newer = { &mm2, base + PAGE_SIZE, base + 2 * PAGE_SIZE, gen + 2 };
	local_irq_save(flags);
	flush_tlb_func_common(&older, true, TLB_LOCAL_MM_SHOOTDOWN);
	KTEST_EXPECT(tc, last_event_is(TLB_LOCAL_MM_SHOOTDOWN, TLB_FLUSH_ALL));
	KTEST_EXPECT(tc, slot_gen(asid) == gen + 2);
	flush_tlb_func_common(&newer, true, TLB_LOCAL_MM_SHOOTDOWN);
	KTEST_EXPECT(tc, last_event_is(TLB_LOCAL_MM_SHOOTDOWN, 0));
	local_irq_restore(flags);

	/* A reclaim batch naming this processor flushes the whole space. */
	struct arch_tlbflush_unmap_batch batch;
	cpumask_clear(&batch.cpumask);
	cpumask_set_cpu(smp_processor_id(), &batch.cpumask);
	atomic64_inc(&mm2.context.tlb_gen);
	arch_tlbbatch_flush(&batch);
	KTEST_EXPECT(tc, last_event_is(TLB_LOCAL_SHOOTDOWN, TLB_FLUSH_ALL));
	KTEST_EXPECT(tc, cpumask_empty(&batch.cpumask));
	KTEST_EXPECT(tc, slot_gen(asid) == mm_gen(&mm2));

	switch_to(&init_mm);
	preempt_enable();
	stop_recording();
	free_page((unsigned long)pgd);
}

/* A lazy processor drops the borrowed space instead of flushing; requests
 * for a space not loaded here are ignored; the kernel's own space never
 * needs a flush. */
static void lazy_and_foreign_requests(struct ktest_case *tc)
{
	unsigned int cpu = smp_processor_id();
	unsigned long flags;
	struct mm_struct mm2;
	pgd_t *pgd = kernel_half_pgd();

	KTEST_ASSERT(tc, pgd != nullptr);
	spare_mm_init(&mm2, pgd);
	if (!start_recording(tc)) {
		free_page((unsigned long)pgd);
		KTEST_ASSERT(tc, !"recording tlb_flush");
	}

	/* The kernel's own space: lazy entry, leave_mm and flushes are no-ops
	 * apart from the generation. */
	KTEST_ASSERT(tc, loaded_mm() == &init_mm);
	/* No switch away and back while spaces are juggled here. */
	preempt_disable();
	enter_lazy_tlb(&init_mm, nullptr);
	KTEST_EXPECT(tc, !this_cpu_read(cpu_tlbstate.is_lazy));
	leave_mm(cpu);
	u64 gen = mm_gen(&init_mm);
	flush_tlb_mm_range(&init_mm, 0, TLB_FLUSH_ALL, 0);
	KTEST_EXPECT(tc, mm_gen(&init_mm) == gen + 1);
	KTEST_EXPECT(tc, rec.n == 0);
	expect_loaded(tc, &init_mm);

	/* A remote request for a space this processor does not run is
	 * counted and ignored. */
	unsigned int shootdowns = this_cpu_read(irq_stat.irq_tlb_count);
	atomic64_inc(&mm2.context.tlb_gen);
	struct flush_tlb_info foreign = { &mm2, 0, TLB_FLUSH_ALL, mm_gen(&mm2) };
	local_irq_save(flags);
	flush_tlb_func_remote(&foreign);
	local_irq_restore(flags);
	KTEST_EXPECT(tc, this_cpu_read(irq_stat.irq_tlb_count) == shootdowns + 1);
	KTEST_EXPECT(tc, rec.n == 0);

	/* The same request once the space runs here does flush. */
	switch_to(&mm2);
	atomic64_inc(&mm2.context.tlb_gen);
	foreign.new_tlb_gen = mm_gen(&mm2);
	local_irq_save(flags);
	flush_tlb_func_remote(&foreign);
	local_irq_restore(flags);
	KTEST_EXPECT(tc, last_event_is(TLB_REMOTE_SHOOTDOWN, TLB_FLUSH_ALL));

	/* Lazy: the flush request switches to the kernel's own space. */
	enter_lazy_tlb(&mm2, nullptr);
	KTEST_EXPECT(tc, this_cpu_read(cpu_tlbstate.is_lazy));
	int before = rec.n;
	flush_tlb_mm_range(&mm2, 0x400000UL, 0x401000UL, 0);
	KTEST_EXPECT(tc, !this_cpu_read(cpu_tlbstate.is_lazy));
	expect_loaded(tc, &init_mm);
	KTEST_EXPECT(tc, !cpumask_test_cpu(cpu, mm_cpumask(&mm2)));
	for (int i = before; i < rec.n && i < MAX_EVENTS; i++)
		KTEST_EXPECT(tc, rec.ev[i].reason == TLB_FLUSH_ON_TASK_SWITCH);

	/* leave_mm drops a lazily kept space too. */
	switch_to(&mm2);
	enter_lazy_tlb(&mm2, nullptr);
	leave_mm(cpu);
	expect_loaded(tc, &init_mm);
	KTEST_EXPECT(tc, !this_cpu_read(cpu_tlbstate.is_lazy));

	preempt_enable();
	stop_recording();
	free_page((unsigned long)pgd);
}

static struct ktest_case tlb_cases[] = {
	KTEST_CASE(startup_state),
	KTEST_CASE(kernel_range_flush_shows_new_mapping),
	KTEST_CASE(switch_keeps_slots_until_generation_moves),
	KTEST_CASE(seven_spaces_rotate_through_six_slots),
	KTEST_CASE(mm_range_flush_of_loaded_space),
	KTEST_CASE(lazy_and_foreign_requests),
};
KTEST_SUITE(tlb, tlb_cases);
