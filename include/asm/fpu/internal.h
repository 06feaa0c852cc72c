/* The FPU code's own interface: the register transfer instructions, the
 * per-processor ownership of the registers and the context operations
 * that fork, exit, exec, signals and debuggers call.
 *
 * Every register transfer runs with preemption off.  A processor's
 * registers belong to at most one context, fpu_fpregs_owner_ctx; they
 * hold that context's current state only while its last_cpu also names
 * the processor (fpregs_state_valid). */
#ifndef _ASM_X86_FPU_INTERNAL_H
#define _ASM_X86_FPU_INTERNAL_H

#include <asm/alternative.h>
#include <asm/asm.h>
#include <asm/cpufeature.h>
#include <asm/fpu/types.h>
#include <asm/fpu/xstate.h>
#include <asm/smap.h>
#include <tarel/bug.h>
#include <tarel/compiler.h>
#include <tarel/percpu-defs.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/tracepoint.h>

struct cpuinfo_x86;
struct task_struct;

extern "C" {
/* The image every new context starts from. */
extern union fpregs_state init_fpstate;
/* MXCSR bits this processor implements: every MXCSR value from user
 * space is ANDed with it. */
extern unsigned int mxcsr_feature_mask;

void fpstate_init(union fpregs_state *state);
void fpu__initialize(struct fpu *fpu);
void fpu__save(struct fpu *fpu);
void fpu__restore(struct fpu *fpu);
void fpu__drop(struct fpu *fpu);
void fpu__clear(struct fpu *fpu);
int fpu__copy(struct fpu *dst_fpu, struct fpu *src_fpu);
void fpu__prepare_read(struct fpu *fpu);
void fpu__prepare_write(struct fpu *fpu);
int fpu__exception_code(struct fpu *fpu, int trap_nr);

void fpu__init_cpu(void);
void fpu__init_system(struct cpuinfo_x86 *c);
/* The option words the start-up reads from the raw command line. */
void fpu__init_parse_early_param(void);
void fpu__init_prepare_fx_sw_frame(void);

/* The context switch's two halves (the task switch calls them). */
void switch_fpu_prepare(struct fpu *old_fpu, int cpu);
void switch_fpu_finish(struct fpu *new_fpu, int cpu);
}

DECLARE_PER_CPU(struct fpu *, fpu_fpregs_owner_ctx);
DECLARE_PER_CPU(bool, in_kernel_fpu);

DECLARE_TRACE(x86_fpu_before_save, TP_PROTO(struct fpu *fpu), TP_ARGS(fpu))
DECLARE_TRACE(x86_fpu_after_save, TP_PROTO(struct fpu *fpu), TP_ARGS(fpu))
DECLARE_TRACE(x86_fpu_before_restore, TP_PROTO(struct fpu *fpu), TP_ARGS(fpu))
DECLARE_TRACE(x86_fpu_after_restore, TP_PROTO(struct fpu *fpu), TP_ARGS(fpu))
DECLARE_TRACE(x86_fpu_regs_activated, TP_PROTO(struct fpu *fpu), TP_ARGS(fpu))
DECLARE_TRACE(x86_fpu_regs_deactivated, TP_PROTO(struct fpu *fpu), TP_ARGS(fpu))
DECLARE_TRACE(x86_fpu_init_state, TP_PROTO(struct fpu *fpu), TP_ARGS(fpu))
DECLARE_TRACE(x86_fpu_activate_state, TP_PROTO(struct fpu *fpu), TP_ARGS(fpu))
DECLARE_TRACE(x86_fpu_dropped, TP_PROTO(struct fpu *fpu), TP_ARGS(fpu))
DECLARE_TRACE(x86_fpu_copy_src, TP_PROTO(struct fpu *fpu), TP_ARGS(fpu))
DECLARE_TRACE(x86_fpu_copy_dst, TP_PROTO(struct fpu *fpu), TP_ARGS(fpu))
DECLARE_TRACE(x86_fpu_xstate_check_failed, TP_PROTO(struct fpu *fpu), TP_ARGS(fpu))

static inline bool use_xsaveopt(void)
{
	return static_cpu_has(X86_FEATURE_XSAVEOPT);
}

