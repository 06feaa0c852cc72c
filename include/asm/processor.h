/* The processor record of each CPU, the boot processor's record, and the
 * CPUID instruction.
 *
 * Shared with the per-processor set-up code (traps, entry): add to it,
 * keep what is here. */
#ifndef _ASM_X86_PROCESSOR_H
#define _ASM_X86_PROCESSOR_H

#include <asm/cpufeatures.h>
#include <asm/page_64_types.h>
#include <tarel/compiler.h>
#include <tarel/percpu-defs.h>
#include <tarel/types.h>

/* Vendor numbers (cpuinfo_x86.x86_vendor).  Numbers below X86_VENDOR_NUM
 * are known vendors; each has a slot in the vendor table. */
#define X86_VENDOR_INTEL 0
#define X86_VENDOR_AMD 2
#define X86_VENDOR_CENTAUR 5
#define X86_VENDOR_NUM 9
#define X86_VENDOR_UNKNOWN 0xff

/* One processor's identity, capabilities and topology.  Filled by the
 * identification passes (arch/x86/kernel/cpu/identify.cc). */
struct cpuinfo_x86 {
	u8 x86;           /* family, extended family added for family 15 */
	u8 x86_vendor;    /* X86_VENDOR_* */
	u8 x86_model;     /* extended model added for family 6 and above */
	u8 x86_stepping;
	int x86_tlbsize;  /* TLB entries (AMD cache-size code) */
	u8 x86_virt_bits;
	u8 x86_phys_bits;
	u8 x86_coreid_bits; /* APIC-id bits that number cores */
	u8 cu_id;         /* compute-unit id; 0xff when unknown */
	u32 extended_cpuid_level; /* highest extended leaf, 0 if none */
	int cpuid_level;  /* highest basic leaf */
	union {
		u32 x86_capability[NCAPINTS + NBUGINTS];
		/* Whole words for the bit operations. */
		unsigned long x86_capability_alignment;
	};
	char x86_vendor_id[16];
	char x86_model_id[64];
	unsigned int x86_cache_size;  /* KB */
	int x86_cache_alignment;      /* bytes */
	int x86_cache_max_rmid;       /* -1 without cache monitoring */
	int x86_cache_occ_scale;      /* -1 without cache monitoring */
	int x86_power;                /* CPUID 0x80000007 EDX */
	unsigned long loops_per_jiffy;
	u16 x86_max_cores;            /* cores per package */
	u16 apicid;
	u16 initial_apicid;           /* as CPUID reports it */
	u16 x86_clflush_size;
	u16 booted_cores;
	u16 phys_proc_id;
	u16 logical_proc_id;
	u16 cpu_core_id;
	u16 cpu_index;
	u32 microcode;
	/* Physical-address bits the L1 cache tags use. */
	u8 x86_cache_bits;
	unsigned initialized : 1;
};

extern "C" {
/* The boot processor's record; after bring-up it holds the features all
 * processors share and the bugs any of them has. */
extern struct cpuinfo_x86 boot_cpu_data;

/* Last-level TLB sizes found by the vendor code, reported at boot. */
extern u16 tlb_lli_4k, tlb_lli_2m, tlb_lli_4m;
extern u16 tlb_lld_4k, tlb_lld_2m, tlb_lld_4m, tlb_lld_1g;

/* The early identification of the boot processor, from architecture
 * set-up, before the early options are parsed. */
void early_cpu_init(void);
/* The full identification of the boot processor (first step of
 * check_bugs) and of a secondary processor during its bring-up. */
void identify_boot_cpu(void);
void identify_secondary_cpu(struct cpuinfo_x86 *c);
void print_cpu_info(struct cpuinfo_x86 *c);
/* After a late microcode load: warns when CPUID changed. */
void microcode_check(void);
/* Selects the mitigations of the processor's flaws and prints them. */
void check_bugs(void);
}
DECLARE_PER_CPU(struct cpuinfo_x86, cpu_info);
#define cpu_data(cpu) per_cpu(cpu_info, cpu)

/* CPUID: leaf in eax, subleaf in ecx.  A host test process has no use for
 * the real instruction: its builds ask a programmable fake processor
 * (tests/host/support/fake_cpu.cc) instead. */
#ifdef TAREL_HOSTED
extern "C" void tarel_host_cpuid(unsigned int *eax, unsigned int *ebx, unsigned int *ecx,
				 unsigned int *edx);
static inline void native_cpuid(unsigned int *eax, unsigned int *ebx, unsigned int *ecx,
				unsigned int *edx)
{
	tarel_host_cpuid(eax, ebx, ecx, edx);
}
#else
static inline void native_cpuid(unsigned int *eax, unsigned int *ebx, unsigned int *ecx,
				unsigned int *edx)
{
	/* ecx is an input too: the subleaf of the leaves that have them. */
	__asm__ __volatile__("cpuid"
			     : "=a"(*eax), "=b"(*ebx), "=c"(*ecx), "=d"(*edx)
			     : "0"(*eax), "2"(*ecx)
			     : "memory");
}
#endif

