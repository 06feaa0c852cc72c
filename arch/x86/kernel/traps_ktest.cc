/* The trap table and the trap paths on the running processor: descriptor
 * tables and system-call registers as set up by trap_init, exception-table
 * fix-ups on real faults, model-specific register faults, the die chain,
 * NMI dispatch through the NMI entry, and the debug and system-call gates.
 *
 * QEMU's emulated processor raises no fault for RDMSR of any register
 * (unknown ones read 0), but WRMSR of the protection-key register 0x6e1
 * with its reserved high half set does fault: the real-fault cases use
 * that write, and the read-side fix-ups are driven by a faulting load
 * carrying the same exception-table entry. */

#include <asm/asm.h>
#include <asm/desc.h>
#include <asm/extable.h>
#include <asm/irq_vectors.h>
#include <asm/msr.h>
#include <asm/nmi.h>
#include <asm/processor.h>
#include <asm/segment.h>
#include <asm/traps.h>
#include <tarel/bitops.h>
#include <tarel/errno.h>
#include <tarel/extable.h>
#include <tarel/kdebug.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/percpu-defs.h>
#include <tarel/printk.h>
#include <tarel/start_kernel.h>
#include <tarel/smp.h>
#include <asm/sections.h>

/* The protection-key supervisor register: its high half is reserved, so a
 * write with bit 32 set faults. */
#define MSR_FAULTING_WRITE 0x6e1

/* The address whose load is a general-protection fault (not canonical). */
#define NONCANONICAL 0x8000000000000000UL

static unsigned long gate_addr(const gate_desc *g)
{
	return g->offset_low | ((unsigned long)g->offset_middle << 16) |
	       ((unsigned long)g->offset_high << 32);
}

struct gate_want {
	unsigned int vector;
	const void *stub;
	unsigned int dpl, ist;
};

static const struct gate_want trap_gates[] = {
	{ X86_TRAP_DE, (const void *)divide_error, 0, 0 },
	{ X86_TRAP_DB, (const void *)debug, 0, DEBUG_STACK },
	{ X86_TRAP_NMI, (const void *)nmi, 0, NMI_STACK },
	{ X86_TRAP_OF, (const void *)overflow, 3, 0 },
	{ X86_TRAP_BR, (const void *)bounds, 0, 0 },
	{ X86_TRAP_UD, (const void *)invalid_op, 0, 0 },
	{ X86_TRAP_NM, (const void *)device_not_available, 0, 0 },
	{ X86_TRAP_DF, (const void *)double_fault, 0, DOUBLEFAULT_STACK },
	{ X86_TRAP_OLD_MF, (const void *)coprocessor_segment_overrun, 0, 0 },
	{ X86_TRAP_TS, (const void *)invalid_TSS, 0, 0 },
	{ X86_TRAP_NP, (const void *)segment_not_present, 0, 0 },
	{ X86_TRAP_SS, (const void *)stack_segment, 0, 0 },
	{ X86_TRAP_GP, (const void *)general_protection, 0, 0 },
	{ X86_TRAP_SPURIOUS, (const void *)spurious_interrupt_bug, 0, 0 },
	{ X86_TRAP_MF, (const void *)coprocessor_error, 0, 0 },
	{ X86_TRAP_AC, (const void *)alignment_check, 0, 0 },
	{ X86_TRAP_MC, (const void *)machine_check, 0, MCE_STACK },
	{ X86_TRAP_XF, (const void *)simd_coprocessor_error, 0, 0 },
	{ 0x80, (const void *)entry_INT80_compat, 3, 0 },
};

/* Until the CPU entry areas exist, the table is loaded from idt_table
 * itself (not the read-only alias at 0xfffffe0000000000), limit 4095. */