static inline bool use_xsave(void)
{
	return static_cpu_has(X86_FEATURE_XSAVE);
}

static inline bool use_fxsr(void)
{
	return static_cpu_has(X86_FEATURE_FXSR);
}

/* --- The instructions ---
 *
 * Kernel images are saved and loaded with the instruction the processor's
 * flags select, at sites patched at boot.
 *
 * Forms on user memory resume after a fault with -1; user memory is
 * reached with the user-access window open (stac/clac). */

#ifdef TAREL_HOSTED
/* Host tests run these on a modelled register file
 * (tests/host/support/fake_fpu.cc): 0, or -1 where the instruction would
 * fault. */
enum tarel_host_fpu_op {
	HOST_FPU_FNINIT,
	HOST_FPU_FXSAVE,
	HOST_FPU_FXRSTOR,
	HOST_FPU_XSAVE,
	HOST_FPU_XSAVEOPT,
	HOST_FPU_XSAVES,
	HOST_FPU_XRSTOR,
	HOST_FPU_XRSTORS,
	HOST_FPU_XSETBV,
};
extern "C" int tarel_host_fpu(enum tarel_host_fpu_op op, void *buf, u64 mask);
extern "C" u64 tarel_host_xgetbv(u32 index);
extern "C" u32 tarel_host_rdpkru(void);
extern "C" void tarel_host_wrpkru(u32 pkru);
/* Whether the modelled processor lets a user-memory form reach buf. */
extern "C" bool tarel_host_fpu_user_ok(const void *buf, unsigned long size);

#define FPU_HOST_OP(op, buf, mask) tarel_host_fpu(op, (void *)(buf), mask)

static inline void fninit(void)
{
	(void)FPU_HOST_OP(HOST_FPU_FNINIT, nullptr, 0);
}

static inline void fwait_ignore_faults(void)
{
}

/* A modelled processor always has its FPU. */
static inline void fpu_probe_status(u16 *fsw, u16 *fcw)
{
	*fsw = 0;
	*fcw = 0x37f;
}

static inline void copy_fxregs_to_kernel_insn(struct fxregs_state *fx)
{
	(void)FPU_HOST_OP(HOST_FPU_FXSAVE, fx, 0);
}

static inline int copy_kernel_to_fxregs_insn(const struct fxregs_state *fx)
{
	return FPU_HOST_OP(HOST_FPU_FXRSTOR, fx, 0);
}

static inline int xsave_insn(struct xregs_state *xs, u64 mask)
{
	return FPU_HOST_OP(HOST_FPU_XSAVE, xs, mask);
}

static inline int xsaveopt_insn(struct xregs_state *xs, u64 mask)
{
	return FPU_HOST_OP(HOST_FPU_XSAVEOPT, xs, mask);
}

static inline int xsaves_insn(struct xregs_state *xs, u64 mask)
{
	return FPU_HOST_OP(HOST_FPU_XSAVES, xs, mask);
}

static inline int xrstor_insn(const struct xregs_state *xs, u64 mask)
{
	return FPU_HOST_OP(HOST_FPU_XRSTOR, xs, mask);
}

static inline int xrstors_insn(const struct xregs_state *xs, u64 mask)
{
	return FPU_HOST_OP(HOST_FPU_XRSTORS, xs, mask);
}

/* The kernel-image forms the processor's flags select (patched sites in
 * the image). */
static inline int xstate_save_insn(struct xregs_state *xs, u64 mask)
{
	if (static_cpu_has(X86_FEATURE_XSAVES))
		return xsaves_insn(xs, mask);
	if (static_cpu_has(X86_FEATURE_XSAVEOPT))
		return xsaveopt_insn(xs, mask);
	return xsave_insn(xs, mask);
}

static inline int xstate_restore_insn(const struct xregs_state *xs, u64 mask)
{
	if (static_cpu_has(X86_FEATURE_XSAVES))
		return xrstors_insn(xs, mask);
	return xrstor_insn(xs, mask);
}

static inline void xsetbv(u32 index, u64 value)
{
	(void)FPU_HOST_OP(HOST_FPU_XSETBV, nullptr, value);
}

