/* The FPU register sets of debuggers and core dumps, and the conversion
 * between the 32-bit i387 view and the FXSAVE image (also used by 32-bit
 * signal frames).  The target is stopped or is the current task:
 * fpu__prepare_read/write make the image in memory the one that counts. */
#include <asm/fpu/internal.h>
#include <asm/fpu/regset.h>
#include <asm/fpu/signal.h>
#include <asm/ptrace.h>
#include <tarel/errno.h>
#include <tarel/sched.h>
#include <tarel/string.h>

extern "C" int regset_fpregs_active(struct task_struct *target, const struct user_regset *regset)
{
	return target->thread.fpu.initialized ? (int)regset->n : 0;
}

extern "C" int regset_xregset_fpregs_active(struct task_struct *target,
					    const struct user_regset *regset)
{
	if (boot_cpu_has(X86_FEATURE_FXSR) && target->thread.fpu.initialized)
		return (int)regset->n;
	return 0;
}

extern "C" int xfpregs_get(struct task_struct *target, const struct user_regset *regset,
			   unsigned int pos, unsigned int count, void *kbuf, void __user *ubuf)
{
	struct fpu *fpu = &target->thread.fpu;

	if (!boot_cpu_has(X86_FEATURE_FXSR))
		return -ENODEV;

	fpu__prepare_read(fpu);
	fpstate_sanitize_xstate(fpu);

	return user_regset_copyout(&pos, &count, &kbuf, &ubuf, &fpu->state.fxsave, 0,
				   (int)sizeof(struct fxregs_state));
}

extern "C" int xfpregs_set(struct task_struct *target, const struct user_regset *regset,
			   unsigned int pos, unsigned int count, const void *kbuf,
			   const void __user *ubuf)
{
	struct fpu *fpu = &target->thread.fpu;
	int ret;

	if (!boot_cpu_has(X86_FEATURE_FXSR))
		return -ENODEV;

	fpu__prepare_write(fpu);
	fpstate_sanitize_xstate(fpu);

	ret = user_regset_copyin(&pos, &count, &kbuf, &ubuf, &fpu->state.fxsave, 0,
				 (int)sizeof(struct fxregs_state));

	/* MXCSR bits the processor lacks would fault at the next load. */
	fpu->state.fxsave.mxcsr &= mxcsr_feature_mask;

	if (boot_cpu_has(X86_FEATURE_XSAVE))
		fpu->state.xsave.header.xfeatures |= XFEATURE_MASK_FPSSE;
	return ret;
}

extern "C" int xstateregs_get(struct task_struct *target, const struct user_regset *regset,
			      unsigned int pos, unsigned int count, void *kbuf,
			      void __user *ubuf)
{
	struct fpu *fpu = &target->thread.fpu;
	struct xregs_state *xsave = &fpu->state.xsave;

	if (!boot_cpu_has(X86_FEATURE_XSAVE))
		return -ENODEV;

	fpu__prepare_read(fpu);

	if (using_compacted_format()) {
		if (kbuf)
			return copy_xstate_to_kernel(kbuf, xsave, pos, count);
		return copy_xstate_to_user(ubuf, xsave, pos, count);
	}

	fpstate_sanitize_xstate(fpu);
	/* The software words tell the reader which components are there. */
	memcpy(&xsave->i387.sw_reserved, xstate_fx_sw_bytes, sizeof(xstate_fx_sw_bytes));
	return user_regset_copyout(&pos, &count, &kbuf, &ubuf, xsave, 0, (int)fpu_user_xstate_size);
}

/* A whole image is required: a partial one would mix old and new
 * components under one header. */
extern "C" int xstateregs_set(struct task_struct *target, const struct user_regset *regset,
			      unsigned int pos, unsigned int count, const void *kbuf,
			      const void __user *ubuf)
{
	struct fpu *fpu = &target->thread.fpu;
	struct xregs_state *xsave = &fpu->state.xsave;
	int ret;

	if (!boot_cpu_has(X86_FEATURE_XSAVE))
		return -ENODEV;

	if (pos != 0 || count < fpu_user_xstate_size)
		return -EFAULT;

	fpu__prepare_write(fpu);

	if (using_compacted_format()) {
		if (kbuf)
			ret = copy_kernel_to_xstate(xsave, kbuf);
		else
			ret = copy_user_to_xstate(xsave, ubuf);
	} else {
		ret = user_regset_copyin(&pos, &count, &kbuf, &ubuf, xsave, 0,
					 (int)fpu_user_xstate_size);
		if (!ret)
			ret = validate_xstate_header(&xsave->header);
	}

	xsave->i387.mxcsr &= mxcsr_feature_mask;

	/* A rejected image leaves the init state, never a mix. */
	if (ret)
		fpstate_init(&fpu->state);
	return ret;
}

/* --- The i387 view --- */

static inline unsigned short twd_i387_to_fxsr(unsigned short twd)
{
	unsigned int tmp; /* to avoid 16-bit prefixes in the code */

	/* Transform each pair of bits into 01 (valid) or 00 (empty). */
	tmp = ~twd;
	tmp = (tmp | (tmp >> 1)) & 0x5555; /* 0V0V0V0V0V0V0V0V */
	/* Move the valid bits to the lower byte. */
	tmp = (tmp | (tmp >> 1)) & 0x3333; /* 00VV00VV00VV00VV */
	tmp = (tmp | (tmp >> 2)) & 0x0f0f; /* 0000VVVV0000VVVV */
	tmp = (tmp | (tmp >> 4)) & 0x00ff; /* 00000000VVVVVVVV */
	return (unsigned short)tmp;
}

