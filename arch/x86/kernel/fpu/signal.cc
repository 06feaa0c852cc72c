/* The FPU block of signal frames.  At delivery the task's registers go to
 * the user stack (the standard-format XSAVE image, or the FXSAVE image,
 * with software words saying which); at sigreturn the block is checked
 * and loaded.  A bad block never leaves the registers half loaded: the
 * task gets the init state and the caller an error. */
#include <asm/fpu/internal.h>
#include <asm/fpu/regset.h>
#include <asm/fpu/signal.h>
#include <tarel/bottom_half.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/sched.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>
#include <uapi/asm/sigcontext.h>

/* The software words of 64-bit and 32-bit frames; all zero without
 * XSAVE. */
static struct _fpx_sw_bytes fx_sw_reserved, fx_sw_reserved_ia32;

#ifdef TAREL_HOSTED
/* Host tests start machines without XSAVE after ones with it. */
extern "C" void fpu__signal_host_reset(void)
{
	memset(&fx_sw_reserved, 0, sizeof(fx_sw_reserved));
	memset(&fx_sw_reserved_ia32, 0, sizeof(fx_sw_reserved_ia32));
}
#endif

extern "C" void fpu__init_prepare_fx_sw_frame(void)
{
	unsigned int size = fpu_user_xstate_size + FP_XSTATE_MAGIC2_SIZE;

	fx_sw_reserved.magic1 = FP_XSTATE_MAGIC1;
	fx_sw_reserved.extended_size = size;
	fx_sw_reserved.xfeatures = xfeatures_mask;
	fx_sw_reserved.xstate_size = fpu_user_xstate_size;

	fx_sw_reserved_ia32 = fx_sw_reserved;
	fx_sw_reserved_ia32.extended_size = size + sizeof(struct fregs_state);
}

static unsigned long xstate_sigframe_size(void)
{
	return use_xsave() ? fpu_user_xstate_size + FP_XSTATE_MAGIC2_SIZE : fpu_user_xstate_size;
}

extern "C" unsigned long fpu__alloc_mathframe(unsigned long sp, int ia32_frame,
					      unsigned long *buf_fx, unsigned long *size)
{
	unsigned long frame_size = xstate_sigframe_size();

	*buf_fx = sp = rounddown(sp - frame_size, 64);
	if (ia32_frame && use_fxsr()) {
		frame_size += sizeof(struct fregs_state);
		sp -= sizeof(struct fregs_state);
	}
	*size = frame_size;
	return sp;
}

/* Zeroes user memory; the number of bytes not cleared. */
static unsigned long fpu_clear_user(void __user *buf, unsigned long size)
{
	static const u8 zeros[64] = {};

	while (size) {
		unsigned long n = min(size, (unsigned long)sizeof(zeros));

		if (copy_to_user(buf, zeros, n))
			return size;
		buf = (u8 __user *)buf + n;
		size -= n;
	}
	return 0;
}

/* The live registers straight into the user block; a half-written block
 * is cleared. */
static int copy_fpregs_to_sigframe(struct xregs_state __user *buf)
{
	int err;

	if (use_xsave()) {
		/* The instruction leaves reserved header words alone. */
		if (fpu_clear_user(&buf->header, sizeof(buf->header)))
			err = -1;
		else
			err = user_xsave_insn(buf, ~0ULL);
	} else {
		err = user_fxsave_insn(buf);
	}

	if (unlikely(err) && fpu_clear_user(buf, fpu_user_xstate_size))
		err = -EFAULT;
	return err;
}

static int save_fsave_header(struct task_struct *tsk, void __user *buf)
{
	struct _fpstate_32_header hdr;

	memset(&hdr, 0, sizeof(hdr));
	convert_from_fxsr(&hdr.env, tsk);
	hdr.status = tsk->thread.fpu.state.fxsave.swd;
	hdr.magic = X86_FXSR_MAGIC;
	return copy_to_user(buf, &hdr, sizeof(hdr)) ? -1 : 0;
}