static inline u64 xgetbv(u32 index)
{
	return tarel_host_xgetbv(index);
}

static inline int user_xsave_insn(void __user *buf, u64 mask)
{
	if (!tarel_host_fpu_user_ok((const void *)buf, fpu_user_xstate_size))
		return -1;
	return FPU_HOST_OP(HOST_FPU_XSAVE, buf, mask);
}

static inline int user_fxsave_insn(void __user *buf)
{
	if (!tarel_host_fpu_user_ok((const void *)buf, sizeof(struct fxregs_state)))
		return -1;
	return FPU_HOST_OP(HOST_FPU_FXSAVE, buf, 0);
}

static inline int user_xrstor_insn(const void __user *buf, u64 mask)
{
	if (!tarel_host_fpu_user_ok((const void *)buf, fpu_user_xstate_size))
		return -1;
	return FPU_HOST_OP(HOST_FPU_XRSTOR, buf, mask);
}

static inline int user_fxrstor_insn(const void __user *buf)
{
	if (!tarel_host_fpu_user_ok((const void *)buf, sizeof(struct fxregs_state)))
		return -1;
	return FPU_HOST_OP(HOST_FPU_FXRSTOR, buf, 0);
}

static inline u32 rdpkru(void)
{
	return tarel_host_rdpkru();
}

static inline void wrpkru(u32 pkru)
{
	tarel_host_wrpkru(pkru);
}

/* The FXSAVE_LEAK clean-up touches only x87 pointers no model keeps. */
static inline void fxsave_leak_cleanup(void)
{
}

#else /* !TAREL_HOSTED */

#define XSTATE_OP(insn, st, lmask, hmask, err)                                   \
	asm volatile("1: " insn "\n"                                             \
		     "2:\n"                                                      \
		     ".section .fixup,\"ax\"\n"                                  \
		     "3: movl $-2,%[err]\n"                                      \
		     "jmp 2b\n"                                                  \
		     ".previous\n" _ASM_EXTABLE(1b, 3b)                          \
		     : [err] "=r"(err)                                           \
		     : "D"(st), "m"(*st), "a"(lmask), "d"(hmask), "0"(0)         \
		     : "memory")

/* A faulting load of a kernel image resets the registers (the fix-up
 * handler loads the init image) and goes on. */
#define XSTATE_RESTORE_OP(insn, st, lmask, hmask, err)                           \
	asm volatile("1: " insn "\n"                                             \
		     "2:\n" _ASM_EXTABLE_HANDLE(1b, 2b, ex_handler_fprestore)     \
		     : [err] "=r"(err)                                           \
		     : "D"(st), "m"(*st), "a"(lmask), "d"(hmask), "0"(0)         \
		     : "memory")

/* The user forms: -1 on a fault. */
#define USER_INSN(insn, err, ...)                                                \
	do {                                                                     \
		stac();                                                          \
		asm volatile("1: " insn "\n"                                     \
			     "2:\n"                                              \
			     ".section .fixup,\"ax\"\n"                          \
			     "3: movl $-1,%[err]\n"                              \
			     "jmp 2b\n"                                          \
			     ".previous\n" _ASM_EXTABLE(1b, 3b)                  \
			     : [err] "=r"(err)                                   \
			     : "0"(0), ##__VA_ARGS__                             \
			     : "memory");                                        \
		clac();                                                          \
	} while (0)

static inline void fninit(void)
{
	asm volatile("fninit");
}

/* FNINIT, then the status and control words as they read. */
static inline void fpu_probe_status(u16 *fsw, u16 *fcw)
{
	asm volatile("fninit ; fnstsw %0 ; fnstcw %1" : "+m"(*fsw), "+m"(*fcw));
}

/* A pending x87 exception raised at this FWAIT is dropped: the state it
 * belongs to is being thrown away. */
static inline void fwait_ignore_faults(void)
{
	asm volatile("1: fwait\n"
		     "2:\n" _ASM_EXTABLE(1b, 2b));
}

static inline void copy_fxregs_to_kernel_insn(struct fxregs_state *fx)
{
	asm volatile("fxsaveq %[fx]" : [fx] "=m"(*fx));
}

