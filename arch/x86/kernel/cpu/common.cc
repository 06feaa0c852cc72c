/* Per-processor state: descriptor tables, the task-state segment with its
 * stacks, the system-call registers, and the running task.
 *
 * Each processor's TSS, entry stack, exception stacks and interrupt stack
 * are its per-CPU data; until the CPU entry areas map them, they are used
 * through the per-CPU areas and the GDT is loaded from its writable copy
 * (the read-only view comes with the entry areas). */

#include <asm/cpumask.h>
#include <asm/desc.h>
#include <asm/fpu/internal.h>
#include <asm/mmu_context.h>
#include <asm/msr.h>
#include <asm/processor.h>
#include <asm/processor-flags.h>
#include <asm/segment.h>
#include <asm/sections.h>
#include <asm/special_insns.h>
#include <asm/tlbflush.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/init.h>
#include <tarel/percpu-defs.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/sched/mm.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>

/* The global descriptor table of each processor: flat 32- and 64-bit
 * kernel code and kernel data, and the user segments.  The task-state and
 * local-descriptor-table slots are filled when the processor is set up. */
#define GDT_ENTRY_INIT(flags, base, limit)                                       \
	{ (u16)(limit), (u16)(base), (u16)((base) >> 16) & 0xff, (flags) & 0xf,  \
	  ((flags) >> 4) & 1, ((flags) >> 5) & 3, ((flags) >> 7) & 1,          \
	  ((limit) >> 16) & 0xf, ((flags) >> 12) & 1, ((flags) >> 13) & 1,      \
	  ((flags) >> 14) & 1, ((flags) >> 15) & 1, (u16)((base) >> 24) & 0xff }

DEFINE_PER_CPU(struct gdt_page, gdt_page) = { {
	[0] = {},
	[GDT_ENTRY_KERNEL32_CS] = GDT_ENTRY_INIT(0xc09b, 0, 0xfffff),
	[GDT_ENTRY_KERNEL_CS] = GDT_ENTRY_INIT(0xa09b, 0, 0xfffff),
	[GDT_ENTRY_KERNEL_DS] = GDT_ENTRY_INIT(0xc093, 0, 0xfffff),
	[GDT_ENTRY_DEFAULT_USER32_CS] = GDT_ENTRY_INIT(0xc0fb, 0, 0xfffff),
	[GDT_ENTRY_DEFAULT_USER_DS] = GDT_ENTRY_INIT(0xc0f3, 0, 0xfffff),
	[GDT_ENTRY_DEFAULT_USER_CS] = GDT_ENTRY_INIT(0xa0fb, 0, 0xfffff),
} };

/* The task running on each processor and its preemption count.  The boot
 * processor runs the boot task from the first instruction. */
DEFINE_PER_CPU(struct task_struct *, current_task) = &init_task;
/* Preemption enabled, no reschedule pending (bit 31 set: asm/preempt.h). */
DEFINE_PER_CPU(int, __preempt_count) = PREEMPT_ENABLED;

/* The task-state segment.  The I/O bitmap starts all ones (no port
 * allowed); sp1 is the top of the running task's stack. */
DEFINE_PER_CPU(struct tss_struct, cpu_tss_rw) = {
	.x86_tss = {
		.sp1 = (unsigned long)&init_thread_union + THREAD_SIZE,
		.io_bitmap_base = (u16)IO_BITMAP_OFFSET,
	},
	.io_bitmap = {},
};

/* The offsets the entry code uses (arch/x86/entry/calling.h). */
static_assert(__builtin_offsetof(struct x86_hw_tss, sp0) == 4, "TSS sp0");
static_assert(__builtin_offsetof(struct x86_hw_tss, sp1) == 12, "TSS sp1");
static_assert(__builtin_offsetof(struct x86_hw_tss, ist) == 36, "TSS ist");

DEFINE_PER_CPU(struct orig_ist, orig_ist);
DEFINE_PER_CPU(unsigned long, debug_stack_addr);
DEFINE_PER_CPU(int, debug_stack_usage);
DEFINE_PER_CPU(u32, debug_idt_ctr);

/* The interrupt stack and its top (set by cpu_init: a per-CPU variable's
 * address is known only per processor); irq_count is -1 while this
 * processor is off the stack. */
DEFINE_PER_CPU(union irq_stack_union, irq_stack_union);
DEFINE_PER_CPU(char *, irq_stack_ptr);
DEFINE_PER_CPU(unsigned int, irq_count) = (unsigned int)-1;