static void idt_loaded_with_trap_gates(struct ktest_case *tc)
{
	struct desc_ptr dt;

	store_idt(&dt);
	KTEST_EXPECT_EQ(tc, dt.address, (unsigned long)idt_table);
	KTEST_EXPECT_EQ(tc, dt.size, 4095);

	for (const auto &w : trap_gates) {
		const gate_desc *g = &idt_table[w.vector];

		if (gate_addr(g) != (unsigned long)w.stub || g->segment != __KERNEL_CS ||
		    g->bits.type != GATE_INTERRUPT || !g->bits.p || g->bits.dpl != w.dpl ||
		    g->bits.ist != w.ist)
			ktest_note(tc, "vector %#x: addr %#lx sel %#x type %u p %u dpl %u ist %u",
				   w.vector, gate_addr(g), g->segment, g->bits.type, g->bits.p,
				   g->bits.dpl, g->bits.ist);
		KTEST_EXPECT_EQ(tc, gate_addr(g), (unsigned long)w.stub);
		KTEST_EXPECT_EQ(tc, g->segment, __KERNEL_CS);
		KTEST_EXPECT_EQ(tc, g->bits.type, GATE_INTERRUPT);
		KTEST_EXPECT(tc, g->bits.p);
		KTEST_EXPECT_EQ(tc, g->bits.dpl, w.dpl);
		KTEST_EXPECT_EQ(tc, g->bits.ist, w.ist);
		KTEST_EXPECT(tc, test_bit(w.vector, system_vectors));
	}

	/* Only the breakpoint, overflow and system-call gates are open to
	 * user mode. */
	for (unsigned int v = 0; v < IDT_ENTRIES; v++)
		if (idt_table[v].bits.p && idt_table[v].bits.dpl == 3)
			KTEST_EXPECT(tc, v == X86_TRAP_BP || v == X86_TRAP_OF || v == 0x80);
}

/* The debug copy differs in the debug gate's stack only, for every gate
 * trap_init wrote (the exceptions and the system-call gate): interrupt
 * gates come later, in idt_table alone, and never fire while the copy is
 * in use (inside an NMI). */
static void debug_idt_differs_in_debug_ist_only(struct ktest_case *tc)
{
	for (unsigned int v = 0; v < IDT_ENTRIES; v++) {
		if (v == X86_TRAP_DB || (v >= FIRST_EXTERNAL_VECTOR && v != IA32_SYSCALL_VECTOR))
			continue;
		KTEST_EXPECT(tc, !__builtin_memcmp(&idt_table[v], &debug_idt_table[v], 16));
	}
	gate_desc dbg = debug_idt_table[X86_TRAP_DB];
	KTEST_EXPECT_EQ(tc, dbg.bits.ist, 0);
	dbg.bits.ist = DEBUG_STACK;
	KTEST_EXPECT(tc, !__builtin_memcmp(&idt_table[X86_TRAP_DB], &dbg, 16));
	KTEST_EXPECT_EQ(tc, debug_idt_descr.size, 4095);
}

static void tss_and_stacks(struct ktest_case *tc)
{
	int cpu = smp_processor_id();
	struct tss_struct *tss = &per_cpu(cpu_tss_rw, cpu);
	const struct ldttss_desc *d =
		(const struct ldttss_desc *)&get_cpu_gdt_rw(cpu)[GDT_ENTRY_TSS];
	unsigned long base = d->base0 | ((unsigned long)d->base1 << 16) |
			     ((unsigned long)d->base2 << 24) | ((unsigned long)d->base3 << 32);

	KTEST_EXPECT_EQ(tc, native_store_tr(), GDT_ENTRY_TSS * 8);
	KTEST_EXPECT_EQ(tc, base, (unsigned long)tss);
	KTEST_EXPECT_EQ(tc, d->limit0 | ((unsigned long)d->limit1 << 16), 8303);
	/* Loaded: the busy form of the 64-bit TSS type. */
	KTEST_EXPECT_EQ(tc, d->type, 0xb);
	KTEST_EXPECT(tc, d->p);
	KTEST_EXPECT_EQ(tc, tss->x86_tss.io_bitmap_base, 104);
	KTEST_EXPECT_EQ(tc, tss->io_bitmap[0], ~0UL);
	KTEST_EXPECT_EQ(tc, tss->io_bitmap[IO_BITMAP_LONGS], ~0UL);

	/* IST 1-4: consecutive stacks of 8, 8, 16 and 8 KiB. */
	u64 ist[4];
	for (int i = 0; i < 4; i++)
		ist[i] = tss->x86_tss.ist[i];
	KTEST_EXPECT(tc, ist[0] != 0);
	KTEST_EXPECT_EQ(tc, ist[1] - ist[0], 8192);
	KTEST_EXPECT_EQ(tc, ist[2] - ist[1], 16384);
	KTEST_EXPECT_EQ(tc, ist[3] - ist[2], 8192);
	KTEST_EXPECT_EQ(tc, per_cpu(debug_stack_addr, cpu), ist[2]);
	for (int i = 0; i < 4; i++)
		KTEST_EXPECT_EQ(tc, per_cpu(orig_ist, cpu).ist[i], ist[i]);

	/* The debug stack's edges. */
	KTEST_EXPECT(tc, is_debug_stack(ist[2]));
	KTEST_EXPECT(tc, !is_debug_stack(ist[2] - 16384));
}

