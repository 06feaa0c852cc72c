/* Paravirtual operations: every privileged operation a hypervisor may want
 * to intercept is called through one of six tables of function pointers.
 * On bare hardware the tables hold the native operations; a hypervisor's
 * guest set-up overwrites slots at boot, before the call sites are
 * patched.
 *
 * The patch type of a call site is its slot's position when the six
 * tables are laid end to end (struct paravirt_patch_template): 89 slots,
 * types 0 to 88.  The layouts are fixed; the static_asserts in
 * arch/x86/kernel/paravirt.cc check every table's first type. */
#ifndef _ASM_X86_PARAVIRT_H
#define _ASM_X86_PARAVIRT_H

#include <tarel/compiler.h>
#include <tarel/jump_label.h>
#include <tarel/types.h>

struct desc_ptr;
struct desc_struct;
struct gate_struct;
struct mm_struct;
struct task_struct;
struct thread_struct;
struct cpumask;
struct flush_tlb_info;
struct mmu_gather;
struct qspinlock;

struct pv_info {
	unsigned int kernel_rpl;
	int shared_kernel_pmd;
	u16 extra_user_64bit_cs;
	const char *name;
};

/* A slot whose target preserves every register but the result. */
struct paravirt_callee_save {
	void *func;
};

struct pv_init_ops {
	/* Writes the bytes for one call site; returns how many. */
	unsigned (*patch)(u8 type, u16 clobbers, void *insnbuf, unsigned long addr,
			  unsigned len);
};

struct pv_time_ops {
	unsigned long long (*sched_clock)(void);
	unsigned long long (*steal_clock)(int cpu);
};

struct pv_cpu_ops {
	unsigned long (*get_debugreg)(int regno);
	void (*set_debugreg)(int regno, unsigned long value);
	unsigned long (*read_cr0)(void);
	void (*write_cr0)(unsigned long);
	void (*write_cr4)(unsigned long);
	unsigned long (*read_cr8)(void);
	void (*write_cr8)(unsigned long);
	void (*load_tr_desc)(void);
	void (*load_gdt)(const struct desc_ptr *);
	void (*load_idt)(const struct desc_ptr *);
	void (*set_ldt)(const void *desc, unsigned entries);
	unsigned long (*store_tr)(void);
	void (*load_tls)(struct thread_struct *t, unsigned int cpu);
	void (*load_gs_index)(unsigned int idx);
	void (*write_ldt_entry)(struct desc_struct *ldt, int entrynum, const void *desc);
	void (*write_gdt_entry)(struct desc_struct *, int entrynum, const void *desc, int size);
	void (*write_idt_entry)(struct gate_struct *, int entrynum, const struct gate_struct *gate);
	void (*alloc_ldt)(struct desc_struct *ldt, unsigned entries);
	void (*free_ldt)(struct desc_struct *ldt, unsigned entries);
	void (*load_sp0)(unsigned long sp0);
	void (*set_iopl_mask)(unsigned mask);
	void (*wbinvd)(void);
	void (*io_delay)(void);
	void (*cpuid)(unsigned int *eax, unsigned int *ebx, unsigned int *ecx, unsigned int *edx);
	u64 (*read_msr)(unsigned int msr);
	void (*write_msr)(unsigned int msr, unsigned low, unsigned high);
	u64 (*read_msr_safe)(unsigned int msr, int *err);
	int (*write_msr_safe)(unsigned int msr, unsigned low, unsigned high);
	u64 (*read_pmc)(int counter);
	/* Entry-code targets, jumped to (never returning to the site). */
	void (*usergs_sysret64)(void);
	void (*iret)(void);
	void (*swapgs)(void);
	void (*start_context_switch)(struct task_struct *prev);
	void (*end_context_switch)(struct task_struct *next);
};

struct pv_irq_ops {
	struct paravirt_callee_save save_fl;
	struct paravirt_callee_save restore_fl;
	struct paravirt_callee_save irq_disable;
	struct paravirt_callee_save irq_enable;
	void (*safe_halt)(void);
	void (*halt)(void);
};

struct pv_lazy_ops {
	void (*enter)(void);
	void (*leave)(void);
	void (*flush)(void);
};