/* The software words, the second magic word, and FP/SSE always marked
 * present: a program that edits only the legacy part gets its changes
 * taken at return. */
static int save_xstate_epilog(void __user *buf, int ia32_frame)
{
	struct xregs_state __user *x = (struct xregs_state __user *)buf;
	const struct _fpx_sw_bytes *sw_bytes = ia32_frame ? &fx_sw_reserved_ia32 : &fx_sw_reserved;
	u32 magic2 = FP_XSTATE_MAGIC2;
	u32 xfeatures;

	if (copy_to_user(&x->i387.sw_reserved, sw_bytes, sizeof(*sw_bytes)))
		return -1;
	if (!use_xsave())
		return 0;

	if (copy_to_user((u8 __user *)buf + fpu_user_xstate_size, &magic2, sizeof(magic2)))
		return -1;
	if (copy_from_user(&xfeatures, &x->header.xfeatures, sizeof(xfeatures)))
		return -1;
	xfeatures |= XFEATURE_MASK_FPSSE;
	if (copy_to_user(&x->header.xfeatures, &xfeatures, sizeof(xfeatures)))
		return -1;
	return 0;
}

extern "C" int copy_fpstate_to_sigframe(void __user *buf, void __user *buf_fx, int size)
{
	struct task_struct *tsk = current;
	struct fpu *fpu = &tsk->thread.fpu;
	int ia32_fxstate = (buf != buf_fx);

	if (size < 0 || !access_ok(buf, (unsigned long)size))
		return -EACCES;

	if (fpu->initialized || using_compacted_format()) {
		/* A compacted area cannot be copied out as it is: the
		 * registers are saved in the standard format instead. */
		if (copy_fpregs_to_sigframe((struct xregs_state __user *)buf_fx))
			return -1;
		if (ia32_fxstate) {
			preempt_disable();
			copy_fxregs_to_kernel(fpu);
			preempt_enable();
		}
	} else {
		fpstate_sanitize_xstate(fpu);
		if (copy_to_user(buf_fx, &fpu->state.xsave, fpu_user_xstate_size))
			return -1;
	}

	if (ia32_fxstate && save_fsave_header(tsk, buf))
		return -1;
	if (use_fxsr() && save_xstate_epilog(buf_fx, ia32_fxstate))
		return -1;
	return 0;
}

/* An extended frame carries valid software words and the second magic
 * word right after the image they describe. */
static int check_for_xstate(struct fxregs_state __user *buf, void __user *fpstate,
			    struct _fpx_sw_bytes *fx_sw)
{
	const unsigned int min_xstate_size = sizeof(struct fxregs_state) + sizeof(struct xstate_header);
	u32 magic2;

	if (copy_from_user(fx_sw, &buf->sw_reserved[0], sizeof(*fx_sw)))
		return -1;

	if (fx_sw->magic1 != FP_XSTATE_MAGIC1 || fx_sw->xstate_size < min_xstate_size ||
	    fx_sw->xstate_size > fpu_user_xstate_size || fx_sw->xstate_size > fx_sw->extended_size)
		return -1;

	if (copy_from_user(&magic2, (u8 __user *)fpstate + fx_sw->xstate_size, sizeof(magic2)) ||
	    magic2 != FP_XSTATE_MAGIC2)
		return -1;
	return 0;
}

/* The image rebuilt in memory from a 32-bit frame, made safe to load. */
static void sanitize_restored_xstate(struct task_struct *tsk,
				     const struct user_i387_ia32_struct *ia32_env, u64 xfeatures,
				     int fx_only)
{
	struct xregs_state *xsave = &tsk->thread.fpu.state.xsave;

	if (use_xsave()) {
		if (fx_only)
			xsave->header.xfeatures = XFEATURE_MASK_FPSSE;
		else
			xsave->header.xfeatures &= xfeatures;
	}

	if (use_fxsr()) {
		xsave->i387.mxcsr &= mxcsr_feature_mask;
		convert_to_fxsr(tsk, ia32_env);
	}
}