static inline int copy_kernel_to_fxregs_insn(const struct fxregs_state *fx)
{
	int err;

	asm volatile("1: fxrstorq %[fx]\n"
		     "2:\n" _ASM_EXTABLE_HANDLE(1b, 2b, ex_handler_fprestore)
		     : "=r"(err)
		     : [fx] "m"(*fx), "0"(0));
	return err;
}

static inline int xsave_insn(struct xregs_state *xs, u64 mask)
{
	int err;

	XSTATE_OP("xsave64 (%%rdi)", xs, (u32)mask, (u32)(mask >> 32), err);
	return err;
}

static inline int xsaveopt_insn(struct xregs_state *xs, u64 mask)
{
	int err;

	XSTATE_OP("xsaveopt64 (%%rdi)", xs, (u32)mask, (u32)(mask >> 32), err);
	return err;
}

static inline int xsaves_insn(struct xregs_state *xs, u64 mask)
{
	int err;

	XSTATE_OP("xsaves64 (%%rdi)", xs, (u32)mask, (u32)(mask >> 32), err);
	return err;
}

static inline int xrstor_insn(const struct xregs_state *xs, u64 mask)
{
	int err;

	XSTATE_RESTORE_OP("xrstor64 (%%rdi)", xs, (u32)mask, (u32)(mask >> 32), err);
	return err;
}

static inline int xrstors_insn(const struct xregs_state *xs, u64 mask)
{
	int err;

	XSTATE_RESTORE_OP("xrstors64 (%%rdi)", xs, (u32)mask, (u32)(mask >> 32), err);
	return err;
}

/* Saves a kernel image with the best instruction the processor has:
 * XSAVES (compacted), else XSAVEOPT, else XSAVE; the site is patched at
 * boot, and its exception entry covers whichever instruction is there.
 * Before patching it would be XSAVE whatever the processor, the wrong
 * format where XSAVES is in use. */
static inline int xstate_save_insn(struct xregs_state *xs, u64 mask)
{
	int err;

	WARN_ON_ONCE(!alternatives_patched);
	asm volatile(ALTERNATIVE_2("xsave64 (%%rdi)", "xsaveopt64 (%%rdi)", X86_FEATURE_XSAVEOPT,
				   "xsaves64 (%%rdi)", X86_FEATURE_XSAVES)
		     "\n"
		     "2:\n"
		     ".section .fixup,\"ax\"\n"
		     "3: movl $-2,%[err]\n"
		     "jmp 2b\n"
		     ".previous\n" _ASM_EXTABLE(661b, 3b)
		     : [err] "=r"(err)
		     : "D"(xs), "m"(*xs), "a"((u32)mask), "d"((u32)(mask >> 32)), "0"(0)
		     : "memory");
	return err;
}

/* Loads a kernel image: XRSTORS where XSAVES saved it, else XRSTOR; a
 * faulting load resets the registers from the init image. */
static inline int xstate_restore_insn(const struct xregs_state *xs, u64 mask)
{
	int err;

	asm volatile(ALTERNATIVE("xrstor64 (%%rdi)", "xrstors64 (%%rdi)", X86_FEATURE_XSAVES)
		     "\n"
		     "2:\n" _ASM_EXTABLE_HANDLE(661b, 2b, ex_handler_fprestore)
		     : [err] "=r"(err)
		     : "D"(xs), "m"(*xs), "a"((u32)mask), "d"((u32)(mask >> 32)), "0"(0)
		     : "memory");
	return err;
}

static inline void xsetbv(u32 index, u64 value)
{
	asm volatile("xsetbv" : : "a"((u32)value), "d"((u32)(value >> 32)), "c"(index));
}

static inline u64 xgetbv(u32 index)
{
	u32 eax, edx;

	asm volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(index));
	return eax | ((u64)edx << 32);
}

static inline int user_xsave_insn(void __user *buf, u64 mask)
{
	int err;

	USER_INSN("xsave64 (%[buf])", err, [buf] "r"(buf), "a"((u32)mask), "d"((u32)(mask >> 32)));
	return err;
}

static inline int user_fxsave_insn(void __user *buf)
{
	int err;

	USER_INSN("fxsaveq (%[buf])", err, [buf] "r"(buf));
	return err;
}

