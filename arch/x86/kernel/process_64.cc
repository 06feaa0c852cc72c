/* Thread state of the 64-bit kernel: the register dump of oops and WARN
 * reports. */
#include <asm/kdebug.h>
#include <asm/ptrace.h>
#include <asm/special_insns.h>
#include <tarel/printk.h>

#define MSR_FS_BASE 0xc0000100
#define MSR_GS_BASE 0xc0000101
#define MSR_KERNEL_GS_BASE 0xc0000102
#define X86_CR4_PKE_BIT (1UL << 22)

static unsigned long dump_rdmsr(unsigned int msr)
{
	u32 lo, hi;

	asm volatile("rdmsr" : "=a"(lo), "=d"(hi) : "c"(msr));
	return ((unsigned long)hi << 32) | lo;
}

#define read_seg(name, out) asm volatile("mov %%" #name ", %0" : "=r"(out))
#define read_dr(n, out) asm volatile("mov %%db" #n ", %0" : "=r"(out))

extern "C" void __show_regs(struct pt_regs *regs, enum show_regs_mode mode)
{
	unsigned long cr0, cr2, cr3, cr4, d0, d1, d2, d3, d6, d7;
	unsigned long fs, gs, shadowgs;
	unsigned int fsindex, gsindex, ds, es;

	/* The first line continues the one the caller printed. */
	show_iret_regs(regs);

	if (regs->orig_ax != (unsigned long)-1)
		printk(KERN_CONT " ORIG_RAX: %016lx\n", regs->orig_ax);
	else
		printk(KERN_CONT "\n");

	printk(KERN_DEFAULT "RAX: %016lx RBX: %016lx RCX: %016lx\n", regs->ax, regs->bx, regs->cx);
	printk(KERN_DEFAULT "RDX: %016lx RSI: %016lx RDI: %016lx\n", regs->dx, regs->si, regs->di);
	printk(KERN_DEFAULT "RBP: %016lx R08: %016lx R09: %016lx\n", regs->bp, regs->r8, regs->r9);
	printk(KERN_DEFAULT "R10: %016lx R11: %016lx R12: %016lx\n", regs->r10, regs->r11,
	       regs->r12);
	printk(KERN_DEFAULT "R13: %016lx R14: %016lx R15: %016lx\n", regs->r13, regs->r14,
	       regs->r15);

	if (mode == SHOW_REGS_SHORT)
		return;

	if (mode == SHOW_REGS_USER) {
		fs = dump_rdmsr(MSR_FS_BASE);
		shadowgs = dump_rdmsr(MSR_KERNEL_GS_BASE);
		printk(KERN_DEFAULT "FS:  %016lx GS:  %016lx\n", fs, shadowgs);
		return;
	}

	read_seg(ds, ds);
	read_seg(es, es);
	read_seg(fs, fsindex);
	read_seg(gs, gsindex);

	fs = dump_rdmsr(MSR_FS_BASE);
	gs = dump_rdmsr(MSR_GS_BASE);
	shadowgs = dump_rdmsr(MSR_KERNEL_GS_BASE);

	cr0 = native_read_cr0();
	cr2 = read_cr2();
	cr3 = __read_cr3();
	cr4 = __read_cr4();

	printk(KERN_DEFAULT "FS:  %016lx(%04x) GS:%016lx(%04x) knlGS:%016lx\n", fs, fsindex & 0xffff,
	       gs, gsindex & 0xffff, shadowgs);
	printk(KERN_DEFAULT "CS:  %04lx DS: %04x ES: %04x CR0: %016lx\n", regs->cs, ds & 0xffff,
	       es & 0xffff, cr0);
	printk(KERN_DEFAULT "CR2: %016lx CR3: %016lx CR4: %016lx\n", cr2, cr3, cr4);

	read_dr(0, d0);
	read_dr(1, d1);
	read_dr(2, d2);
	read_dr(3, d3);
	read_dr(6, d6);
	read_dr(7, d7);

	/* Only debug registers in use are worth a line. */
	if (!(d0 == 0 && d1 == 0 && d2 == 0 && d3 == 0 && d6 == 0xffff0ff0 && d7 == 0x400)) {
		printk(KERN_DEFAULT "DR0: %016lx DR1: %016lx DR2: %016lx\n", d0, d1, d2);
		printk(KERN_DEFAULT "DR3: %016lx DR6: %016lx DR7: %016lx\n", d3, d6, d7);
	}

	if (cr4 & X86_CR4_PKE_BIT) {
		u32 pkru, edx;

		asm volatile(".byte 0x0f, 0x01, 0xee" : "=a"(pkru), "=d"(edx) : "c"(0));
		printk(KERN_DEFAULT "PKRU: %08x\n", pkru);
	}
}

