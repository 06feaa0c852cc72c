/* The interrupt descriptor table: which entry stub serves each of the 256
 * vectors, with which privilege level and interrupt stack, the order in
 * which start-up writes the gates, and the debug copy used while an NMI
 * runs on the debug stack.
 *
 * Every gate is a 64-bit interrupt gate in the kernel code segment, so
 * interrupts are off on entry to every handler. */

#include <asm/desc.h>
#include <asm/irq_vectors.h>
#include <asm/processor.h>
#include <asm/ptrace.h>
#include <asm/segment.h>
#include <asm/traps.h>
#include <tarel/bitmap.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>

extern "C" {
gate_desc idt_table[IDT_ENTRIES] __aligned(4096);
/* Until the CPU entry areas exist, the IDT is loaded from idt_table
 * itself, not from its read-only alias at 0xfffffe0000000000. */
struct desc_ptr idt_descr = { IDT_ENTRIES * 16 - 1, (unsigned long)idt_table };

gate_desc debug_idt_table[IDT_ENTRIES] __aligned(4096);
struct desc_ptr debug_idt_descr = { IDT_ENTRIES * 16 - 1, (unsigned long)debug_idt_table };

DECLARE_BITMAP(system_vectors, NR_VECTORS);
}

/* Attribute words: present, 64-bit interrupt gate. */
static constexpr struct idt_bits gate_bits(unsigned dpl, unsigned ist)
{
	struct idt_bits b = {};
	b.ist = ist;
	b.zero = 0;
	b.type = GATE_INTERRUPT;
	b.dpl = dpl;
	b.p = 1;
	return b;
}

#define G(_vector, _addr, _dpl, _ist)                                            \
	{ .vector = (_vector), .segment = __KERNEL_CS, .bits = gate_bits(_dpl, _ist), \
	  .addr = (const void *)(_addr) }
/* Interrupt gate, DPL 0, no IST. */
#define INTG(_vector, _addr) G(_vector, _addr, 0, 0)
/* Reachable by INT from user mode. */
#define SYSG(_vector, _addr) G(_vector, _addr, 3, 0)
/* On an IST stack. */
#define ISTG(_vector, _addr, _ist) G(_vector, _addr, 0, _ist)

/* Debug and breakpoint traps during early start-up. */
static const struct idt_data early_idts[] __initconst = {
	INTG(X86_TRAP_DB, debug),
	SYSG(X86_TRAP_BP, int3),
};

extern "C" {
/* The page-fault handler belongs to the address-space code. */
__weak void do_page_fault(struct pt_regs *regs, unsigned long error_code);
}

static const struct idt_data early_pf_idts[] __initconst = {
	INTG(X86_TRAP_PF, page_fault),
};

/* The exception gates of trap_init, in their order.  Overflow (INTO) and
 * the 32-bit system-call gate are reachable from user mode. */
static const struct idt_data def_idts[] __initconst = {
	INTG(X86_TRAP_DE, divide_error),
	INTG(X86_TRAP_NMI, nmi),
	INTG(X86_TRAP_BR, bounds),
	INTG(X86_TRAP_UD, invalid_op),
	INTG(X86_TRAP_NM, device_not_available),
	INTG(X86_TRAP_OLD_MF, coprocessor_segment_overrun),
	INTG(X86_TRAP_TS, invalid_TSS),
	INTG(X86_TRAP_NP, segment_not_present),
	INTG(X86_TRAP_SS, stack_segment),
	INTG(X86_TRAP_GP, general_protection),
	INTG(X86_TRAP_SPURIOUS, spurious_interrupt_bug),
	INTG(X86_TRAP_MF, coprocessor_error),
	INTG(X86_TRAP_AC, alignment_check),
	INTG(X86_TRAP_XF, simd_coprocessor_error),
	INTG(X86_TRAP_DF, double_fault),
	INTG(X86_TRAP_DB, debug),
	INTG(X86_TRAP_MC, machine_check),
	SYSG(X86_TRAP_OF, overflow),
	SYSG(IA32_SYSCALL_VECTOR, entry_INT80_compat),
};

/* Exceptions that get their own stack: they can arrive with the current
 * stack unusable (double fault), anywhere (NMI, machine check), or nested
 * (debug). */
