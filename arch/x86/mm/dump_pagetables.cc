/* Page-table dump and the W+X check.
 *
 * A walk visits every entry of a top-level table and folds consecutive
 * entries of the same level and protection into runs, printed one per line
 * under headings for the well-known regions of the kernel address space.
 * The same walk, silent, counts pages that are both writable and
 * executable: after the kernel image is write-protected there must be
 * none.
 *
 * The walk takes no lock and never reschedules: the kernel's own tables
 * only grow below present top-level entries, and a dump of a table that
 * changes under it is merely out of date. */

#include "dump_pagetables.h"

#include <asm/cpufeature.h>
#include <asm/page.h>
#include <asm/mmu_context.h>
#include <asm/pgtable.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/seq_file.h>
#include <tarel/sprintf.h>
#include <tarel/stdarg.h>

/* Fixed region starts of the four-level layout. */
static constexpr unsigned long ESPFIX_AREA_BASE = 0xffffff0000000000UL;
static constexpr unsigned long EFI_RUNTIME_BASE = 0xffffffef00000000UL;
static constexpr unsigned long FIXMAP_AREA_BASE = 0xffffffffff577000UL;

/* Top-level slots 256-271 are a hole kept for a hypervisor below the
 * direct mapping; whatever they hold is not the kernel's. */
static constexpr unsigned long GUARD_HOLE_START = 0xffff800000000000UL;
static constexpr unsigned long GUARD_HOLE_END = 0xffff880000000000UL;

/* The starts of the direct mapping, vmalloc area and memory map are the
 * unrandomised defaults until pt_dump_init reads the real ones. */
struct addr_marker address_markers[] = {
	{ 0, "User Space", 0 },
	{ 0x8000000000000000UL, "Kernel Space", 0 },
	{ LDT_BASE_ADDR, "LDT remap", 0 },
	{ __PAGE_OFFSET_BASE_L4, "Low Kernel Mapping", 0 },
	{ __VMALLOC_BASE_L4, "vmalloc() Area", 0 },
	{ __VMEMMAP_BASE_L4, "Vmemmap", 0 },
	{ CPU_ENTRY_AREA_BASE, "CPU entry Area", 0 },
	{ ESPFIX_AREA_BASE, "ESPfix Area", 16 },
	{ EFI_RUNTIME_BASE, "EFI Runtime Services", 0 },
	{ __START_KERNEL_map, "High Kernel Mapping", 0 },
	{ MODULES_VADDR, "Modules", 0 },
	{ MODULES_END, "End Modules", 0 },
	{ FIXMAP_AREA_BASE, "Fixmap Area", 0 },
	{ ~0UL, nullptr, 0 },
};
static_assert(ARRAY_SIZE(address_markers) == END_OF_SPACE_NR + 1, "one heading per region, then the end");

/* Level names, indexed by the level fed to note_page. */
static const char *const level_name[] = { "cr3", "pgd", "p4d", "pud", "pmd", "pte" };

/* Addresses are formed by index and sign-extended from bit 47. */
static inline unsigned long normalize_addr(unsigned long u)
{
	return (unsigned long)((long)(u << 16) >> 16);
}

/* User and writable hold only when every level grants them; no-execute
 * holds when any level sets it. */
static inline pgprotval_t effective_prot(pgprotval_t prot1, pgprotval_t prot2)
{
	return (prot1 & prot2 & (_PAGE_USER | _PAGE_RW)) | ((prot1 | prot2) & _PAGE_NX);
}

/* Flag bits of an entry: everything but its frame, whose width depends on
 * whether the entry is a large leaf. */
static inline pgprotval_t top_entry_flags(pgd_t pgd) { return pgd_val(pgd) & PTE_FLAGS_MASK; }
static inline pgprotval_t pud_entry_flags(pud_t pud) { return pud_val(pud) & ~pud_pfn_mask(pud); }
static inline pgprotval_t pmd_entry_flags(pmd_t pmd) { return pmd_val(pmd) & ~pmd_pfn_mask(pmd); }