/* The entry stack, and each processor's own exception stacks: IST 1
 * double fault, 2 NMI, 3 debug (twice the size: a nested debug trap runs
 * below the first), 4 machine check.  Two processors taking an NMI at
 * once must never share one. */
DEFINE_PER_CPU(struct entry_stack_page, entry_stack_storage);
struct exception_stacks_area {
	char stacks[EXCEPTION_STACKS_SIZE];
};
static DEFINE_PER_CPU_PAGE_ALIGNED(struct exception_stacks_area, exception_stacks);
static const unsigned int exception_stack_sizes[N_EXCEPTION_STACKS] = {
	EXCEPTION_STKSZ, EXCEPTION_STKSZ, DEBUG_STKSZ, EXCEPTION_STKSZ,
};

extern "C" {
/* The bring-up hand-shake (asm/cpumask.h). */
cpumask_var_t cpu_initialized_mask;
cpumask_var_t cpu_callout_mask;
cpumask_var_t cpu_callin_mask;
cpumask_var_t cpu_sibling_setup_mask;
}

#ifndef TAREL_HOSTED

static inline unsigned long entry_stack_top(int cpu)
{
	return (unsigned long)(&per_cpu(entry_stack_storage, cpu) + 1);
}

static inline void load_null_segment_fs(void)
{
	__asm__ __volatile__("movl %0, %%fs" : : "r"(0) : "memory");
}

static inline void load_null_segment_gs(void)
{
	__asm__ __volatile__("movl %0, %%gs" : : "r"(0) : "memory");
}

/* The native body of the paravirtual table's slot (arch/x86/kernel/paravirt.cc). */
extern "C" void native_set_debugreg(int regno, unsigned long value);

static inline void set_debugreg(unsigned long value, int regno)
{
	native_set_debugreg(regno, value);
}

#define X86_CR4_VME 0x00000001
#define X86_CR4_PVI 0x00000002
#define X86_CR4_DE 0x00000008

extern "C" {

/* The GDT register holds the writable copy. */
void load_direct_gdt(int cpu)
{
	struct desc_ptr gdt_descr;

	gdt_descr.address = (unsigned long)get_cpu_gdt_rw(cpu);
	gdt_descr.size = GDT_SIZE - 1;
	load_gdt(&gdt_descr);
}

/* The read-only view of the GDT lives in the CPU entry area; until that
 * exists the writable copy stays loaded. */
void load_fixmap_gdt(int cpu)
{
	load_direct_gdt(cpu);
}

/* GS: a null selector, and the base of this processor's per-CPU area. */
void load_percpu_segment(int cpu)
{
	load_null_segment_gs();
	/* The offset is the area's address: the template is linked at 0. */
	wrmsrl(MSR_GS_BASE, per_cpu_offset(cpu));
}

void switch_to_new_gdt(int cpu)
{
	load_direct_gdt(cpu);
	load_percpu_segment(cpu);
}

/*
 * SYSCALL: kernel code selector 0x10, SYSRET based at 0x23 (its 32-bit
 * code selector; 0x2b data and 0x33 64-bit code follow); the flags that
 * SYSCALL clears.
 */
void syscall_init(void)
{
	wrmsr(MSR_STAR, 0, ((u32)__USER32_CS << 16) | __KERNEL_CS);
	wrmsrl(MSR_LSTAR, (unsigned long)entry_SYSCALL_64);
	wrmsrl(MSR_CSTAR, (unsigned long)entry_SYSCALL_compat);

	/* SYSENTER exists only on some processors: ignore faults. */
	(void)wrmsrl_safe(MSR_IA32_SYSENTER_CS, (u64)__KERNEL_CS);
	(void)wrmsrl_safe(MSR_IA32_SYSENTER_ESP, entry_stack_top(smp_processor_id()));
	(void)wrmsrl_safe(MSR_IA32_SYSENTER_EIP, (u64)entry_SYSENTER_compat);

	wrmsrl(MSR_SYSCALL_MASK, X86_EFLAGS_TF | X86_EFLAGS_DF | X86_EFLAGS_IF |
					 X86_EFLAGS_IOPL | X86_EFLAGS_AC | X86_EFLAGS_NT);
}

/*
 * While an NMI runs on top of an interrupted debug handler, this
 * processor uses the debug IDT, whose debug gate has no IST: a breakpoint
 * in NMI code must not reuse (and overwrite) the debug stack.
 */
bool is_debug_stack(unsigned long addr)
{
	return this_cpu_read(debug_stack_usage) ||
	       (addr <= this_cpu_read(debug_stack_addr) &&
		addr > (this_cpu_read(debug_stack_addr) - DEBUG_STKSZ));
}

void debug_stack_set_zero(void)
{
	this_cpu_inc(debug_idt_ctr);
	load_current_idt();
}

void debug_stack_reset(void)
{
	if (WARN_ON(!this_cpu_read(debug_idt_ctr)))
		return;
	this_cpu_dec(debug_idt_ctr);
	if (!this_cpu_read(debug_idt_ctr))
		load_current_idt();
}

} /* extern "C" */