/*
 * The context switch and the thread state of new tasks.
 */
#include <asm/cpufeature.h>
#include <asm/desc.h>
#include <asm/fpu/internal.h>
#include <asm/msr.h>
#include <asm/paravirt.h>
#include <asm/processor.h>
#include <asm/segment.h>
#include <asm/switch_to.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/smp.h>
#include <tarel/string.h>

#define savesegment(seg, value) asm volatile("mov %%" #seg ", %0" : "=r"(value) : : "memory")
#define loadsegment(seg, value) asm volatile("mov %0, %%" #seg : : "r"((unsigned int)(value)) : "memory")

#include <asm/nospec-branch.h>
#include <asm/task_modes.h>
#include <tarel/jump_label.h>

/* What the entry code's assembly assumes (arch/x86/entry/calling.h). */
static_assert(offsetof(struct task_struct, thread_info.flags) == 0, "TI_flags");
static_assert(offsetof(struct task_struct, thread_info.preempt_lazy_count) == 12,
	      "TI_preempt_lazy_count");
static_assert(TIF_NEED_RESCHED_LAZY == 18, "TIF_NEED_RESCHED_LAZY_BIT");
static_assert(PREEMPT_NEED_RESCHED == 0x80000000U, "PREEMPT_NEED_RESCHED_BIT31");
static_assert(X86_FEATURE_RSB_CTXSW % 32 == 19, "RSB_CTXSW_BIT");

enum which_selector { FS, GS };

static void load_seg(enum which_selector which, unsigned short index)
{
	if (which == FS)
		loadsegment(fs, index);
	else
		native_load_gs_index(index);
}

/* Loads the next task's FS or GS: a selector above 3 brings its own base;
 * a null one needs the base register written, unless nothing changes. */
static void load_seg_legacy(unsigned short prev_index, unsigned long prev_base,
			    unsigned short next_index, unsigned long next_base,
			    enum which_selector which)
{
	if (likely(next_index <= 3)) {
		if (next_base == 0) {
			/* Processors that keep the old base when a null
			 * selector is loaded get a non-null one first. */
			if (boot_cpu_has_bug(X86_BUG_NULL_SEG)) {
				load_seg(which, __USER_DS);
				load_seg(which, next_index);
			} else if (likely(prev_index | next_index | prev_base)) {
				load_seg(which, next_index);
			}
		} else {
			if (prev_index != next_index)
				load_seg(which, next_index);
			wrmsrl(which == FS ? MSR_FS_BASE : MSR_KERNEL_GS_BASE, next_base);
		}
	} else {
		load_seg(which, next_index);
	}
}

/* The indirect-branch flag asks for the slow path only while the
 * conditional protection is on. */
static inline unsigned long switch_work_mask(unsigned long mask)
{
	if (!static_branch_unlikely(&switch_to_cond_stibp))
		mask &= ~_TIF_SPEC_IB;
	return mask;
}

static void load_TLS(const struct thread_struct *t, unsigned int cpu)
{
	struct desc_struct *gdt = get_cpu_gdt_rw(cpu);
	unsigned int i;

	for (i = 0; i < GDT_ENTRY_TLS_ENTRIES; i++)
		write_gdt_entry(gdt, GDT_ENTRY_TLS_MIN + i, &t->tls_array[i], 0);
}