/* Page-table entries travel as their raw 64-bit values. */
struct pv_mmu_ops {
	unsigned long (*read_cr2)(void);
	void (*write_cr2)(unsigned long);
	unsigned long (*read_cr3)(void);
	void (*write_cr3)(unsigned long);
	void (*activate_mm)(struct mm_struct *prev, struct mm_struct *next);
	void (*dup_mmap)(struct mm_struct *oldmm, struct mm_struct *mm);
	void (*exit_mmap)(struct mm_struct *mm);
	void (*flush_tlb_user)(void);
	void (*flush_tlb_kernel)(void);
	void (*flush_tlb_one_user)(unsigned long addr);
	void (*flush_tlb_others)(const struct cpumask *cpus, const struct flush_tlb_info *info);
	void (*tlb_remove_table)(struct mmu_gather *tlb, void *table);
	int (*pgd_alloc)(struct mm_struct *mm);
	void (*pgd_free)(struct mm_struct *mm, u64 *pgd);
	void (*alloc_pte)(struct mm_struct *mm, unsigned long pfn);
	void (*alloc_pmd)(struct mm_struct *mm, unsigned long pfn);
	void (*alloc_pud)(struct mm_struct *mm, unsigned long pfn);
	void (*alloc_p4d)(struct mm_struct *mm, unsigned long pfn);
	void (*release_pte)(unsigned long pfn);
	void (*release_pmd)(unsigned long pfn);
	void (*release_pud)(unsigned long pfn);
	void (*release_p4d)(unsigned long pfn);
	void (*set_pte)(u64 *ptep, u64 pteval);
	void (*set_pte_at)(struct mm_struct *mm, unsigned long addr, u64 *ptep, u64 pteval);
	void (*set_pmd)(u64 *pmdp, u64 pmdval);
	u64 (*ptep_modify_prot_start)(struct mm_struct *mm, unsigned long addr, u64 *ptep);
	void (*ptep_modify_prot_commit)(struct mm_struct *mm, unsigned long addr, u64 *ptep,
					u64 pte);
	struct paravirt_callee_save pte_val;
	struct paravirt_callee_save make_pte;
	struct paravirt_callee_save pgd_val;
	struct paravirt_callee_save make_pgd;
	void (*set_pud)(u64 *pudp, u64 pudval);
	struct paravirt_callee_save pmd_val;
	struct paravirt_callee_save make_pmd;
	struct paravirt_callee_save pud_val;
	struct paravirt_callee_save make_pud;
	void (*set_p4d)(u64 *p4dp, u64 p4dval);
	struct pv_lazy_ops lazy_mode;
	void (*set_fixmap)(unsigned idx, unsigned long phys, u64 flags);
};

struct pv_lock_ops {
	void (*queued_spin_lock_slowpath)(struct qspinlock *lock, u32 val);
	struct paravirt_callee_save queued_spin_unlock;
	void (*wait)(u8 *ptr, u8 val);
	void (*kick)(int cpu);
	struct paravirt_callee_save vcpu_is_preempted;
};

/* The six tables end to end: slot n is patch type n. */
struct paravirt_patch_template {
	struct pv_init_ops pv_init_ops;
	struct pv_time_ops pv_time_ops;
	struct pv_cpu_ops pv_cpu_ops;
	struct pv_irq_ops pv_irq_ops;
	struct pv_mmu_ops pv_mmu_ops;
	struct pv_lock_ops pv_lock_ops;
};

#define PARAVIRT_PATCH(x) (__builtin_offsetof(struct paravirt_patch_template, x) / sizeof(void *))
#define PARAVIRT_NR_TYPES (sizeof(struct paravirt_patch_template) / sizeof(void *))

/* One call site of the image (16 bytes, between __parainstructions and
 * __parainstructions_end). */
struct paravirt_patch_site {
	u8 *instr;
	u8 instrtype;
	u8 len;
	u16 clobbers;
};

/* PV_CALLEE_SAVE_REGS_THUNK(func): defines __raw_callee_save_<func>, which
 * calls func (arguments in the usual registers) preserving every register
 * but the result, for slots called as register-preserving.  The extra
 * eight bytes keep the stack aligned as the calling convention wants. */