static inline int user_xrstor_insn(const void __user *buf, u64 mask)
{
	int err;

	USER_INSN("xrstor64 (%[buf])", err, [buf] "r"(buf), "a"((u32)mask),
		  "d"((u32)(mask >> 32)));
	return err;
}

static inline int user_fxrstor_insn(const void __user *buf)
{
	int err;

	USER_INSN("fxrstorq (%[buf])", err, [buf] "r"(buf));
	return err;
}

static inline u32 rdpkru(void)
{
	u32 pkru, edx;

	asm volatile(".byte 0x0f,0x01,0xee" : "=a"(pkru), "=d"(edx) : "c"(0));
	return pkru;
}

static inline void wrpkru(u32 pkru)
{
	asm volatile(".byte 0x0f,0x01,0xef" : : "a"(pkru), "c"(0), "d"(0));
}

/* Processors with the FXSAVE_LEAK flaw keep the last x87 instruction and
 * data pointers of another context over FXRSTOR: clear the exception
 * state and load a defined value first, so that they take known values. */
static inline void fxsave_leak_cleanup(void)
{
	static const int zero = 0;

	asm volatile("fnclex\n\t"
		     "emms\n\t"
		     "fildl %[addr]" /* sets the pointers to this known load */
		     :
		     : [addr] "m"(zero));
}

#endif /* TAREL_HOSTED */

/* --- Register transfers of whole contexts --- */

static inline void copy_fxregs_to_kernel(struct fpu *fpu)
{
	copy_fxregs_to_kernel_insn(&fpu->state.fxsave);
}

static inline void copy_xregs_to_kernel(struct xregs_state *xstate)
{
	int err = xstate_save_insn(xstate, ~0ULL);

	WARN_ON_ONCE(err);
}

/* Saves the registers into the context; they stay valid.  Returns 1. */
static inline int copy_fpregs_to_fpstate(struct fpu *fpu)
{
	if (likely(use_xsave()))
		copy_xregs_to_kernel(&fpu->state.xsave);
	else
		copy_fxregs_to_kernel(fpu);
	return 1;
}

static inline void copy_kernel_to_xregs(const struct xregs_state *xstate, u64 mask)
{
	(void)xstate_restore_insn(xstate, mask);
}

static inline void copy_kernel_to_fxregs(const struct fxregs_state *fx)
{
	(void)copy_kernel_to_fxregs_insn(fx);
}

static inline void copy_kernel_to_fpregs(const union fpregs_state *fpstate)
{
	if (unlikely(boot_cpu_has_bug(X86_BUG_FXSAVE_LEAK)))
		fxsave_leak_cleanup();
	if (use_xsave())
		copy_kernel_to_xregs(&fpstate->xsave, ~0ULL);
	else
		copy_kernel_to_fxregs(&fpstate->fxsave);
}

/* --- Ownership of a processor's registers --- */

static inline void __cpu_invalidate_fpregs_state(void)
{
	__this_cpu_write(fpu_fpregs_owner_ctx, nullptr);
}

static inline void __fpu_invalidate_fpregs_state(struct fpu *fpu)
{
	fpu->last_cpu = ~0U;
}

static inline bool fpregs_state_valid(struct fpu *fpu, unsigned int cpu)
{
	return fpu == this_cpu_read(fpu_fpregs_owner_ctx) && cpu == fpu->last_cpu;
}

static inline void fpregs_deactivate(struct fpu *fpu)
{
	this_cpu_write(fpu_fpregs_owner_ctx, nullptr);
	trace_x86_fpu_regs_deactivated(fpu);
}

static inline void fpregs_activate(struct fpu *fpu)
{
	this_cpu_write(fpu_fpregs_owner_ctx, fpu);
	trace_x86_fpu_regs_activated(fpu);
}

/* The context about to be written from outside (a signal frame, exec)
 * becomes the owner of this processor's registers. */
static inline void user_fpu_begin(void)
{
	struct fpu *fpu = &current->thread.fpu;

	preempt_disable();
	fpregs_activate(fpu);
	preempt_enable();
}

#endif