static void syscall_registers(struct ktest_case *tc)
{
	u64 star, mask, lstar, cstar;

	rdmsrl(MSR_STAR, star);
	rdmsrl(MSR_SYSCALL_MASK, mask);
	rdmsrl(MSR_LSTAR, lstar);
	rdmsrl(MSR_CSTAR, cstar);
	KTEST_EXPECT_EQ(tc, star >> 32, 0x00230010);
	KTEST_EXPECT_EQ(tc, star & 0xffffffff, 0);
	KTEST_EXPECT_EQ(tc, mask, 0x47700);
	KTEST_EXPECT_EQ(tc, lstar, (u64)entry_SYSCALL_64);
	KTEST_EXPECT_EQ(tc, cstar, (u64)entry_SYSCALL_compat);
}

/* Loads from a non-canonical address through an instruction with a
 * fix-up entry: the general-protection path resumes at the fix-up, with
 * the trap number in %rax for the "fault" kind. */
static void gp_fixup_resumes(struct ktest_case *tc)
{
	unsigned long addr = NONCANONICAL, result = 1;

	__asm__ __volatile__("1: movq (%[addr]), %[res]\n"
			     "   movq $2, %[res]\n"
			     "2:\n" _ASM_EXTABLE(1b, 2b)
			     : [res] "+r"(result)
			     : [addr] "r"(addr)
			     : "memory");
	KTEST_EXPECT_EQ(tc, result, 1);

	unsigned long ax = 0;
	__asm__ __volatile__("1: movq (%[addr]), %%rax\n"
			     "2:\n" _ASM_EXTABLE_FAULT(1b, 2b)
			     : "+a"(ax)
			     : [addr] "r"(addr)
			     : "memory");
	KTEST_EXPECT_EQ(tc, ax, X86_TRAP_GP);
}

/* The write MSR faults: the safe form reports -EIO; the unchecked form
 * reports once (with its stack) and skips the write. */
static void msr_write_faults(struct ktest_case *tc)
{
	KTEST_EXPECT_EQ(tc, wrmsr_safe(MSR_FAULTING_WRITE, 0, 1), -EIO);
	KTEST_EXPECT_EQ(tc, wrmsrl_safe(MSR_FAULTING_WRITE, 1UL << 33), -EIO);
	KTEST_EXPECT_EQ(tc, wrmsr_safe(MSR_FAULTING_WRITE, 0, 0), 0);

	wrmsr(MSR_FAULTING_WRITE, 0x12345678, 1);
	wrmsr(MSR_FAULTING_WRITE, 0, 2);
	u64 val;
	rdmsrl(MSR_FAULTING_WRITE, val);
	KTEST_EXPECT_EQ(tc, val, 0);
}

/* A read whose instruction faults, with the unchecked-read entry: the
 * MSR number comes from %ecx, the value read is 0 in %edx:%eax. */
static u64 faulting_unchecked_read(unsigned int msr)
{
	u32 low = 0xdead, high = 0xbeef;

	__asm__ __volatile__("1: movq (%[addr]), %%rax\n"
			     "2:\n" _ASM_EXTABLE_HANDLE(1b, 2b, ex_handler_rdmsr_unsafe)
			     : "+a"(low), "+d"(high)
			     : "c"(msr), [addr] "r"(NONCANONICAL)
			     : "memory");
	return EAX_EDX_VAL(low, high);
}

static void msr_read_fixups(struct ktest_case *tc)
{
	/* Two different registers: only the first is reported. */
	KTEST_EXPECT_EQ(tc, faulting_unchecked_read(0x6e1), 0);
	KTEST_EXPECT_EQ(tc, faulting_unchecked_read(0xc0001234), 0);

	/* The safe read's own fix-up, on an emulated processor that never
	 * faults RDMSR: what exists reads its value with 0, what does not
	 * exist reads 0 (still 0). */
	int err = 1;
	u64 v = native_read_msr_safe(MSR_LSTAR, &err);
	KTEST_EXPECT_EQ(tc, err, 0);
	KTEST_EXPECT_EQ(tc, v, (u64)entry_SYSCALL_64);
}