static void pt_dump_seq_puts(struct seq_file *m, const char *s)
{
	seq_puts(m, s);
}

/* One line of output: to the kernel log, or to the sequential file when
 * there is one, or nowhere.  A line is formatted whole and printed once,
 * so that messages of other processors cannot land inside it. */
static __printf(3, 4) void pt_dump_printf(struct seq_file *m, bool to_dmesg, const char *fmt, ...)
{
	char line[128];
	va_list args;

	va_start(args, fmt);
	vsnprintf(line, sizeof(line), fmt, args);
	va_end(args);

	if (to_dmesg)
		pr_info("%s", line);
	else if (m)
		pt_dump_seq_puts(m, line);
}

/* Appends to a line buffer; a full buffer truncates. */
struct line_buf {
	char text[128];
	size_t len;
};

static __printf(2, 3) void line_add(struct line_buf *lb, const char *fmt, ...)
{
	va_list args;

	if (lb->len >= sizeof(lb->text))
		return;
	va_start(args, fmt);
	int n = vsnprintf(lb->text + lb->len, sizeof(lb->text) - lb->len, fmt, args);
	va_end(args);
	if (n > 0)
		lb->len = min(lb->len + (size_t)n, sizeof(lb->text));
}

/* The flags column: 30 characters, blank for a run that is not present. */
static void add_prot(struct line_buf *lb, pgprotval_t pr, int level)
{
	if (!(pr & _PAGE_PRESENT)) {
		line_add(lb, "%30s", "");
		return;
	}
	line_add(lb, "%s", (pr & _PAGE_USER) ? "USR " : "    ");
	line_add(lb, "%s", (pr & _PAGE_RW) ? "RW " : "ro ");
	line_add(lb, "%s", (pr & _PAGE_PWT) ? "PWT " : "    ");
	line_add(lb, "%s", (pr & _PAGE_PCD) ? "PCD " : "    ");
	/* Bit 7 is the page-size bit above the last level and the PAT bit
	 * in it; large leaves keep their PAT bit in bit 12. */
	line_add(lb, "%s", (level <= 4 && (pr & _PAGE_PSE)) ? "PSE " : "    ");
	bool pat = (level == 5 && (pr & _PAGE_PAT)) || ((level == 3 || level == 4) && (pr & _PAGE_PAT_LARGE));
	line_add(lb, "%s", pat ? "PAT " : "    ");
	line_add(lb, "%s", (pr & _PAGE_GLOBAL) ? "GLB " : "    ");
	line_add(lb, "%s", (pr & _PAGE_NX) ? "NX " : "x  ");
}

static void print_run(struct seq_file *m, struct pg_state *st)
{
	static const char units[] = "BKMGTPE";
	struct line_buf lb = {};
	unsigned long delta = st->current_address - st->start_address;
	const char *unit = units;

	line_add(&lb, "0x%0*lx-0x%0*lx   ", 16, st->start_address, 16, st->current_address);
	while (!(delta & 1023) && unit[1]) {
		delta >>= 10;
		unit++;
	}
	line_add(&lb, "%9lu%c ", delta, *unit);
	add_prot(&lb, st->current_prot, st->level);
	line_add(&lb, "%s\n", level_name[st->level]);
	pt_dump_printf(m, st->to_dmesg, "%s", lb.text);
}

/* Feeds one entry (or the end of the walk, at level 0) to the run
 * builder at st->current_address.  A run ends when the level or either
 * protection changes, or at the start of the next region. */
