/* The bare-hardware paravirtual operation tables and the call-site
 * patcher.
 *
 * At boot the alternatives code asks the current patcher (the init table's
 * patch slot) what to put at each recorded call site: the native
 * instruction itself when it fits, a direct call or jump to the slot's
 * current target, or nothing.  After patching the sites no longer read the
 * tables, so slots must be final before then.
 *
 * Slots whose native operation belongs to a subsystem not built yet hold
 * no target (NULL): patching such a site gives UD2, so reaching it oopses
 * with "invalid opcode" instead of jumping to 0.  They are the scheduler
 * clock (TSC code), thread-local segments (processes), remote TLB flushes
 * and page-table freeing (memory management) and fixed mappings. */

#include <asm/cpufeature.h>
#include <asm/desc.h>
#include <asm/io.h>
#include <asm/irqflags.h>
#include <asm/msr.h>
#include <asm/paravirt.h>
#include <asm/processor.h>
#include <asm/processor-flags.h>
#include <asm/qspinlock.h>
#include <asm/special_insns.h>
#include <asm/tlbflush.h>
#include <tarel/bug.h>
#include <tarel/delay.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/jump_label.h>
#include <tarel/percpu-defs.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/string.h>

extern "C" {

/* The shared trivial targets; the patcher recognises them by address. */
void _paravirt_nop(void)
{
}

u32 notrace _paravirt_ident_32(u32 x)
{
	return x;
}

u64 notrace _paravirt_ident_64(u64 x)
{
	return x;
}

} /* extern "C" */

/* A slot of another type pointing at a shared target.  Plain casts of
 * function addresses: the tables are initialised statically. */
#define PV_NOP(slot) ((__typeof__(slot))_paravirt_nop)
#define PV_CALLEE_SAVE(fn) { (void *)(fn) }

/*
 * Native templates: the instruction bytes copied over a call site whose
 * slot still holds the native operation.
 */
struct patch_template {
	const u8 *bytes;
	unsigned len;
};