/* CPUID leaf op, subleaf 0. */
static inline void cpuid(unsigned int op, unsigned int *eax, unsigned int *ebx,
			 unsigned int *ecx, unsigned int *edx)
{
	*eax = op;
	*ecx = 0;
	native_cpuid(eax, ebx, ecx, edx);
}

/* CPUID leaf op, subleaf count. */
static inline void cpuid_count(unsigned int op, int count, unsigned int *eax,
			       unsigned int *ebx, unsigned int *ecx, unsigned int *edx)
{
	*eax = op;
	*ecx = (unsigned int)count;
	native_cpuid(eax, ebx, ecx, edx);
}

static inline unsigned int cpuid_eax(unsigned int op)
{
	unsigned int eax, ebx, ecx, edx;

	cpuid(op, &eax, &ebx, &ecx, &edx);
	return eax;
}

static inline unsigned int cpuid_ebx(unsigned int op)
{
	unsigned int eax, ebx, ecx, edx;

	cpuid(op, &eax, &ebx, &ecx, &edx);
	return ebx;
}

static inline unsigned int cpuid_ecx(unsigned int op)
{
	unsigned int eax, ebx, ecx, edx;

	cpuid(op, &eax, &ebx, &ecx, &edx);
	return ecx;
}

static inline unsigned int cpuid_edx(unsigned int op)
{
	unsigned int eax, ebx, ecx, edx;

	cpuid(op, &eax, &ebx, &ecx, &edx);
	return edx;
}

/* Family, model and stepping from a CPUID 1 EAX signature: the extended
 * family counts only for base family 15, the extended model only for
 * family 6 and above. */
static inline unsigned int x86_family(unsigned int sig)
{
	unsigned int x86 = (sig >> 8) & 0xf;

	if (x86 == 0xf)
		x86 += (sig >> 20) & 0xff;
	return x86;
}

static inline unsigned int x86_model(unsigned int sig)
{
	unsigned int fam = x86_family(sig);
	unsigned int model = (sig >> 4) & 0xf;

	if (fam >= 0x6)
		model += ((sig >> 16) & 0xf) << 4;
	return model;
}

static inline unsigned int x86_stepping(unsigned int sig)
{
	return sig & 0xf;
}


/*
 * Per-processor state of the entry code: the task-state segment with its
 * stacks, the exception (IST) stacks and the interrupt stack.
 */

/* The hardware task-state segment of 64-bit mode (104 bytes, packed):
 * sp0 is the stack the processor switches to on an entry from user mode
 * (the entry stack), sp1 the top of the current task's stack (the entry
 * code moves there), ist[] the interrupt-stack-table slots 1..7. */
struct x86_hw_tss {
	u32 reserved1;
	u64 sp0;
	u64 sp1;
	u64 sp2;
	u64 reserved2;
	u64 ist[7];
	u32 reserved3;
	u32 reserved4;
	u16 reserved5;
	u16 io_bitmap_base;
} __packed;

/* The I/O permission bitmap: one bit per port, plus the terminating long
 * of all ones that the processor may read past the last port. */
#define IO_BITMAP_BITS 65536
#define IO_BITMAP_BYTES (IO_BITMAP_BITS / 8)
#define IO_BITMAP_LONGS (IO_BITMAP_BYTES / sizeof(long))
#define IO_BITMAP_OFFSET __builtin_offsetof(struct tss_struct, io_bitmap)
/* The segment limit covers the bitmap and its terminating long:
 * 104 + 8192 + 8 - 1 = 8303. */
#define __KERNEL_TSS_LIMIT (IO_BITMAP_OFFSET + IO_BITMAP_BYTES + sizeof(unsigned long) - 1)

struct tss_struct {
	struct x86_hw_tss x86_tss;
	unsigned long io_bitmap[IO_BITMAP_LONGS + 1];
} __aligned(4096);

static_assert(sizeof(struct x86_hw_tss) == 104, "hardware TSS layout");
static_assert(IO_BITMAP_OFFSET == 104, "I/O bitmap right after the hardware TSS");

/* IST slots (1-based in gates, 0-based in x86_hw_tss.ist[]). */
#define DOUBLEFAULT_STACK 1
#define NMI_STACK 2
#define DEBUG_STACK 3
#define MCE_STACK 4
#ifndef N_EXCEPTION_STACKS
#define N_EXCEPTION_STACKS 4
#endif
#define EXCEPTION_STKSZ 8192
#define DEBUG_STKSZ 16384
/* IST 1-4: 8 KiB each except the 16 KiB debug stack. */
#define EXCEPTION_STACKS_SIZE ((N_EXCEPTION_STACKS - 1) * EXCEPTION_STKSZ + DEBUG_STKSZ)