/* The die chain may consume a kernel fault: a notifier that stops the
 * general-protection event and moves the instruction pointer past the
 * faulting instruction keeps the oops from happening. */
static unsigned long gp_resume_ip;
static int gp_seen;

static int gp_notifier(struct notifier_block *nb, unsigned long val, void *data)
{
	struct die_args *args = static_cast<struct die_args *>(data);

	if (val != DIE_GPF || !READ_ONCE(gp_resume_ip))
		return NOTIFY_DONE;
	WRITE_ONCE(gp_seen, READ_ONCE(gp_seen) + 1);
	args->regs->ip = READ_ONCE(gp_resume_ip);
	return NOTIFY_STOP;
}

static struct notifier_block gp_nb = { gp_notifier, nullptr, 0 };

static void die_chain_consumes_gp(struct ktest_case *tc)
{
	unsigned long resume;

	KTEST_ASSERT(tc, register_die_notifier(&gp_nb) == 0);
	__asm__ __volatile__("leaq 2f(%%rip), %[resume]\n"
			     "movq %[resume], %[slot]\n"
			     "1: movq (%[addr]), %%rax\n"
			     "2:\n"
			     : [resume] "=&r"(resume), [slot] "=m"(gp_resume_ip)
			     : [addr] "r"(NONCANONICAL)
			     : "rax", "memory");
	WRITE_ONCE(gp_resume_ip, 0);
	KTEST_EXPECT_EQ(tc, READ_ONCE(gp_seen), 1);
	KTEST_EXPECT_EQ(tc, unregister_die_notifier(&gp_nb), 0);
}

/* The image's exception table is sorted and every entry is found. */
static void image_extable_sorted(struct ktest_case *tc)
{
	extern struct exception_table_entry __start___ex_table[], __stop___ex_table[];
	const struct exception_table_entry *e;
	unsigned int n = __stop___ex_table - __start___ex_table;

	KTEST_ASSERT(tc, n > 0);
	for (e = __start___ex_table; e + 1 < __stop___ex_table; e++)
		KTEST_EXPECT(tc, ex_insn_addr(e) <= ex_insn_addr(e + 1));
	for (e = __start___ex_table; e < __stop___ex_table; e++)
		KTEST_EXPECT_EQ(tc, ex_insn_addr(search_exception_tables(ex_insn_addr(e))),
				ex_insn_addr(e));
}

static void kernel_text_ranges(struct ktest_case *tc)
{
	KTEST_EXPECT(tc, core_kernel_text((unsigned long)_stext));
	KTEST_EXPECT(tc, !core_kernel_text((unsigned long)_etext));
	KTEST_EXPECT(tc, init_kernel_text((unsigned long)_sinittext));
	KTEST_EXPECT(tc, !init_kernel_text((unsigned long)_einittext));
	/* Init text counts as kernel text until the system runs; for
	 * back-traces it always does. */
	KTEST_EXPECT_EQ(tc, core_kernel_text((unsigned long)_sinittext),
			system_state < SYSTEM_RUNNING);
	KTEST_EXPECT(tc, __kernel_text_address((unsigned long)_sinittext));
	KTEST_EXPECT(tc, kernel_text_address((unsigned long)do_general_protection));
	KTEST_EXPECT(tc, core_kernel_data((unsigned long)_sdata));
	KTEST_EXPECT(tc, !core_kernel_data((unsigned long)_edata));
	KTEST_EXPECT(tc, !kernel_text_address((unsigned long)&gp_seen));
}

/* NMI dispatch through the NMI entry: a software INT 2 runs the same stub
 * and handler (without the hardware's NMI blocking). */
static int nmi_calls;
static int nmi_result;

/* Shared with a handler the compiler cannot see being called (the trap
 * runs it), so every access is a single explicit load or store. */
static int test_nmi_handler(unsigned int type, struct pt_regs *regs)
{
	WRITE_ONCE(nmi_calls, READ_ONCE(nmi_calls) + 1);
	return READ_ONCE(nmi_result);
}

static noinline void raise_nmi_here(void)
{
	/* One site: back-to-back NMIs are recognised by their ip. */
	__asm__ __volatile__("int $2" ::: "memory");
}

