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