/* The TSS descriptor, in GDT slots 8 and 9, then the task register. */
static void set_tss_desc(unsigned int cpu, struct tss_struct *tss)
{
	struct ldttss_desc tss_desc;

	set_tssldt_descriptor(&tss_desc, (unsigned long)tss, DESC_TSS, __KERNEL_TSS_LIMIT);
	write_gdt_entry(get_cpu_gdt_rw(cpu), GDT_ENTRY_TSS, &tss_desc, DESC_TSS);
}

/*
 * The address-space part of the processor set-up: the running task (the
 * boot task, or a starting processor's idle task) borrows the initial
 * memory map, holding a reference; then the TLB state is reset to it,
 * flushed, and lazy TLB mode entered.  trap_init runs after the
 * architecture set-up loaded the final page tables.
 */
static void cpu_init_mm(void)
{
	struct task_struct *me = current;

	mmgrab(&init_mm);
	me->active_mm = &init_mm;
	BUG_ON(me->mm);
	initialize_tlbstate_and_flush();
	enter_lazy_tlb(&init_mm, current);
}

extern "C" void cpu_init(void)
{
	int cpu = smp_processor_id();
	struct tss_struct *t = &per_cpu(cpu_tss_rw, cpu);
	struct orig_ist *oist = &per_cpu(orig_ist, cpu);

	/* The boot processor marks itself in the callout mask first
	 * (native_smp_prepare_boot_cpu); another waits for it. */
	if (cpumask_test_and_set_cpu(cpu, cpu_initialized_mask))
		pr_warn("CPU#%d already initialized!\n", cpu);
	while (!cpumask_test_cpu(cpu, cpu_callout_mask))
		cpu_relax();

	cr4_init_shadow();

	pr_debug("Initializing CPU#%d\n", cpu);

	cr4_clear_bits(X86_CR4_VME | X86_CR4_PVI | X86_CR4_TSD | X86_CR4_DE);

	/* The per-CPU segment and the IDT. */
	switch_to_new_gdt(cpu);
	load_null_segment_fs();
	load_current_idt();

	/* No task has thread-local segments yet. */
	syscall_init();
	wrmsrl(MSR_FS_BASE, 0);
	wrmsrl(MSR_KERNEL_GS_BASE, 0);
	barrier();

	/* The exception stacks: once per processor. */
	if (!oist->ist[0]) {
		char *estacks = per_cpu(exception_stacks, cpu).stacks;

		for (int v = 0; v < N_EXCEPTION_STACKS; v++) {
			estacks += exception_stack_sizes[v];
			oist->ist[v] = t->x86_tss.ist[v] = (unsigned long)estacks;
			if (v == DEBUG_STACK - 1)
				per_cpu(debug_stack_addr, cpu) = (unsigned long)estacks;
		}
	}

	per_cpu(irq_stack_ptr, cpu) = per_cpu(irq_stack_union, cpu).irq_stack + IRQ_STACK_SIZE;

	/* No port is allowed to any task. */
	t->x86_tss.io_bitmap_base = IO_BITMAP_OFFSET;
	for (unsigned int i = 0; i <= IO_BITMAP_LONGS; i++)
		t->io_bitmap[i] = ~0UL;

	cpu_init_mm();

	/* The TSS, then sp0: entries from user mode land on the entry
	 * stack. */
	set_tss_desc(cpu, t);
	native_load_tr_desc_raw();
	native_load_sp0(entry_stack_top(cpu));

	/* No memory map has an LDT yet. */
	native_load_ldt(0);

	/* Debug registers 4 and 5 alias 6 and 7. */
	for (int i = 0; i < 8; i++) {
		if (i == 4 || i == 5)
			continue;
		set_debugreg(0, i);
	}

	fpu__init_cpu();
	load_fixmap_gdt(cpu);
}

#endif /* !TAREL_HOSTED */