static void nmi_reaches_local_handlers(struct ktest_case *tc)
{
	struct nmiaction action = {};

	action.handler = test_nmi_handler;
	action.name = "ktest";
	KTEST_ASSERT(tc, __register_nmi_handler(NMI_LOCAL, &action) == 0);

	WRITE_ONCE(nmi_result, 1);
	raise_nmi_here();
	KTEST_EXPECT_EQ(tc, READ_ONCE(nmi_calls), 1);

	/* A handler that served two events: the next unclaimed NMI at the
	 * same place is swallowed, not reported as unknown (the boot test
	 * forbids the "unknown reason" report). */
	WRITE_ONCE(nmi_result, 2);
	raise_nmi_here();
	KTEST_EXPECT_EQ(tc, READ_ONCE(nmi_calls), 2);
	WRITE_ONCE(nmi_result, 0);
	raise_nmi_here();
	KTEST_EXPECT_EQ(tc, READ_ONCE(nmi_calls), 3);

	unregister_nmi_handler(NMI_LOCAL, "ktest");
	raise_nmi_here();
	KTEST_EXPECT_EQ(tc, READ_ONCE(nmi_calls), 3);

	struct nmiaction empty = {};
	empty.name = "none";
	KTEST_EXPECT_EQ(tc, __register_nmi_handler(NMI_LOCAL, &empty), -EINVAL);
}

/* A hardware data breakpoint in kernel code: the debug trap runs on its
 * IST stack (lowered while the handler runs, restored afterwards), the die
 * chain sees the breakpoint's status bit, and execution goes on. */
static unsigned int watched;
static unsigned long seen_dr6;

static int debug_notifier(struct notifier_block *nb, unsigned long val, void *data)
{
	struct die_args *args = static_cast<struct die_args *>(data);

	if (val == DIE_DEBUG)
		WRITE_ONCE(seen_dr6, *(unsigned long *)args->err);
	return NOTIFY_DONE;
}

static struct notifier_block debug_nb = { debug_notifier, nullptr, 0 };

static void debug_trap_returns(struct ktest_case *tc)
{
	unsigned long ist3 = this_cpu_read(cpu_tss_rw.x86_tss.ist[DEBUG_STACK - 1]);
	/* DR7: breakpoint 0 enabled locally, on writes, 4 bytes long. */
	unsigned long dr7 = 1UL | (1UL << 16) | (3UL << 18);

	KTEST_ASSERT(tc, register_die_notifier(&debug_nb) == 0);
	__asm__ __volatile__("mov %0, %%db0" : : "r"(&watched));
	__asm__ __volatile__("mov %0, %%db7" : : "r"(dr7));
	WRITE_ONCE(watched, 1);
	__asm__ __volatile__("mov %0, %%db7" : : "r"(0UL));
	__asm__ __volatile__("mov %0, %%db0" : : "r"(0UL));
	unregister_die_notifier(&debug_nb);

	KTEST_EXPECT_EQ(tc, READ_ONCE(seen_dr6) & DR6_KEPT_BITS, 1);
	KTEST_EXPECT_EQ(tc, this_cpu_read(cpu_tss_rw.x86_tss.ist[DEBUG_STACK - 1]), ist3);
	KTEST_EXPECT_EQ(tc, READ_ONCE(watched), 1);
}

/* A system vector of the test's own, through the common interrupt entry:
 * the handler runs on this processor's interrupt stack with irq_count 0,
 * a nested interrupt stays on that stack (irq_count 1), and both leave
 * irq_count at -1 again. */
#define KTEST_VECTOR 0xee

extern "C" {
void ktest_irq_stub(void);
void ktest_irq_handler(struct pt_regs *regs);
}

__asm__(".pushsection .text, \"ax\"\n"
	".globl ktest_irq_stub\n"
	"ktest_irq_stub:\n"
	"	pushq $~" __stringify(KTEST_VECTOR) "\n"
	"	call interrupt_entry\n"
	"	call ktest_irq_handler\n"
	"	jmp ret_from_intr\n"
	".popsection\n");

static struct irq_seen {
	unsigned int irq_count;
	unsigned long sp;
	unsigned long orig_ax;
} irq_seen[2];
static int irq_depth;

extern "C" void ktest_irq_handler(struct pt_regs *regs)
{
	int depth = READ_ONCE(irq_depth);
	unsigned long sp;

	__asm__ __volatile__("mov %%rsp, %0" : "=r"(sp));
	if (depth < 2) {
		irq_seen[depth].irq_count = this_cpu_read(irq_count);
		irq_seen[depth].sp = sp;
		irq_seen[depth].orig_ax = regs->orig_ax;
	}
	WRITE_ONCE(irq_depth, depth + 1);
	if (depth == 0)
		__asm__ __volatile__("int $" __stringify(KTEST_VECTOR) ::: "memory");
}