extern "C" void note_page(struct seq_file *m, struct pg_state *st, pgprot_t new_prot, pgprotval_t new_eff,
			  int level)
{
	pgprotval_t prot = pgprot_val(new_prot);

	if (!st->level) {
		st->current_prot = prot;
		st->effective_prot = new_eff;
		st->level = level;
		st->start_address = st->current_address;
		st->marker = address_markers;
		st->lines = 0;
		pt_dump_printf(m, st->to_dmesg, "---[ %s ]---\n", st->marker->name);
		return;
	}

	bool new_region = st->current_address >= st->marker[1].start_address;
	if (prot == st->current_prot && new_eff == st->effective_prot && level == st->level && !new_region)
		return;

	/* A run that is not present maps nothing, whatever bits it keeps. */
	pgprotval_t eff = st->effective_prot;
	if (st->check_wx && (st->current_prot & _PAGE_PRESENT) && (eff & _PAGE_RW) && !(eff & _PAGE_NX)) {
		WARN_ONCE(1, "x86/mm: Found insecure W+X mapping at address %pS\n", (void *)st->start_address);
		st->wx_pages += (st->current_address - st->start_address) / PAGE_SIZE;
	}

	if (!st->marker->max_lines || st->lines < st->marker->max_lines)
		print_run(m, st);
	st->lines++;

	/* One entry may cross several region starts when the regions
	 * between them hold nothing of their own: each gets its heading.
	 * The last marker lies at the very top, which no entry reaches. */
	while (st->current_address >= st->marker[1].start_address) {
		if (st->marker->max_lines && st->lines > st->marker->max_lines) {
			unsigned long nskip = st->lines - st->marker->max_lines;

			pt_dump_printf(m, st->to_dmesg, "... %lu entr%s skipped ... \n", nskip,
				       nskip == 1 ? "y" : "ies");
		}
		st->marker++;
		st->lines = 0;
		pt_dump_printf(m, st->to_dmesg, "---[ %s ]---\n", st->marker->name);
	}

	st->start_address = st->current_address;
	st->current_prot = prot;
	st->effective_prot = new_eff;
	st->level = level;
}

static void walk_pte_level(struct seq_file *m, struct pg_state *st, pmd_t pmd, pgprotval_t eff_in,
			   unsigned long base)
{
	pte_t *pte = (pte_t *)pmd_page_vaddr(pmd);

	for (unsigned int i = 0; i < PTRS_PER_PTE; i++, pte++) {
		pgprotval_t prot = pte_flags(*pte);

		st->current_address = normalize_addr(base + i * PAGE_SIZE);
		note_page(m, st, __pgprot(prot), effective_prot(eff_in, prot), 5);
	}
}

static void walk_pmd_level(struct seq_file *m, struct pg_state *st, pud_t pud, pgprotval_t eff_in,
			   unsigned long base)
{
	pmd_t *pmd = (pmd_t *)pud_page_vaddr(pud);

	for (unsigned int i = 0; i < PTRS_PER_PMD; i++, pmd++) {
		st->current_address = normalize_addr(base + i * PMD_SIZE);
		if (pmd_none(*pmd)) {
			note_page(m, st, __pgprot(0), 0, 4);
			continue;
		}
		pgprotval_t prot = pmd_entry_flags(*pmd);
		pgprotval_t eff = effective_prot(eff_in, prot);

		if (pmd_large(*pmd) || !pmd_present(*pmd))
			note_page(m, st, __pgprot(prot), eff, 4);
		else
			walk_pte_level(m, st, *pmd, eff, base + i * PMD_SIZE);
	}
}

static void walk_pud_level(struct seq_file *m, struct pg_state *st, pgd_t pgd, pgprotval_t eff_in,
			   unsigned long base)
{
	pud_t *pud = (pud_t *)p4d_page_vaddr(__p4d(pgd_val(pgd)));

	for (unsigned int i = 0; i < PTRS_PER_PUD; i++, pud++) {
		st->current_address = normalize_addr(base + i * PUD_SIZE);
		if (pud_none(*pud)) {
			note_page(m, st, __pgprot(0), 0, 3);
			continue;
		}
		pgprotval_t prot = pud_entry_flags(*pud);
		pgprotval_t eff = effective_prot(eff_in, prot);

		if (pud_large(*pud) || !pud_present(*pud))
			note_page(m, st, __pgprot(prot), eff, 3);
		else
			walk_pmd_level(m, st, *pud, eff, base + i * PUD_SIZE);
	}
}