static const struct idt_data ist_idts[] __initconst = {
	ISTG(X86_TRAP_DB, debug, DEBUG_STACK),
	ISTG(X86_TRAP_NMI, nmi, NMI_STACK),
	ISTG(X86_TRAP_DF, double_fault, DOUBLEFAULT_STACK),
	ISTG(X86_TRAP_MC, machine_check, MCE_STACK),
};

/* In the debug copy the debug trap stays on the current stack: an NMI
 * that interrupted a debug handler is already on the debug stack. */
static const struct idt_data dbg_idts[] __initconst = {
	INTG(X86_TRAP_DB, debug),
};

extern "C" {
void irq_move_cleanup_interrupt(void);
void reboot_interrupt(void);
void threshold_interrupt(void);
void deferred_error_interrupt(void);
void thermal_interrupt(void);
void call_function_single_interrupt(void);
void call_function_interrupt(void);
void reschedule_interrupt(void);
void apic_timer_interrupt(void);
void x86_platform_ipi(void);
void qhv_posted_intr_ipi(void);
void qhv_posted_intr_wakeup_ipi(void);
void qhv_posted_intr_nested_ipi(void);
void irq_work_interrupt(void);
void error_interrupt(void);
void spurious_interrupt(void);
}

static const struct idt_data apic_idts[] __initconst = {
	INTG(RESCHEDULE_VECTOR, reschedule_interrupt),
	INTG(CALL_FUNCTION_VECTOR, call_function_interrupt),
	INTG(CALL_FUNCTION_SINGLE_VECTOR, call_function_single_interrupt),
	INTG(IRQ_MOVE_CLEANUP_VECTOR, irq_move_cleanup_interrupt),
	INTG(REBOOT_VECTOR, reboot_interrupt),
	INTG(THERMAL_APIC_VECTOR, thermal_interrupt),
	INTG(THRESHOLD_APIC_VECTOR, threshold_interrupt),
	INTG(DEFERRED_ERROR_VECTOR, deferred_error_interrupt),
	INTG(LOCAL_TIMER_VECTOR, apic_timer_interrupt),
	INTG(X86_PLATFORM_IPI_VECTOR, x86_platform_ipi),
	INTG(POSTED_INTR_VECTOR, qhv_posted_intr_ipi),
	INTG(POSTED_INTR_WAKEUP_VECTOR, qhv_posted_intr_wakeup_ipi),
	INTG(POSTED_INTR_NESTED_VECTOR, qhv_posted_intr_nested_ipi),
	INTG(IRQ_WORK_VECTOR, irq_work_interrupt),
	INTG(SPURIOUS_APIC_VECTOR, spurious_interrupt),
	INTG(ERROR_APIC_VECTOR, error_interrupt),
};

/*
 * Temporary stand-ins for the handlers of the interrupt subsystems still
 * to come (cross-CPU calls, vector clean-up, reboot, thermal and
 * machine-check interrupts): an interrupt on such a vector is reported and
 * otherwise ignored.
 * Weak, so each real handler replaces its stand-in.
 */
static void unexpected_vector(struct pt_regs *regs)
{
	pr_err("Unexpected interrupt on vector 0x%02lx at %pS\n", ~regs->orig_ax & 0xff,
	       (void *)regs->ip);
}

#define HANDLER_STANDIN(name)                                                    \
	extern "C" __weak void name(struct pt_regs *regs)                       \
	{                                                                        \
		unexpected_vector(regs);                                         \
	}

HANDLER_STANDIN(smp_irq_move_cleanup_interrupt)
HANDLER_STANDIN(smp_reboot_interrupt)
HANDLER_STANDIN(smp_threshold_interrupt)
HANDLER_STANDIN(smp_deferred_error_interrupt)
HANDLER_STANDIN(smp_thermal_interrupt)
HANDLER_STANDIN(smp_call_function_single_interrupt)
HANDLER_STANDIN(smp_call_function_interrupt)
HANDLER_STANDIN(smp_reschedule_interrupt)

static void idt_init_desc(gate_desc *gate, const struct idt_data *d)
{
	unsigned long addr = (unsigned long)d->addr;

	gate->offset_low = (u16)addr;
	gate->segment = (u16)d->segment;
	gate->bits = d->bits;
	gate->offset_middle = (u16)(addr >> 16);
	gate->offset_high = (u32)(addr >> 32);
	gate->reserved = 0;
}