/* Loads a 64-bit frame's block into the registers; components the frame
 * leaves out take their init state.  -1 on a fault. */
static int copy_user_to_fpregs_zeroing(void __user *buf, u64 xbv, int fx_only)
{
	if (use_xsave()) {
		if ((unsigned long)buf % 64 || fx_only) {
			u64 init_bv = xfeatures_mask & ~XFEATURE_MASK_FPSSE;

			copy_kernel_to_xregs(&init_fpstate.xsave, init_bv);
			return user_fxrstor_insn(buf);
		}
		u64 init_bv = xfeatures_mask & ~xbv;

		if (unlikely(init_bv))
			copy_kernel_to_xregs(&init_fpstate.xsave, init_bv);
		return user_xrstor_insn(buf, xbv);
	}
	return user_fxrstor_insn(buf);
}

static int __fpu__restore_sig(void __user *buf, void __user *buf_fx, int size)
{
	int ia32_fxstate = (buf != buf_fx);
	struct task_struct *tsk = current;
	struct fpu *fpu = &tsk->thread.fpu;
	unsigned int state_size = fpu_kernel_xstate_size;
	u64 xfeatures = 0;
	int fx_only = 0;

	if (!buf) {
		fpu__clear(fpu);
		return 0;
	}

	if (size < 0 || !access_ok(buf, (unsigned long)size)) {
		fpu__clear(fpu);
		return -EACCES;
	}

	fpu__initialize(fpu);

	if (use_xsave()) {
		struct _fpx_sw_bytes fx_sw_user;

		if (unlikely(check_for_xstate((struct fxregs_state __user *)buf_fx, buf_fx,
					      &fx_sw_user))) {
			/* Not an extended frame: FP/SSE only. */
			state_size = sizeof(struct fxregs_state);
			fx_only = 1;
			trace_x86_fpu_xstate_check_failed(fpu);
		} else {
			state_size = fx_sw_user.xstate_size;
			xfeatures = fx_sw_user.xfeatures;
		}
	}

	if (ia32_fxstate) {
		/* Rebuilt in memory, then loaded; while it is incomplete the
		 * context is not initialized, so a switch neither saves nor
		 * loads it. */
		struct user_i387_ia32_struct env;
		int err = 0;

		fpu__drop(fpu);

		if (using_compacted_format()) {
			err = copy_user_to_xstate(&fpu->state.xsave, buf_fx);
		} else {
			if (copy_from_user(&fpu->state.xsave, buf_fx, state_size))
				err = -EFAULT;
			if (!err && state_size > offsetof(struct xregs_state, header))
				err = validate_xstate_header(&fpu->state.xsave.header);
		}

		if (err || copy_from_user(&env, buf, sizeof(env))) {
			fpstate_init(&fpu->state);
			trace_x86_fpu_init_state(fpu);
			err = -1;
		} else {
			sanitize_restored_xstate(tsk, &env, xfeatures, fx_only);
		}

		local_bh_disable();
		fpu->initialized = 1;
		preempt_disable();
		fpu__restore(fpu);
		preempt_enable();
		local_bh_enable();
		return err;
	}

	/* A preemption between the two steps is harmless: the switch saves
	 * and reloads the same registers. */
	user_fpu_begin();
	if (copy_user_to_fpregs_zeroing(buf_fx, xfeatures, fx_only)) {
		fpu__clear(fpu);
		return -1;
	}
	return 0;
}

extern "C" int fpu__restore_sig(void __user *buf, int ia32_frame)
{
	void __user *buf_fx = buf;
	int size = (int)xstate_sigframe_size();

	if (ia32_frame && use_fxsr()) {
		buf_fx = buf ? (u8 __user *)buf + sizeof(struct fregs_state) : nullptr;
		size += sizeof(struct fregs_state);
	}
	return __fpu__restore_sig(buf, buf_fx, size);
}