static bool is_hypervisor_range(unsigned int idx)
{
	return idx >= pgd_index(GUARD_HOLE_START) && idx < pgd_index(GUARD_HOLE_END);
}

extern "C" unsigned long ptdump_walk_pgd_level_core(struct seq_file *m, pgd_t *pgd, bool check_wx, bool to_dmesg)
{
	pgd_t *start = pgd ? pgd : init_top_pgt;
	struct pg_state st = {};

	st.to_dmesg = to_dmesg;
	st.check_wx = check_wx;

	for (unsigned int i = 0; i < PTRS_PER_PGD; i++, start++) {
		unsigned long base = (unsigned long)i * PGDIR_SIZE;

		st.current_address = normalize_addr(base);
		if (pgd_none(*start) || is_hypervisor_range(i)) {
			note_page(m, &st, __pgprot(0), 0, 1);
			continue;
		}
		pgprotval_t prot = top_entry_flags(*start);
		/* The top level starts the combination: only its own user,
		 * writable and no-execute bits count. */
		pgprotval_t eff = effective_prot(_PAGE_USER | _PAGE_RW, prot);

		if (!(pgd_val(*start) & _PAGE_PRESENT))
			note_page(m, &st, __pgprot(prot), eff, 1);
		else
			walk_pud_level(m, &st, *start, eff, base);
	}

	/* Close the last run: the address one past the top wraps to 0. */
	st.current_address = normalize_addr((unsigned long)PTRS_PER_PGD * PGDIR_SIZE);
	note_page(m, &st, __pgprot(0), 0, 0);

	if (check_wx) {
		if (st.wx_pages)
			pr_warn("x86/mm: Checked W+X mappings: FAILED, %lu W+X pages found.\n", st.wx_pages);
		else
			pr_info("x86/mm: Checked W+X mappings: passed, no W+X pages found.\n");
	}
	return st.wx_pages;
}

extern "C" void ptdump_walk_pgd_level(struct seq_file *m, pgd_t *pgd)
{
	ptdump_walk_pgd_level_core(m, pgd, false, true);
}

/* The user view of an isolated table is its second 4-KiB half. */
static pgd_t *user_view(pgd_t *pgd)
{
	return (pgd_t *)((unsigned long)pgd + PAGE_SIZE);
}

extern "C" void ptdump_walk_pgd_level_debugfs(struct seq_file *m, pgd_t *pgd, bool user)
{
	if (user && boot_cpu_has(X86_FEATURE_PTI))
		pgd = user_view(pgd ? pgd : init_top_pgt);
	ptdump_walk_pgd_level_core(m, pgd, false, false);
}

extern "C" void ptdump_walk_pgd_level_checkwx(void)
{
	ptdump_walk_pgd_level_core(nullptr, nullptr, true, false);
}

extern "C" void ptdump_walk_user_pgd_level_checkwx(void)
{
	if (!boot_cpu_has(X86_FEATURE_NX) || !boot_cpu_has(X86_FEATURE_PTI))
		return;
	pr_info("x86/mm: Checking user space page tables\n");
	ptdump_walk_pgd_level_core(nullptr, user_view(init_top_pgt), true, false);
}

/* Layout randomisation has moved these regions by now. */
extern "C" int __init pt_dump_init(void)
{
	address_markers[LDT_NR].start_address = LDT_BASE_ADDR;
	address_markers[LOW_KERNEL_NR].start_address = PAGE_OFFSET;
	address_markers[VMALLOC_START_NR].start_address = VMALLOC_START;
	address_markers[VMEMMAP_START_NR].start_address = VMEMMAP_START;
	return 0;
}
__initcall(pt_dump_init);