#define PV_CALLEE_SAVE_REGS_THUNK(func)                                          \
	__asm__(".pushsection .text, \"ax\"\n"                                   \
		".globl __raw_callee_save_" #func "\n"                           \
		".type __raw_callee_save_" #func ", @function\n"                 \
		"__raw_callee_save_" #func ":\n"                                 \
		"	push %rcx\n"                                             \
		"	push %rdx\n"                                             \
		"	push %rsi\n"                                             \
		"	push %rdi\n"                                             \
		"	push %r8\n"                                              \
		"	push %r9\n"                                              \
		"	push %r10\n"                                             \
		"	push %r11\n"                                             \
		"	sub $8, %rsp\n"                                          \
		"	call " #func "\n"                                        \
		"	add $8, %rsp\n"                                          \
		"	pop %r11\n"                                              \
		"	pop %r10\n"                                              \
		"	pop %r9\n"                                               \
		"	pop %r8\n"                                               \
		"	pop %rdi\n"                                              \
		"	pop %rsi\n"                                              \
		"	pop %rdx\n"                                              \
		"	pop %rcx\n"                                              \
		"	ret\n"                                                   \
		".size __raw_callee_save_" #func ", .-__raw_callee_save_" #func "\n" \
		".popsection")

/* Registers a site may destroy. */
#define CLBR_NONE 0
#define CLBR_EAX (1 << 0)
#define CLBR_ECX (1 << 1)
#define CLBR_EDX (1 << 2)
#define CLBR_EDI (1 << 3)
#define CLBR_ESI (1 << 4)
#define CLBR_R8 (1 << 5)
#define CLBR_R9 (1 << 6)
#define CLBR_R10 (1 << 7)
#define CLBR_R11 (1 << 8)
#define CLBR_ANY ((1 << 9) - 1)
#define CLBR_RET_REG CLBR_EAX

enum paravirt_lazy_mode {
	PARAVIRT_LAZY_NONE,
	PARAVIRT_LAZY_MMU,
	PARAVIRT_LAZY_CPU,
};

/* I/O delay methods ("io_delay="). */
enum {
	IO_DELAY_TYPE_0X80 = 0,
	IO_DELAY_TYPE_0XED = 1,
	IO_DELAY_TYPE_UDELAY = 2,
	IO_DELAY_TYPE_NONE = 3,
};

extern "C" {
extern struct pv_info pv_info;
extern struct pv_init_ops pv_init_ops;
extern struct pv_time_ops pv_time_ops;
extern struct pv_cpu_ops pv_cpu_ops;
extern struct pv_irq_ops pv_irq_ops;
extern struct pv_mmu_ops pv_mmu_ops;
extern struct pv_lock_ops pv_lock_ops;

extern struct paravirt_patch_site __parainstructions[];
extern struct paravirt_patch_site __parainstructions_end[];

unsigned native_patch(u8 type, u16 clobbers, void *insnbuf, unsigned long addr, unsigned len);
unsigned paravirt_patch_default(u8 type, u16 clobbers, void *insnbuf, unsigned long addr,
				unsigned len);
unsigned paravirt_patch_insns(void *insnbuf, unsigned len, const char *start, const char *end);
unsigned paravirt_patch_call(void *insnbuf, const void *target, unsigned long addr, unsigned len);
unsigned paravirt_patch_jmp(void *insnbuf, const void *target, unsigned long addr, unsigned len);
unsigned paravirt_patch_ident_32(void *insnbuf, unsigned len);
unsigned paravirt_patch_ident_64(void *insnbuf, unsigned len);

void _paravirt_nop(void);
u32 _paravirt_ident_32(u32 x);
u64 _paravirt_ident_64(u64 x);

bool pv_is_native_spin_unlock(void);
bool pv_is_native_vcpu_is_preempted(void);

void paravirt_enter_lazy_mmu(void);
void paravirt_leave_lazy_mmu(void);
void paravirt_flush_lazy_mmu(void);
void paravirt_start_context_switch(struct task_struct *prev);
void paravirt_end_context_switch(struct task_struct *next);
enum paravirt_lazy_mode paravirt_get_lazy_mode(void);

void default_banner(void);

void native_io_delay(void);
void io_delay_init(void);
extern int io_delay_type;

/* Native targets of the entry code (arch/x86/entry/entry_64.S). */
void native_iret(void);
void native_usergs_sysret64(void);
void native_load_gs_index(unsigned int selector);
}

/* On while a hypervisor's steal clock reports the time it ran other
 * guests on each of our CPUs (never on bare hardware). */
extern "C" {
DECLARE_STATIC_KEY_FALSE(paravirt_steal_enabled);
}

static inline u64 paravirt_steal_clock(int cpu)
{
	return pv_time_ops.steal_clock(cpu);
}

#endif