static void interrupt_entry_uses_the_interrupt_stack(struct ktest_case *tc)
{
	unsigned long top = (unsigned long)this_cpu_read(irq_stack_ptr);

	alloc_intr_gate(KTEST_VECTOR, (const void *)ktest_irq_stub);
	KTEST_EXPECT_EQ(tc, gate_addr(&idt_table[KTEST_VECTOR]), (unsigned long)ktest_irq_stub);
	KTEST_EXPECT_EQ(tc, this_cpu_read(irq_count), (unsigned int)-1);

	__asm__ __volatile__("int $" __stringify(KTEST_VECTOR) ::: "memory");

	KTEST_EXPECT_EQ(tc, READ_ONCE(irq_depth), 2);
	KTEST_EXPECT_EQ(tc, this_cpu_read(irq_count), (unsigned int)-1);
	for (int i = 0; i < 2; i++) {
		KTEST_EXPECT_EQ(tc, irq_seen[i].irq_count, (unsigned int)i);
		KTEST_EXPECT(tc, irq_seen[i].sp < top && irq_seen[i].sp > top - IRQ_STACK_SIZE);
		KTEST_EXPECT_EQ(tc, irq_seen[i].orig_ax, ~(unsigned long)KTEST_VECTOR);
	}
	/* The nested one ran deeper on the same stack. */
	KTEST_EXPECT(tc, irq_seen[1].sp < irq_seen[0].sp);

	/* A system vector's first gate wins. */
	alloc_intr_gate(KTEST_VECTOR, (const void *)spurious_interrupt_bug);
	KTEST_EXPECT_EQ(tc, gate_addr(&idt_table[KTEST_VECTOR]), (unsigned long)ktest_irq_stub);
}

/* The 16-byte per-CPU compare-and-exchange emulation. */
struct pcp_pair {
	u64 lo, hi;
} __aligned(16);
static DEFINE_PER_CPU(struct pcp_pair, cmpxchg_slot);

extern "C" void this_cpu_cmpxchg16b_emu(void);

static bool cmpxchg16b_emu(void *pcp, u64 old_lo, u64 old_hi, u64 new_lo, u64 new_hi)
{
	bool ok;

	__asm__ __volatile__("call this_cpu_cmpxchg16b_emu"
			     : "=a"(ok), "+d"(old_hi)
			     : "S"(pcp), "a"(old_lo), "b"(new_lo), "c"(new_hi)
			     : "memory", "cc");
	return ok;
}

static void cmpxchg16b_emulation(struct ktest_case *tc)
{
	this_cpu_write(cmpxchg_slot.lo, 1);
	this_cpu_write(cmpxchg_slot.hi, 2);
	KTEST_EXPECT(tc, !cmpxchg16b_emu(&cmpxchg_slot, 1, 3, 5, 6));
	KTEST_EXPECT_EQ(tc, this_cpu_read(cmpxchg_slot.lo), 1);
	KTEST_EXPECT(tc, cmpxchg16b_emu(&cmpxchg_slot, 1, 2, 5, 6));
	KTEST_EXPECT_EQ(tc, this_cpu_read(cmpxchg_slot.lo), 5);
	KTEST_EXPECT_EQ(tc, this_cpu_read(cmpxchg_slot.hi), 6);
}

static struct ktest_case traps_cases[] = {
	KTEST_CASE(idt_loaded_with_trap_gates),
	KTEST_CASE(debug_idt_differs_in_debug_ist_only),
	KTEST_CASE(tss_and_stacks),
	KTEST_CASE(syscall_registers),
	KTEST_CASE(gp_fixup_resumes),
	KTEST_CASE(msr_write_faults),
	KTEST_CASE(msr_read_fixups),
	KTEST_CASE(die_chain_consumes_gp),
	KTEST_CASE(image_extable_sorted),
	KTEST_CASE(kernel_text_ranges),
	KTEST_CASE(nmi_reaches_local_handlers),
	KTEST_CASE(debug_trap_returns),
	KTEST_CASE(interrupt_entry_uses_the_interrupt_stack),
	KTEST_CASE(cmpxchg16b_emulation),
};
KTEST_SUITE(traps, traps_cases);