/* The register half of a switch, on next_p's stack with interrupts off;
 * __switch_to_asm has saved prev_p's callee-saved registers and stack
 * pointer.  Returns prev_p. */
extern "C" __visible struct task_struct *__switch_to(struct task_struct *prev_p,
						     struct task_struct *next_p)
{
	struct thread_struct *prev = &prev_p->thread;
	struct thread_struct *next = &next_p->thread;
	unsigned int cpu = (unsigned int)smp_processor_id();

	switch_fpu_prepare(&prev->fpu, (int)cpu);

	/* A non-null selector implies its base: the saved one is stale. */
	savesegment(fs, prev->fsindex);
	if (prev->fsindex)
		prev->fsbase = 0;
	savesegment(gs, prev->gsindex);
	if (prev->gsindex)
		prev->gsbase = 0;

	load_TLS(next, cpu);

	savesegment(es, prev->es);
	if (unlikely(next->es | prev->es))
		loadsegment(es, next->es);
	savesegment(ds, prev->ds);
	if (unlikely(next->ds | prev->ds))
		loadsegment(ds, next->ds);

	load_seg_legacy(prev->fsindex, prev->fsbase, next->fsindex, next->fsbase, FS);
	load_seg_legacy(prev->gsindex, prev->gsbase, next->gsindex, next->gsbase, GS);

	switch_fpu_finish(&next->fpu, (int)cpu);

	this_cpu_write(current_task, next_p);
	this_cpu_write(cpu_tss_rw.x86_tss.sp1, (unsigned long)task_stack_page(next_p) + THREAD_SIZE);

	if (unlikely((task_thread_info(next_p)->flags & switch_work_mask(_TIF_WORK_CTXSW_NEXT)) ||
		     (task_thread_info(prev_p)->flags & switch_work_mask(_TIF_WORK_CTXSW_PREV))))
		__switch_to_xtra(prev_p, next_p);

	/* A SYSRET on such processors can leave an SS whose cached
	 * attributes are unusable. */
	if (boot_cpu_has_bug(X86_BUG_SYSRET_SS_ATTRS)) {
		unsigned short ss_sel;

		savesegment(ss, ss_sel);
		if (ss_sel != __KERNEL_DS)
			loadsegment(ss, __KERNEL_DS);
	}
	return prev_p;
}

/* A new task's stack: the switch frame that ret_from_fork returns
 * through, and below the stack's top its register frame. */
struct fork_frame {
	struct inactive_task_frame frame;
	struct pt_regs regs;
};

extern "C" int copy_thread_tls(unsigned long clone_flags, unsigned long sp, unsigned long arg,
			       struct task_struct *p, unsigned long tls)
{
	struct fork_frame *fork_frame;
	struct inactive_task_frame *frame;
	struct pt_regs *childregs;

	childregs = task_pt_regs(p);
	fork_frame = container_of(childregs, struct fork_frame, regs);
	frame = &fork_frame->frame;
	frame->flags = X86_EFLAGS_FIXED;
	frame->bp = 0;
	frame->ret_addr = (unsigned long)ret_from_fork;
	p->thread.sp = (unsigned long)fork_frame;
	p->thread.io_bitmap_ptr = nullptr;

	savesegment(gs, p->thread.gsindex);
	p->thread.gsbase = p->thread.gsindex ? 0 : current->thread.gsbase;
	savesegment(fs, p->thread.fsindex);
	p->thread.fsbase = p->thread.fsindex ? 0 : current->thread.fsbase;
	savesegment(es, p->thread.es);
	savesegment(ds, p->thread.ds);
	memset(p->thread.ptrace_bps, 0, sizeof(p->thread.ptrace_bps));

	if (unlikely(p->flags & PF_KTHREAD)) {
		/* ret_from_fork calls sp(arg). */
		memset(childregs, 0, sizeof(struct pt_regs));
		frame->bx = sp;
		frame->r12 = arg;
		return 0;
	}
	/* Temporary: user threads (their register frame, I/O bitmap and
	 * TLS) come with process creation. */
	return -EINVAL;
}
