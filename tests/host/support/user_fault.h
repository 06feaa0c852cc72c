/* Faults of a host test process taken the kernel's way.
 *
 * While a HostFaultFixups object lives, a SIGSEGV or SIGBUS raised by an
 * instruction listed in the program's exception table goes through the
 * kernel's own fix-up path (fixup_exception with the page-fault trap
 * number, arch/x86/mm/extable.cc): the handler named by the entry repairs
 * the register frame and the instruction resumes at its continuation, as
 * after a page fault in the kernel.  Any other fault is fatal.
 *
 * GuardedPages gives two pages; the second gets the protection a case
 * chooses, so that an access runs into it at a chosen distance.  The test
 * process's memory lies below the user address limit (0x7ffffffff000), so
 * it plays user memory; moving current->thread.addr_limit moves the
 * limit. */
#ifndef TAREL_HOST_USER_FAULT_H
#define TAREL_HOST_USER_FAULT_H

#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <asm/ptrace.h>

extern "C" int fixup_exception(struct pt_regs *regs, int trapnr);

namespace host_fault {

/* Fix-ups applied since the last reset. */
inline volatile sig_atomic_t fixups;

inline void to_regs(const mcontext_t &m, struct pt_regs *r)
{
	r->r15 = m.gregs[REG_R15];
	r->r14 = m.gregs[REG_R14];
	r->r13 = m.gregs[REG_R13];
	r->r12 = m.gregs[REG_R12];
	r->bp = m.gregs[REG_RBP];
	r->bx = m.gregs[REG_RBX];
	r->r11 = m.gregs[REG_R11];
	r->r10 = m.gregs[REG_R10];
	r->r9 = m.gregs[REG_R9];
	r->r8 = m.gregs[REG_R8];
	r->ax = m.gregs[REG_RAX];
	r->cx = m.gregs[REG_RCX];
	r->dx = m.gregs[REG_RDX];
	r->si = m.gregs[REG_RSI];
	r->di = m.gregs[REG_RDI];
	r->orig_ax = m.gregs[REG_ERR];
	r->ip = m.gregs[REG_RIP];
	r->cs = 0x10; /* the kernel's code segment: this was kernel code */
	r->flags = m.gregs[REG_EFL];
	r->sp = m.gregs[REG_RSP];
	r->ss = 0;
}

inline void from_regs(const struct pt_regs &r, mcontext_t *m)
{
	m->gregs[REG_R15] = r.r15;
	m->gregs[REG_R14] = r.r14;
	m->gregs[REG_R13] = r.r13;
	m->gregs[REG_R12] = r.r12;
	m->gregs[REG_RBP] = r.bp;
	m->gregs[REG_RBX] = r.bx;
	m->gregs[REG_R11] = r.r11;
	m->gregs[REG_R10] = r.r10;
	m->gregs[REG_R9] = r.r9;
	m->gregs[REG_R8] = r.r8;
	m->gregs[REG_RAX] = r.ax;
	m->gregs[REG_RCX] = r.cx;
	m->gregs[REG_RDX] = r.dx;
	m->gregs[REG_RSI] = r.si;
	m->gregs[REG_RDI] = r.di;
	m->gregs[REG_RIP] = r.ip;
	m->gregs[REG_EFL] = r.flags;
	m->gregs[REG_RSP] = r.sp;
}

inline void handler(int sig, siginfo_t *, void *ctx)
{
	ucontext_t *uc = (ucontext_t *)ctx;
	struct pt_regs regs;

	to_regs(uc->uc_mcontext, &regs);
	if (fixup_exception(&regs, 14 /* page fault */)) {
		from_regs(regs, &uc->uc_mcontext);
		fixups = fixups + 1;
		return;
	}
	signal(sig, SIG_DFL);
}

} // namespace host_fault

/* The C library's sigaction and sigemptyset, even where a kernel header
 * renamed the kernel's ones of those names for host builds. */
#pragma push_macro("sigaction")
#pragma push_macro("sigemptyset")
#undef sigaction
#undef sigemptyset
class HostFaultFixups {
public:
	HostFaultFixups()
	{
		struct sigaction sa = {};

		sa.sa_sigaction = host_fault::handler;
		sa.sa_flags = SA_SIGINFO | SA_NODEFER;
		sigemptyset(&sa.sa_mask);
		sigaction(SIGSEGV, &sa, &old_segv_);
		sigaction(SIGBUS, &sa, &old_bus_);
		host_fault::fixups = 0;
	}
	~HostFaultFixups()
	{
		sigaction(SIGSEGV, &old_segv_, nullptr);
		sigaction(SIGBUS, &old_bus_, nullptr);
	}
	HostFaultFixups(const HostFaultFixups &) = delete;
	HostFaultFixups &operator=(const HostFaultFixups &) = delete;

	static int count() { return host_fault::fixups; }
	static void reset() { host_fault::fixups = 0; }

private:
	struct sigaction old_segv_, old_bus_;
};
#pragma pop_macro("sigemptyset")
#pragma pop_macro("sigaction")

/* Two pages at a page boundary; the second one's protection is the
 * case's. */
class GuardedPages {
public:
	static constexpr size_t kPage = 4096;

	GuardedPages()
	{
		mem_ = (unsigned char *)mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE,
					     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (mem_ == MAP_FAILED)
			__builtin_trap();
	}
	~GuardedPages() { munmap(mem_, 2 * kPage); }
	GuardedPages(const GuardedPages &) = delete;
	GuardedPages &operator=(const GuardedPages &) = delete;

	/* The first byte of the second page. */
	unsigned char *boundary() const { return mem_ + kPage; }
	unsigned char *base() const { return mem_; }
	/* PROT_NONE: every access faults; PROT_READ: stores fault. */
	void protect(int prot) const
	{
		if (mprotect(boundary(), kPage, prot))
			__builtin_trap();
	}

private:
	unsigned char *mem_;
};

#endif