#define FPREG_ADDR(f, n) ((u8 *)&(f)->st_space + (n) * 16)
#define FP_EXP_TAG_VALID 0
#define FP_EXP_TAG_ZERO 1
#define FP_EXP_TAG_SPECIAL 2
#define FP_EXP_TAG_EMPTY 3

struct _fpxreg {
	u16 significand[4];
	u16 exponent;
	u16 padding[3];
};

static unsigned long twd_fxsr_to_i387(const struct fxregs_state *fxsave)
{
	unsigned long twd = (unsigned long)fxsave->twd;
	unsigned long ret = 0xffff0000UL;
	int top = (fxsave->swd >> 11) & 7;

	for (int i = 0; i < 8; i++, twd >>= 1) {
		unsigned long tag;

		if (twd & 0x1) {
			struct _fpxreg st;

			memcpy(&st, FPREG_ADDR(fxsave, (i - top) & 7), sizeof(st));
			switch (st.exponent & 0x7fff) {
			case 0x7fff:
				tag = FP_EXP_TAG_SPECIAL;
				break;
			case 0x0000:
				if (!st.significand[0] && !st.significand[1] && !st.significand[2] &&
				    !st.significand[3])
					tag = FP_EXP_TAG_ZERO;
				else
					tag = FP_EXP_TAG_SPECIAL;
				break;
			default:
				if (st.significand[3] & 0x8000)
					tag = FP_EXP_TAG_VALID;
				else
					tag = FP_EXP_TAG_SPECIAL;
				break;
			}
		} else {
			tag = FP_EXP_TAG_EMPTY;
		}
		ret |= tag << (2 * i);
	}
	return ret;
}

#ifdef TAREL_HOSTED
static unsigned short current_ds(void)
{
	return current->thread.ds;
}
#else
static unsigned short current_ds(void)
{
	unsigned short ds;

	asm volatile("mov %%ds, %0" : "=r"(ds));
	return ds;
}
#endif

extern "C" void convert_from_fxsr(struct user_i387_ia32_struct *env, struct task_struct *tsk)
{
	const struct fxregs_state *fxsave = &tsk->thread.fpu.state.fxsave;

	env->cwd = fxsave->cwd | 0xffff0000U;
	env->swd = fxsave->swd | 0xffff0000U;
	env->twd = (u32)twd_fxsr_to_i387(fxsave);
	env->fip = (u32)fxsave->rip;
	env->foo = (u32)fxsave->rdp;
	/* The selectors are not in the 64-bit image: the task's own. */
	env->fcs = (u32)task_pt_regs(tsk)->cs;
	env->fos = (tsk == current ? current_ds() : tsk->thread.ds) | 0xffff0000U;

	u8 *to = (u8 *)&env->st_space[0];
	for (int i = 0; i < 8; i++)
		memcpy(to + i * 10, (const u8 *)&fxsave->st_space[0] + i * 16, 10);
}

extern "C" void convert_to_fxsr(struct task_struct *tsk, const struct user_i387_ia32_struct *env)
{
	struct fxregs_state *fxsave = &tsk->thread.fpu.state.fxsave;

	fxsave->cwd = (u16)env->cwd;
	fxsave->swd = (u16)env->swd;
	fxsave->twd = twd_i387_to_fxsr((unsigned short)env->twd);
	/* The opcode travels in the upper half of fcs. */
	fxsave->fop = (u16)(env->fcs >> 16);
	fxsave->rip = env->fip;
	fxsave->rdp = env->foo;

	const u8 *from = (const u8 *)&env->st_space[0];
	for (int i = 0; i < 8; i++)
		memcpy((u8 *)&fxsave->st_space[0] + i * 16, from + i * 10, 10);
}

extern "C" int fpregs_get(struct task_struct *target, const struct user_regset *regset,
			  unsigned int pos, unsigned int count, void *kbuf, void __user *ubuf)
{
	struct fpu *fpu = &target->thread.fpu;
	struct user_i387_ia32_struct env;

	fpu__prepare_read(fpu);
	fpstate_sanitize_xstate(fpu);

	if (kbuf && pos == 0 && count == sizeof(env)) {
		convert_from_fxsr((struct user_i387_ia32_struct *)kbuf, target);
		return 0;
	}

	convert_from_fxsr(&env, target);
	return user_regset_copyout(&pos, &count, &kbuf, &ubuf, &env, 0, (int)sizeof(env));
}

extern "C" int fpregs_set(struct task_struct *target, const struct user_regset *regset,
			  unsigned int pos, unsigned int count, const void *kbuf,
			  const void __user *ubuf)
{
	struct fpu *fpu = &target->thread.fpu;
	struct user_i387_ia32_struct env;
	int ret;

	fpu__prepare_write(fpu);
	fpstate_sanitize_xstate(fpu);

	/* A partial write keeps the other fields at their current view. */
	if (pos > 0 || count < sizeof(env))
		convert_from_fxsr(&env, target);

	ret = user_regset_copyin(&pos, &count, &kbuf, &ubuf, &env, 0, (int)sizeof(env));
	if (!ret)
		convert_to_fxsr(target, &env);

	/* The legacy region now counts even where XSAVE had it in init
	 * state. */
	if (boot_cpu_has(X86_FEATURE_XSAVE))
		fpu->state.xsave.header.xfeatures |= XFEATURE_MASK_FP;
	return ret;
}

extern "C" int dump_fpu(struct pt_regs *regs, struct user_i387_ia32_struct *ufpu)
{
	struct task_struct *tsk = current;

	if (!tsk->thread.fpu.initialized)
		return 0;
	return !fpregs_get(tsk, nullptr, 0, sizeof(struct user_i387_ia32_struct), ufpu, nullptr);
}