extern "C" {

void idt_setup_from_table(gate_desc *idt, const struct idt_data *t, int size, bool sys)
{
	gate_desc desc;

	for (; size > 0; t++, size--) {
		idt_init_desc(&desc, t);
		write_idt_entry(idt, t->vector, &desc);
		if (sys)
			set_bit(t->vector, system_vectors);
	}
}

static void set_intr_gate_to(gate_desc *idt, unsigned int n, const void *addr)
{
	struct idt_data data = INTG(n, addr);

	idt_setup_from_table(idt, &data, 1, false);
}

/* One DPL 0, IST 0 interrupt gate; system_vectors is left alone. */
void set_intr_gate(unsigned int n, const void *addr)
{
	BUG_ON(n > 0xFF);
	set_intr_gate_to(idt_table, n, addr);
}

void __init idt_setup_early_handler(void)
{
	for (unsigned int i = 0; i < NUM_EXCEPTION_VECTORS; i++)
		set_intr_gate(i, early_idt_handler_array[i]);
	load_idt(&idt_descr);
}

/* Debug and breakpoint traps, so that both work during early start-up. */
void __init idt_setup_early_traps(void)
{
	idt_setup_from_table(idt_table, early_idts, ARRAY_SIZE(early_idts), true);
	load_idt(&idt_descr);
}

void __init idt_setup_early_pf(void)
{
	/* Until the page-fault handler is linked, the early handler keeps
	 * the vector: it maps the direct map on demand, which start-up
	 * relies on. */
	if (!do_page_fault)
		return;
	idt_setup_from_table(idt_table, early_pf_idts, ARRAY_SIZE(early_pf_idts), true);
}

void __init idt_setup_traps(void)
{
	idt_setup_from_table(idt_table, def_idts, ARRAY_SIZE(def_idts), true);
}

/* Only once the TSS holds the IST stack tops (cpu_init). */
void __init idt_setup_ist_traps(void)
{
	idt_setup_from_table(idt_table, ist_idts, ARRAY_SIZE(ist_idts), true);
}

void __init idt_setup_debugidt_traps(void)
{
	__builtin_memcpy(&debug_idt_table, &idt_table, IDT_ENTRIES * 16);
	idt_setup_from_table(debug_idt_table, dbg_idts, ARRAY_SIZE(dbg_idts), false);
}

/* The system vectors' gates, then every device vector that has no gate
 * of its own to its stub in irq_entries_start, and every remaining system
 * vector to its spurious stub. */
void __init idt_setup_apic_and_irq_gates(void)
{
	unsigned int i;

	idt_setup_from_table(idt_table, apic_idts, ARRAY_SIZE(apic_idts), true);

	for (i = FIRST_EXTERNAL_VECTOR; i < FIRST_SYSTEM_VECTOR; i++) {
		if (test_bit(i, system_vectors))
			continue;
		set_intr_gate(i, irq_entries_start + 8 * (i - FIRST_EXTERNAL_VECTOR));
	}
	for (i = FIRST_SYSTEM_VECTOR; i < NR_VECTORS; i++) {
		if (test_bit(i, system_vectors))
			continue;
		set_intr_gate(i, spurious_entries_start + 8 * (i - FIRST_SYSTEM_VECTOR));
	}
}

/* A gate for a system vector (0xec and up); the first call wins. */
void alloc_intr_gate(unsigned int n, const void *addr)
{
	BUG_ON(n < FIRST_SYSTEM_VECTOR || n > 0xFF);
	if (!test_and_set_bit(n, system_vectors))
		set_intr_gate(n, addr);
}

void update_intr_gate(unsigned int n, const void *addr)
{
	if (WARN_ON_ONCE(n > 0xFF || !test_bit(n, system_vectors)))
		return;
	set_intr_gate(n, addr);
}

void load_current_idt(void)
{
	if (this_cpu_read(debug_idt_ctr))
		load_idt(&debug_idt_descr);
	else
		load_idt(&idt_descr);
}

/* A table of limit 0: the next exception cannot be delivered and shuts
 * the processor down (the triple-fault restart). */
void idt_invalidate(void *addr)
{
	struct desc_ptr idt = { 0, (unsigned long)addr };

	load_idt(&idt);
}

} /* extern "C" */