#define TEMPLATE(name, ...)                                                      \
	static const u8 name##_bytes[] = { __VA_ARGS__ };                        \
	static constexpr struct patch_template name = { name##_bytes, sizeof(name##_bytes) }

TEMPLATE(tmpl_irq_disable, 0xfa);				/* cli */
TEMPLATE(tmpl_irq_enable, 0xfb);				/* sti */
TEMPLATE(tmpl_restore_fl, 0x57, 0x9d);				/* push %rdi; popfq */
TEMPLATE(tmpl_save_fl, 0x9c, 0x58);				/* pushfq; pop %rax */
TEMPLATE(tmpl_read_cr2, 0x0f, 0x20, 0xd0);			/* mov %cr2, %rax */
TEMPLATE(tmpl_read_cr3, 0x0f, 0x20, 0xd8);			/* mov %cr3, %rax */
TEMPLATE(tmpl_write_cr3, 0x0f, 0x22, 0xdf);			/* mov %rdi, %cr3 */
TEMPLATE(tmpl_wbinvd, 0x0f, 0x09);				/* wbinvd */
TEMPLATE(tmpl_usergs_sysret64, 0x0f, 0x01, 0xf8, 0x48, 0x0f, 0x07); /* swapgs; sysretq */
TEMPLATE(tmpl_swapgs, 0x0f, 0x01, 0xf8);			/* swapgs */
TEMPLATE(tmpl_queued_spin_unlock, 0xc6, 0x07, 0x00);		/* movb $0, (%rdi) */
TEMPLATE(tmpl_vcpu_is_preempted, 0x31, 0xc0);			/* xor %eax, %eax */
TEMPLATE(tmpl_ident_32, 0x89, 0xf8);				/* mov %edi, %eax */
TEMPLATE(tmpl_ident_64, 0x48, 0x89, 0xf8);			/* mov %rdi, %rax */
TEMPLATE(tmpl_ud2, 0x0f, 0x0b);					/* ud2 */

static unsigned patch_template_copy(void *insnbuf, unsigned len, const struct patch_template &t)
{
	return paravirt_patch_insns(insnbuf, len, (const char *)t.bytes,
				    (const char *)t.bytes + t.len);
}

extern "C" {

/* A template longer than the site, or none, leaves the site as it is
 * (insnbuf already holds its bytes). */
unsigned paravirt_patch_insns(void *insnbuf, unsigned len, const char *start, const char *end)
{
	unsigned insn_len = end - start;

	if (!start || insn_len > len)
		return len;
	memcpy(insnbuf, start, insn_len);
	return insn_len;
}

unsigned paravirt_patch_ident_32(void *insnbuf, unsigned len)
{
	return patch_template_copy(insnbuf, len, tmpl_ident_32);
}

unsigned paravirt_patch_ident_64(void *insnbuf, unsigned len)
{
	return patch_template_copy(insnbuf, len, tmpl_ident_64);
}

} /* extern "C" */

/* A 5-byte direct branch: opcode and a displacement from its end. */
static unsigned patch_branch(void *insnbuf, u8 opcode, const void *target, unsigned long addr,
			     unsigned len)
{
	u8 *b = static_cast<u8 *>(insnbuf);
	u32 delta = (u32)((unsigned long)target - (addr + 5));

	b[0] = opcode;
	memcpy(b + 1, &delta, sizeof(delta));
	return 5;
}

extern "C" {

unsigned paravirt_patch_call(void *insnbuf, const void *target, unsigned long addr, unsigned len)
{
	if (len < 5) {
		WARN_ONCE(1, "Failing to patch indirect CALL in %ps\n", (void *)addr);
		/* Keep the indirect call. */
		return len;
	}
	return patch_branch(insnbuf, 0xe8, target, addr, len);
}

unsigned paravirt_patch_jmp(void *insnbuf, const void *target, unsigned long addr, unsigned len)
{
	if (len < 5) {
		WARN_ONCE(1, "Failing to patch indirect JMP in %ps\n", (void *)addr);
		return len;
	}
	return patch_branch(insnbuf, 0xe9, target, addr, len);
}

unsigned paravirt_patch_default(u8 type, u16 clobbers, void *insnbuf, unsigned long addr,
				unsigned len)
{
	const struct paravirt_patch_template tmpl = {
		.pv_init_ops = pv_init_ops,
		.pv_time_ops = pv_time_ops,
		.pv_cpu_ops = pv_cpu_ops,
		.pv_irq_ops = pv_irq_ops,
		.pv_mmu_ops = pv_mmu_ops,
		.pv_lock_ops = pv_lock_ops,
	};
	void *opfunc;

	if (type >= PARAVIRT_NR_TYPES)
		return len;
	opfunc = reinterpret_cast<void *const *>(&tmpl)[type];

	if (!opfunc)
		/* No target: reaching the site is a bug. */
		return patch_template_copy(insnbuf, len, tmpl_ud2);
	if (opfunc == reinterpret_cast<void *>(_paravirt_nop))
		return 0;
	if (opfunc == reinterpret_cast<void *>(_paravirt_ident_32))
		return paravirt_patch_ident_32(insnbuf, len);
	if (opfunc == reinterpret_cast<void *>(_paravirt_ident_64))
		return paravirt_patch_ident_64(insnbuf, len);
	if (type == PARAVIRT_PATCH(pv_cpu_ops.iret) ||
	    type == PARAVIRT_PATCH(pv_cpu_ops.usergs_sysret64))
		/* These leave the kernel: a jump. */
		return paravirt_patch_jmp(insnbuf, opfunc, addr, len);
	return paravirt_patch_call(insnbuf, opfunc, addr, len);
}

} /* extern "C" */


extern "C" {

/* The bare-hardware patcher: native instructions where they fit. */
unsigned native_patch(u8 type, u16 clobbers, void *insnbuf, unsigned long addr, unsigned len)
{
	const struct patch_template *t = nullptr;

	switch (type) {
	case PARAVIRT_PATCH(pv_irq_ops.irq_disable):
		t = &tmpl_irq_disable;
		break;
	case PARAVIRT_PATCH(pv_irq_ops.irq_enable):
		t = &tmpl_irq_enable;
		break;
	case PARAVIRT_PATCH(pv_irq_ops.restore_fl):
		t = &tmpl_restore_fl;
		break;
	case PARAVIRT_PATCH(pv_irq_ops.save_fl):
		t = &tmpl_save_fl;
		break;
	case PARAVIRT_PATCH(pv_mmu_ops.read_cr2):
		t = &tmpl_read_cr2;
		break;
	case PARAVIRT_PATCH(pv_mmu_ops.read_cr3):
		t = &tmpl_read_cr3;
		break;
	case PARAVIRT_PATCH(pv_mmu_ops.write_cr3):
		t = &tmpl_write_cr3;
		break;
	case PARAVIRT_PATCH(pv_cpu_ops.wbinvd):
		t = &tmpl_wbinvd;
		break;
	case PARAVIRT_PATCH(pv_cpu_ops.usergs_sysret64):
		t = &tmpl_usergs_sysret64;
		break;
	case PARAVIRT_PATCH(pv_cpu_ops.swapgs):
		t = &tmpl_swapgs;
		break;
	case PARAVIRT_PATCH(pv_lock_ops.queued_spin_unlock):
		if (pv_is_native_spin_unlock())
			t = &tmpl_queued_spin_unlock;
		break;
	case PARAVIRT_PATCH(pv_lock_ops.vcpu_is_preempted):
		if (pv_is_native_vcpu_is_preempted())
			t = &tmpl_vcpu_is_preempted;
		break;
	default:
		break;
	}

	if (t)
		return patch_template_copy(insnbuf, len, *t);
	return paravirt_patch_default(type, clobbers, insnbuf, addr, len);
}

} /* extern "C" */

/*
 * The native operations behind the tables.
 */

static unsigned long native_get_debugreg(int regno)
{
	unsigned long val = 0;

	switch (regno) {
	case 0:
		__asm__ __volatile__("mov %%db0, %0" : "=r"(val));
		break;
	case 1:
		__asm__ __volatile__("mov %%db1, %0" : "=r"(val));
		break;
	case 2:
		__asm__ __volatile__("mov %%db2, %0" : "=r"(val));
		break;
	case 3:
		__asm__ __volatile__("mov %%db3, %0" : "=r"(val));
		break;
	case 6:
		__asm__ __volatile__("mov %%db6, %0" : "=r"(val));
		break;
	case 7:
		__asm__ __volatile__("mov %%db7, %0" : "=r"(val));
		break;
	default:
		BUG();
	}
	return val;
}

extern "C" void native_set_debugreg(int regno, unsigned long value)
{
	switch (regno) {
	case 0:
		__asm__ __volatile__("mov %0, %%db0" : : "r"(value));
		break;
	case 1:
		__asm__ __volatile__("mov %0, %%db1" : : "r"(value));
		break;
	case 2:
		__asm__ __volatile__("mov %0, %%db2" : : "r"(value));
		break;
	case 3:
		__asm__ __volatile__("mov %0, %%db3" : : "r"(value));
		break;
	case 6:
		__asm__ __volatile__("mov %0, %%db6" : : "r"(value));
		break;
	case 7:
		__asm__ __volatile__("mov %0, %%db7" : : "r"(value));
		break;
	default:
		BUG();
	}
}

static void pv_native_write_cr0(unsigned long val)
{
	__asm__ __volatile__("mov %0, %%cr0" : : "r"(val) : "memory");
}

static void pv_native_write_cr4(unsigned long val)
{
	__asm__ __volatile__("mov %0, %%cr4" : : "r"(val) : "memory");
}

static unsigned long native_read_cr8(void)
{
	unsigned long val;

	__asm__ __volatile__("mov %%cr8, %0" : "=r"(val));
	return val;
}

static void native_write_cr8(unsigned long val)
{
	__asm__ __volatile__("mov %0, %%cr8" : : "r"(val) : "memory");
}

static void native_write_cr2(unsigned long val)
{
	__asm__ __volatile__("mov %0, %%cr2" : : "r"(val) : "memory");
}

/* LTR marks the descriptor busy, so it needs the writable GDT; the
 * read-only view in the CPU entry area does not exist yet, so the GDT
 * loaded is always the writable one. */
static void native_load_tr_desc(void)
{
	native_load_tr_desc_raw();
}

static void pv_native_load_gdt(const struct desc_ptr *dtr)
{
	native_load_gdt(dtr);
}

static void pv_native_load_idt(const struct desc_ptr *dtr)
{
	native_load_idt(dtr);
}

/* The LDT: a 16-byte system descriptor in GDT slot 10, then LLDT. */
static void native_set_ldt(const void *addr, unsigned entries)
{
	if (entries == 0) {
		native_load_ldt(0);
		return;
	}

	unsigned cpu = smp_processor_id();
	struct ldttss_desc ldt;

	set_tssldt_descriptor(&ldt, (unsigned long)addr, DESC_LDT, entries * 8 - 1);
	(pv_cpu_ops.write_gdt_entry)(get_cpu_gdt_rw(cpu), GDT_ENTRY_LDT, &ldt, DESC_LDT);
	native_load_ldt(GDT_ENTRY_LDT * 8);
}

static void pv_native_write_ldt_entry(struct desc_struct *ldt, int entry, const void *desc)
{
	native_write_ldt_entry(ldt, entry, desc);
}

static void pv_native_write_gdt_entry(struct desc_struct *gdt, int entry, const void *desc,
				      int type)
{
	native_write_gdt_entry(gdt, entry, desc, type);
}

static void pv_native_write_idt_entry(gate_desc *idt, int entry, const gate_desc *gate)
{
	native_write_idt_entry(idt, entry, gate);
}

static void pv_native_load_sp0(unsigned long sp0)
{
	native_load_sp0(sp0);
}

/* IOPL lives in the flags on 64-bit: nothing to do. */
static void native_set_iopl_mask(unsigned mask)
{
}

static void pv_native_wbinvd(void)
{
	native_wbinvd();
}

static void pv_native_cpuid(unsigned int *eax, unsigned int *ebx, unsigned int *ecx,
			    unsigned int *edx)
{
	native_cpuid(eax, ebx, ecx, edx);
}

static u64 pv_native_read_msr(unsigned int msr)
{
	return native_read_msr(msr);
}

static void pv_native_write_msr(unsigned int msr, unsigned low, unsigned high)
{
	native_write_msr(msr, low, high);
}

static u64 pv_native_read_msr_safe(unsigned int msr, int *err)
{
	return native_read_msr_safe(msr, err);
}

static int pv_native_write_msr_safe(unsigned int msr, unsigned low, unsigned high)
{
	return native_write_msr_safe(msr, low, high);
}

static u64 pv_native_read_pmc(int counter)
{
	return native_read_pmc(counter);
}

static void native_swapgs(void)
{
	__asm__ __volatile__("swapgs" ::: "memory");
}

static unsigned long long native_steal_clock(int cpu)
{
	return 0;
}

static unsigned long pv_native_save_fl(void)
{
	return native_save_fl();
}

static void pv_native_restore_fl(unsigned long flags)
{
	native_restore_fl(flags);
}

static void pv_native_irq_disable(void)
{
	native_irq_disable();
}

static void pv_native_irq_enable(void)
{
	native_irq_enable();
}

/* The buffer-clearing VERW before idle joins with the mitigation
 * selection's key. */
static void native_safe_halt(void)
{
	__asm__ __volatile__("sti; hlt" ::: "memory");
}

static void pv_native_halt(void)
{
	__asm__ __volatile__("hlt" ::: "memory");
}

static unsigned long pv_native_read_cr2(void)
{
	return native_read_cr2();
}

static unsigned long pv_native_read_cr3(void)
{
	return __native_read_cr3();
}

static void pv_native_write_cr3(unsigned long val)
{
	native_write_cr3(val);
}

static unsigned long pv_native_read_cr0(void)
{
	return native_read_cr0();
}

/*
 * TLB flushes.  Process-context identifiers and page-table isolation are
 * not in use yet, so no user address space needs a deferred flush: these
 * are the plain forms.
 */
static void native_flush_tlb(void)
{
	WARN_ON_ONCE(preempt_count() == 0 && !irqs_disabled());
	native_write_cr3(__native_read_cr3());
}

static void native_flush_tlb_global(void)
{
	unsigned long flags;

	if (boot_cpu_has(X86_FEATURE_INVPCID)) {
		/* Type 2: every context, global entries included. */
		struct {
			u64 pcid, addr;
		} desc = { 0, 0 };

		__asm__ __volatile__("invpcid %[desc], %[type]"
				     :
				     : [desc] "m"(desc), [type] "r"(2UL)
				     : "memory");
		return;
	}

	/* Toggling PGE flushes everything; interrupts stay off so that no
	 * one sees the intermediate CR4. */
	local_irq_save(flags);
	unsigned long cr4 = this_cpu_read(cpu_tlbstate.cr4);
	pv_native_write_cr4(cr4 ^ X86_CR4_PGE);
	pv_native_write_cr4(cr4);
	local_irq_restore(flags);
}

static void native_flush_tlb_one_user(unsigned long addr)
{
	__asm__ __volatile__("invlpg (%0)" : : "r"(addr) : "memory");
}

static int __paravirt_pgd_alloc(struct mm_struct *mm)
{
	return 0;
}

static void native_set_entry(u64 *p, u64 val)
{
	WRITE_ONCE(*p, val);
}

static void native_set_pte_at(struct mm_struct *mm, unsigned long addr, u64 *ptep, u64 pte)
{
	WRITE_ONCE(*ptep, pte);
}

static u64 native_ptep_modify_prot_start(struct mm_struct *mm, unsigned long addr, u64 *ptep)
{
	return __atomic_exchange_n(ptep, 0, __ATOMIC_SEQ_CST);
}

static void native_ptep_modify_prot_commit(struct mm_struct *mm, unsigned long addr,
					   u64 *ptep, u64 pte)
{
	pv_mmu_ops.set_pte_at(mm, addr, ptep, pte);
}

/* With page-table isolation the user copy of a top-level entry is
 * updated first; isolation joins with the memory-map work. */
static void native_set_p4d(u64 *p4dp, u64 p4d)
{
	WRITE_ONCE(*p4dp, p4d);
}

extern "C" {

struct pv_info pv_info = {
	.kernel_rpl = 0,
	.shared_kernel_pmd = 1,
	.extra_user_64bit_cs = __USER_CS,
	.name = "bare hardware",
};

struct pv_init_ops pv_init_ops = {
	.patch = native_patch,
};

DEFINE_STATIC_KEY_FALSE(paravirt_steal_enabled);

struct pv_time_ops pv_time_ops = {
	.sched_clock = nullptr,
	.steal_clock = native_steal_clock,
};

struct pv_cpu_ops pv_cpu_ops = {
	.get_debugreg = native_get_debugreg,
	.set_debugreg = native_set_debugreg,
	.read_cr0 = pv_native_read_cr0,
	.write_cr0 = pv_native_write_cr0,
	.write_cr4 = pv_native_write_cr4,
	.read_cr8 = native_read_cr8,
	.write_cr8 = native_write_cr8,
	.load_tr_desc = native_load_tr_desc,
	.load_gdt = pv_native_load_gdt,
	.load_idt = pv_native_load_idt,
	.set_ldt = native_set_ldt,
	.store_tr = native_store_tr,
	.load_tls = nullptr,
	.load_gs_index = native_load_gs_index,
	.write_ldt_entry = pv_native_write_ldt_entry,
	.write_gdt_entry = pv_native_write_gdt_entry,
	.write_idt_entry = pv_native_write_idt_entry,
	.alloc_ldt = PV_NOP(pv_cpu_ops.alloc_ldt),
	.free_ldt = PV_NOP(pv_cpu_ops.free_ldt),
	.load_sp0 = pv_native_load_sp0,
	.set_iopl_mask = native_set_iopl_mask,
	.wbinvd = pv_native_wbinvd,
	.io_delay = native_io_delay,
	.cpuid = pv_native_cpuid,
	.read_msr = pv_native_read_msr,
	.write_msr = pv_native_write_msr,
	.read_msr_safe = pv_native_read_msr_safe,
	.write_msr_safe = pv_native_write_msr_safe,
	.read_pmc = pv_native_read_pmc,
	.usergs_sysret64 = native_usergs_sysret64,
	.iret = native_iret,
	.swapgs = native_swapgs,
	.start_context_switch = PV_NOP(pv_cpu_ops.start_context_switch),
	.end_context_switch = PV_NOP(pv_cpu_ops.end_context_switch),
};

struct pv_irq_ops pv_irq_ops = {
	.save_fl = PV_CALLEE_SAVE(pv_native_save_fl),
	.restore_fl = PV_CALLEE_SAVE(pv_native_restore_fl),
	.irq_disable = PV_CALLEE_SAVE(pv_native_irq_disable),
	.irq_enable = PV_CALLEE_SAVE(pv_native_irq_enable),
	.safe_halt = native_safe_halt,
	.halt = pv_native_halt,
};

struct pv_mmu_ops pv_mmu_ops = {
	.read_cr2 = pv_native_read_cr2,
	.write_cr2 = native_write_cr2,
	.read_cr3 = pv_native_read_cr3,
	.write_cr3 = pv_native_write_cr3,
	.activate_mm = PV_NOP(pv_mmu_ops.activate_mm),
	.dup_mmap = PV_NOP(pv_mmu_ops.dup_mmap),
	.exit_mmap = PV_NOP(pv_mmu_ops.exit_mmap),
	.flush_tlb_user = native_flush_tlb,
	.flush_tlb_kernel = native_flush_tlb_global,
	.flush_tlb_one_user = native_flush_tlb_one_user,
	.flush_tlb_others = native_flush_tlb_others,
	.tlb_remove_table = nullptr,
	.pgd_alloc = __paravirt_pgd_alloc,
	.pgd_free = PV_NOP(pv_mmu_ops.pgd_free),
	.alloc_pte = PV_NOP(pv_mmu_ops.alloc_pte),
	.alloc_pmd = PV_NOP(pv_mmu_ops.alloc_pmd),
	.alloc_pud = PV_NOP(pv_mmu_ops.alloc_pud),
	.alloc_p4d = PV_NOP(pv_mmu_ops.alloc_p4d),
	.release_pte = PV_NOP(pv_mmu_ops.release_pte),
	.release_pmd = PV_NOP(pv_mmu_ops.release_pmd),
	.release_pud = PV_NOP(pv_mmu_ops.release_pud),
	.release_p4d = PV_NOP(pv_mmu_ops.release_p4d),
	.set_pte = native_set_entry,
	.set_pte_at = native_set_pte_at,
	.set_pmd = native_set_entry,
	.ptep_modify_prot_start = native_ptep_modify_prot_start,
	.ptep_modify_prot_commit = native_ptep_modify_prot_commit,
	.pte_val = PV_CALLEE_SAVE(_paravirt_ident_64),
	.make_pte = PV_CALLEE_SAVE(_paravirt_ident_64),
	.pgd_val = PV_CALLEE_SAVE(_paravirt_ident_64),
	.make_pgd = PV_CALLEE_SAVE(_paravirt_ident_64),
	.set_pud = native_set_entry,
	.pmd_val = PV_CALLEE_SAVE(_paravirt_ident_64),
	.make_pmd = PV_CALLEE_SAVE(_paravirt_ident_64),
	.pud_val = PV_CALLEE_SAVE(_paravirt_ident_64),
	.make_pud = PV_CALLEE_SAVE(_paravirt_ident_64),
	.set_p4d = native_set_p4d,
	.lazy_mode = {
		.enter = _paravirt_nop,
		.leave = _paravirt_nop,
		.flush = _paravirt_nop,
	},
	.set_fixmap = nullptr,
};


} /* extern "C" */

/* Every table's first slot has its fixed patch type. */
static_assert(PARAVIRT_PATCH(pv_init_ops.patch) == 0, "pv_init_ops");
static_assert(PARAVIRT_PATCH(pv_time_ops.sched_clock) == 1, "pv_time_ops");
static_assert(PARAVIRT_PATCH(pv_cpu_ops.get_debugreg) == 3, "pv_cpu_ops");
static_assert(PARAVIRT_PATCH(pv_cpu_ops.usergs_sysret64) == 32, "usergs_sysret64");
static_assert(PARAVIRT_PATCH(pv_cpu_ops.iret) == 33, "iret");
static_assert(PARAVIRT_PATCH(pv_irq_ops.save_fl) == 37, "pv_irq_ops");
static_assert(PARAVIRT_PATCH(pv_mmu_ops.read_cr2) == 43, "pv_mmu_ops");
static_assert(PARAVIRT_PATCH(pv_mmu_ops.lazy_mode.enter) == 80, "lazy_mode");
static_assert(PARAVIRT_PATCH(pv_mmu_ops.set_fixmap) == 83, "set_fixmap");
static_assert(PARAVIRT_PATCH(pv_lock_ops.queued_spin_lock_slowpath) == 84, "pv_lock_ops");
static_assert(PARAVIRT_PATCH(pv_lock_ops.vcpu_is_preempted) == 88, "vcpu_is_preempted");
static_assert(PARAVIRT_NR_TYPES == 89, "89 patch types");
static_assert(sizeof(struct paravirt_patch_site) == 16, "patch-site record");

/*
 * Lazy modes: a hypervisor batches page-table updates (MMU) or CPU-state
 * updates across a context switch (CPU).  The mode is per CPU and only
 * changes with preemption disabled.
 */
static DEFINE_PER_CPU(enum paravirt_lazy_mode, paravirt_lazy_mode) = PARAVIRT_LAZY_NONE;

static inline void enter_lazy(enum paravirt_lazy_mode mode)
{
	BUG_ON(this_cpu_read(paravirt_lazy_mode) != PARAVIRT_LAZY_NONE);
	this_cpu_write(paravirt_lazy_mode, mode);
}

static void leave_lazy(enum paravirt_lazy_mode mode)
{
	BUG_ON(this_cpu_read(paravirt_lazy_mode) != mode);
	this_cpu_write(paravirt_lazy_mode, PARAVIRT_LAZY_NONE);
}

static bool preemptible_now(void)
{
	return preempt_count() == 0 && !irqs_disabled();
}

extern "C" {

void paravirt_enter_lazy_mmu(void)
{
	enter_lazy(PARAVIRT_LAZY_MMU);
}

void paravirt_leave_lazy_mmu(void)
{
	leave_lazy(PARAVIRT_LAZY_MMU);
}

void paravirt_flush_lazy_mmu(void)
{
	preempt_disable();
	if (paravirt_get_lazy_mode() == PARAVIRT_LAZY_MMU) {
		pv_mmu_ops.lazy_mode.leave();
		pv_mmu_ops.lazy_mode.enter();
	}
	preempt_enable();
}

/*
 * A switch away in MMU mode leaves it (flushing the batch); the task is
 * to resume the batch when it runs again.  Remembering that on the task
 * needs the thread flags, which arrive with processes: until then the
 * batch is flushed and not resumed, which only costs batching.
 */
void paravirt_start_context_switch(struct task_struct *prev)
{
	BUG_ON(preemptible_now());

	if (this_cpu_read(paravirt_lazy_mode) == PARAVIRT_LAZY_MMU)
		pv_mmu_ops.lazy_mode.leave();
	enter_lazy(PARAVIRT_LAZY_CPU);
}

void paravirt_end_context_switch(struct task_struct *next)
{
	BUG_ON(preemptible_now());
	leave_lazy(PARAVIRT_LAZY_CPU);
}

/* Interrupt and NMI handlers never batch, whatever the code they
 * interrupted was doing. */
enum paravirt_lazy_mode paravirt_get_lazy_mode(void)
{
	if (in_interrupt())
		return PARAVIRT_LAZY_NONE;
	return this_cpu_read(paravirt_lazy_mode);
}

void default_banner(void)
{
	printk(KERN_INFO "Booting paravirtualized kernel on %s\n", pv_info.name);
}

} /* extern "C" */


/*
 * The I/O delay of the "_p" port accessors: a write to the unused port
 * 0x80 by default, 0xed on boards where 0x80 is taken, a 2-microsecond
 * wait, or nothing.  Fixed during early start-up.
 */
extern "C" {
int io_delay_type __read_mostly = IO_DELAY_TYPE_0X80;
}
static int __initdata io_delay_override;

extern "C" void native_io_delay(void)
{
	switch (io_delay_type) {
	default:
	case IO_DELAY_TYPE_0X80:
		__asm__ __volatile__("outb %al, $0x80");
		break;
	case IO_DELAY_TYPE_0XED:
		__asm__ __volatile__("outb %al, $0xed");
		break;
	case IO_DELAY_TYPE_UDELAY:
		/* 2 microseconds: about what the port write takes on the
		 * machines that need another method. */
		udelay(2);
		break;
	case IO_DELAY_TYPE_NONE:
		break;
	}
}
EXPORT_SYMBOL(native_io_delay);

/* The boards whose port 0x80 is taken are recognised from their DMI data;
 * that check joins with DMI scanning.  A type chosen on the command line
 * always wins. */
extern "C" void __init io_delay_init(void)
{
	if (io_delay_override)
		return;
}

static int __init io_delay_param(char *s)
{
	if (!s)
		return -EINVAL;

	if (!strcmp(s, "0x80"))
		io_delay_type = IO_DELAY_TYPE_0X80;
	else if (!strcmp(s, "0xed"))
		io_delay_type = IO_DELAY_TYPE_0XED;
	else if (!strcmp(s, "udelay"))
		io_delay_type = IO_DELAY_TYPE_UDELAY;
	else if (!strcmp(s, "none"))
		io_delay_type = IO_DELAY_TYPE_NONE;
	else
		return -EINVAL;

	io_delay_override = 1;
	return 0;
}
early_param("io_delay", io_delay_param);

/* Without a hypervisor the queued slow path is used from now on; in a
 * guest the test-and-set lock stays, unless the guest code installs the
 * paravirtual slow path.  Called while the boot processor prepares the
 * others. */
extern "C" void native_pv_lock_init(void)
{
	if (!boot_cpu_has(X86_FEATURE_HYPERVISOR))
		static_branch_disable(&virt_spin_lock_key);
}