#ifndef IRQ_STACK_SIZE
#define IRQ_STACK_SIZE (16 * 1024)
#endif

/* The interrupt stack. */
union irq_stack_union {
	char irq_stack[IRQ_STACK_SIZE];
} __aligned(4096);

/* The first IST stack tops, kept when the TSS slots are changed. */
struct orig_ist {
	unsigned long ist[7];
};

/* The stack the processor enters on from user mode (TSS sp0); the entry
 * code leaves it for the task stack almost at once. */
struct entry_stack_page {
	unsigned long words[4096 / sizeof(unsigned long)];
} __aligned(4096);

DECLARE_PER_CPU(struct tss_struct, cpu_tss_rw);
DECLARE_PER_CPU(struct entry_stack_page, entry_stack_storage);
DECLARE_PER_CPU(struct orig_ist, orig_ist);
DECLARE_PER_CPU(union irq_stack_union, irq_stack_union);
DECLARE_PER_CPU(char *, irq_stack_ptr);
DECLARE_PER_CPU(unsigned int, irq_count);
DECLARE_PER_CPU(unsigned long, debug_stack_addr);
DECLARE_PER_CPU(int, debug_stack_usage);
DECLARE_PER_CPU(u32, debug_idt_ctr);

extern "C" {
/* The calling processor's own state: GDT, IDT, TSS and stacks,
 * system-call registers, debug registers.  Start-up only. */
void cpu_init(void);
/* Parks this processor for good (halt, restart, the others' stop). */
__attribute__((__noreturn__)) void stop_this_cpu(void *dummy);
void syscall_init(void);
void load_direct_gdt(int cpu);
void load_fixmap_gdt(int cpu);
void switch_to_new_gdt(int cpu);
void load_percpu_segment(int cpu);
/* True on this processor's debug stack (or while a debug trap runs). */
bool is_debug_stack(unsigned long addr);
void debug_stack_set_zero(void);
void debug_stack_reset(void);

/* The system-call entries programmed into the MSRs. */
void entry_SYSCALL_64(void);
void entry_SYSCALL_compat(void);
void entry_SYSENTER_compat(void);
extern const char __end_entry_SYSENTER_compat[];
}

/* The top of this processor's current task stack (TSS sp1). */
static inline unsigned long current_top_of_stack(void)
{
	return this_cpu_read(cpu_tss_rw.x86_tss.sp1);
}

static inline void native_load_sp0(unsigned long sp0)
{
	this_cpu_write(cpu_tss_rw.x86_tss.sp0, sp0);
}

static inline void native_wbinvd(void)
{
	__asm__ __volatile__("wbinvd" ::: "memory");
}

/* Serialises this processor: instructions after it are fetched anew, so
 * text this processor (or another) just changed runs as written.  IRET
 * serialises at every privilege level: an interrupt frame for the next
 * instruction, on the current stack. */
static inline void sync_core(void)
{
#ifndef TAREL_HOSTED
	unsigned long tmp;

	__asm__ __volatile__("mov %%ss, %0\n\t"
			     "pushq %0\n\t"
			     "pushq %%rsp\n\t"
			     "addq $8, (%%rsp)\n\t"
			     "pushfq\n\t"
			     "mov %%cs, %0\n\t"
			     "pushq %0\n\t"
			     "pushq $1f\n\t"
			     "iretq\n"
			     "1:"
			     : "=&r"(tmp)
			     :
			     : "cc", "memory");
#endif
}

static __always_inline void rep_nop(void)
{
	__asm__ __volatile__("rep; nop" ::: "memory");
}

/* A hint that the cache line holding x will be written soon.  It never
 * faults and changes no state; processors without the write prefetch run
 * it as a no-op hint (the 0F 0D opcode group). */
static __always_inline void prefetchw(const void *x)
{
	__asm__ __volatile__("prefetchw %0" : : "m"(*(const char *)x));
}

/* The size of a task's user space: 47 bits less one page; a task with a
 * 32-bit address space (TIF_ADDR32) gets 3 GiB with the ADDR_LIMIT_3GB
 * personality, else 4 GiB less two pages.  Users include tarel/sched.h
 * (the task and its flags) and tarel/personality.h. */
#define TASK_SIZE_MAX ((_AC(1, UL) << __VIRTUAL_MASK_SHIFT) - PAGE_SIZE)
#define IA32_PAGE_OFFSET ((current->personality & ADDR_LIMIT_3GB) ? 0xc0000000UL : 0xffffe000UL)
#define TASK_SIZE_OF(tsk)                                                        \
	(test_tsk_thread_flag((tsk), TIF_ADDR32) ? IA32_PAGE_OFFSET : TASK_SIZE_MAX)
#define TASK_SIZE TASK_SIZE_OF(current)

#endif
