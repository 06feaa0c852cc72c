/* Task FPU contexts on the fake processor: the math-fault codes, the
 * i387 register-set view and its conversions, standard-format images and
 * their headers, and the signal frame's FPU block. */
#include "../cpu/cpu_host.h"

#include <asm/fpu/internal.h>
#include <asm/fpu/signal.h>
#include <asm/fpu/xstate.h>
#include <asm/ptrace.h>
#include <asm/special_insns.h>
#include <asm/traps.h>
#include <tarel/sched/task.h>
#include <tarel/uaccess.h>

#include "support/fake_fpu.h"
#include "support/host_smp.h"

extern "C" {
void fpu__xstate_host_reset(void);
/* The register-set callbacks (their header brings the kernel's string
 * functions, which clash with the C library's here). */
struct user_regset;
int fpregs_get(struct task_struct *target, const struct user_regset *regset, unsigned int pos,
	       unsigned int count, void *kbuf, void *ubuf);
int fpregs_set(struct task_struct *target, const struct user_regset *regset, unsigned int pos,
	       unsigned int count, const void *kbuf, const void *ubuf);
int xstateregs_set(struct task_struct *target, const struct user_regset *regset,
		   unsigned int pos, unsigned int count, const void *kbuf, const void *ubuf);
}

namespace {

/* The software words of a frame as user space reads them (the C
 * library's own declaration of the name is in scope here). */
struct frame_sw_bytes {
	u32 magic1;
	u32 extended_size;
	u64 xfeatures;
	u32 xstate_size;
	u32 padding[7];
};
const u32 MAGIC1 = 0x46505853;
const u32 MAGIC2 = 0x46505845;

/* The host task: a record and a stack whose top holds its register
 * frame. */
struct host_task {
	struct task_struct task;
	alignas(16) unsigned char stack[THREAD_SIZE];
};

/* A fresh processor and task: XSAVE with the "max" model's components,
 * or FXSAVE only. */
class Fpu : public ::testing::Test {
protected:
	host_task *ht = nullptr;
	log_capture log;

	/* Processor 0's task between cases. */
	static host_task *parked()
	{
		static host_task *p;

		if (!p) {
			p = new host_task();
			tarel_host_init_task(&p->task, 0, "parked");
			p->task.stack = p->stack;
		}
		return p;
	}

	void boot(bool xsave)
	{
		tarel_host_become_cpu(0, &parked()->task);
		reset_cpu_state();
		fake_fpu_reset();
		fpu__xstate_host_reset();
		log.start();

		for (unsigned int cap : { X86_FEATURE_FPU, X86_FEATURE_FXSR, X86_FEATURE_SSE,
					  X86_FEATURE_CPUID, X86_FEATURE_AVX, X86_FEATURE_MPX,
					  X86_FEATURE_PKU })
			set_cpu_cap(&boot_cpu_data, cap);
		boot_cpu_data.cpuid_level = 0xd;
		if (xsave) {
			set_cpu_cap(&boot_cpu_data, X86_FEATURE_XSAVE);
			set_cpu_cap(&boot_cpu_data, X86_FEATURE_XSAVEOPT);
			fake_cpu_set_cpuid(0xd, 0, 0x21f, 2696, 2696, 0);
			fake_cpu_set_cpuid(0xd, 1, 0x5, 0, 0, 0);
			fake_cpu_set_cpuid(0xd, 2, 256, 576, 0, 0);
			fake_cpu_set_cpuid(0xd, 3, 64, 960, 0, 0);
			fake_cpu_set_cpuid(0xd, 4, 64, 1024, 0, 0);
			fake_cpu_set_cpuid(0xd, 9, 8, 2688, 0, 0);
		}

		delete ht;
		ht = new host_task();
		tarel_host_init_task(&ht->task, 1, "fpu");
		ht->task.stack = ht->stack;
		ht->task.thread.fpu.last_cpu = ~0U;
		tarel_host_become_cpu(0, &ht->task);
		fpu__init_system(&boot_cpu_data);
	}

	void TearDown() override
	{
		tarel_host_become_cpu(0, &parked()->task);
		delete ht;
	}

	struct fpu *fpu()
	{
		return &ht->task.thread.fpu;
	}
};

TEST_F(Fpu, StartUpEnablesSseAndSizesTheTask)
{
	boot(true);

	EXPECT_EQ(native_read_cr4() & 0x600, 0x600u);
	EXPECT_EQ(native_read_cr0() & (X86_CR0_TS | X86_CR0_EM), 0u);
	EXPECT_EQ(fake_fpu_xcr0(), 0x21fu);
	EXPECT_EQ(init_fpstate.fxsave.cwd, 0x37f);
	EXPECT_EQ(init_fpstate.fxsave.mxcsr, 0x1f80u);
	EXPECT_EQ(mxcsr_feature_mask, 0xffffu);
	EXPECT_EQ(arch_task_struct_size,
		  offsetof(struct task_struct, thread.fpu.state) + 2696);

	boot(false);
	EXPECT_TRUE(log.has("x86/fpu: x87 FPU will use FXSAVE")) << log.all();
	EXPECT_EQ(arch_task_struct_size, offsetof(struct task_struct, thread.fpu.state) + 512);
}

TEST_F(Fpu, ExceptionCodeTakesTheFirstUnmaskedPending)
{
	/* Pending flags (x87 status word or MXCSR, same bits) with every
	 * exception unmasked, then the code. */
	const struct {
		u16 pending;
		int code;
	} cases[] = {
		{ 0x001 | 0x004, 7 }, { 0x004, 3 }, { 0x008, 4 }, { 0x010, 5 },
		{ 0x002, 5 },         { 0x020, 6 }, { 0x000, 0 },
	};

	boot(false);
	for (const auto &c : cases) {
		fpu()->state.fxsave.cwd = 0x0040; /* all unmasked */
		fpu()->state.fxsave.swd = c.pending;
		EXPECT_EQ(fpu__exception_code(fpu(), X86_TRAP_MF), c.code) << std::hex << c.pending;

		fpu()->state.fxsave.mxcsr = c.pending; /* masks (bits 7..12) clear */
		EXPECT_EQ(fpu__exception_code(fpu(), X86_TRAP_XF), c.code) << std::hex << c.pending;
	}

	/* Everything masked: a spurious fault. */
	fpu()->state.fxsave.cwd = 0x037f;
	fpu()->state.fxsave.swd = 0x3f;
	EXPECT_EQ(fpu__exception_code(fpu(), X86_TRAP_MF), 0);
	fpu()->state.fxsave.mxcsr = 0x1f80 | 0x3f;
	EXPECT_EQ(fpu__exception_code(fpu(), X86_TRAP_XF), 0);
}

TEST_F(Fpu, ForkCopiesLiveRegistersOrNothing)
{
	boot(true);
	static host_task child;

	/* Without a context: nothing copied, no processor named. */
	child.task.thread.fpu.initialized = 0;
	child.task.thread.fpu.last_cpu = 0;
	unsigned int saves = fake_fpu_saves();
	EXPECT_EQ(fpu__copy(&child.task.thread.fpu, fpu()), 0);
	EXPECT_EQ(child.task.thread.fpu.last_cpu, ~0U);
	EXPECT_EQ(fake_fpu_saves(), saves);

	/* With one: the registers, not the parent's stale memory image. */
	fpu__clear(fpu());
	fake_fpu_regs()->fxsave.xmm_space[0] = 0x12345678;
	fake_fpu_set_inuse(XFEATURE_MASK_FPSSE);
	memset(&child.task.thread.fpu.state, 0xaa, 2696);
	EXPECT_EQ(fpu__copy(&child.task.thread.fpu, fpu()), 0);
	EXPECT_EQ(child.task.thread.fpu.state.fxsave.xmm_space[0], 0x12345678u);
	EXPECT_EQ(child.task.thread.fpu.last_cpu, ~0U);
	/* YMM was in init state: zero, not the old bytes. */
	EXPECT_EQ(child.task.thread.fpu.state.xsave.extended_state_area[0], 0);
}

/* --- The i387 view --- */

TEST_F(Fpu, AbridgedTagRoundTrip)
{
	const struct {
		u32 twd;   /* full tag word */
		u16 ftwd;  /* abridged */
	} cases[] = {
		{ 0xffff, 0x00 }, /* all empty */
		{ 0x0000, 0xff }, /* all valid */
		{ 0xfffc, 0x01 }, /* register 0 valid */
		{ 0x7fff, 0x80 }, /* register 7 special */
	};
	struct user_i387_ia32_struct env = {};

	boot(false);
	for (const auto &c : cases) {
		env.twd = c.twd;
		convert_to_fxsr(&ht->task, &env);
		EXPECT_EQ(fpu()->state.fxsave.twd, c.ftwd) << std::hex << c.twd;
	}

	/* Back: an empty register reads 3. */
	fpu()->state.fxsave.twd = 0;
	convert_from_fxsr(&env, &ht->task);
	EXPECT_EQ(env.twd, 0xffffffffu);
}

TEST_F(Fpu, FullTagFromTheRegisterContents)
{
	/* Register in slot 0 (top 0): exponent and significand words. */
	const struct {
		u16 exponent;
		u16 sig[4];
		u32 tag;
	} cases[] = {
		{ 0x7fff, { 0, 0, 0, 0x8000 }, 2 }, /* infinity: special */
		{ 0x0000, { 0, 0, 0, 0 }, 1 },      /* zero */
		{ 0x0000, { 1, 0, 0, 0 }, 2 },      /* denormal */
		{ 0x3fff, { 0, 0, 0, 0x8000 }, 0 }, /* 1.0: valid */
		{ 0x3fff, { 0, 0, 0, 0x4000 }, 2 }, /* unnormal */
	};
	struct user_i387_ia32_struct env;

	boot(false);
	for (const auto &c : cases) {
		struct fxregs_state *fx = &fpu()->state.fxsave;

		fx->swd = 0;
		fx->twd = 0x01; /* register 0 in use */
		memcpy(&fx->st_space[0], c.sig, 8);
		memcpy((u8 *)&fx->st_space[0] + 8, &c.exponent, 2);
		convert_from_fxsr(&env, &ht->task);
		EXPECT_EQ(env.twd & 3, c.tag) << std::hex << c.exponent;
		EXPECT_EQ(env.twd >> 2, 0xffffffffu >> 2);
	}
}

TEST_F(Fpu, UnusedContextReadsTheInitView)
{
	static host_task other;
	struct user_i387_ia32_struct env;

	boot(true);
	tarel_host_init_task(&other.task, 2, "stopped");
	other.task.stack = other.stack;

	ASSERT_EQ(fpregs_get(&other.task, nullptr, 0, sizeof(env), &env, nullptr), 0);
	EXPECT_EQ(env.cwd, 0xffff037fu);
	EXPECT_EQ(env.twd, 0xffffffffu);
	EXPECT_TRUE(other.task.thread.fpu.initialized);
}

TEST_F(Fpu, PartialI387WriteChangesOnlyTheStatusWord)
{
	static host_task other;
	struct user_i387_ia32_struct before, after;
	u32 swd = 0x1234;

	boot(true);
	tarel_host_init_task(&other.task, 2, "stopped");
	other.task.stack = other.stack;
	task_pt_regs(&other.task)->cs = 0x23;
	ASSERT_EQ(fpregs_get(&other.task, nullptr, 0, sizeof(before), &before, nullptr), 0);
	/* A live x87 opcode, in an image whose FP part counts. */
	other.task.thread.fpu.state.xsave.header.xfeatures |= XFEATURE_MASK_FPSSE;
	other.task.thread.fpu.state.fxsave.fop = 0x7ff;

	ASSERT_EQ(fpregs_set(&other.task, nullptr, 4, 4, &swd, nullptr), 0);
	ASSERT_EQ(fpregs_get(&other.task, nullptr, 0, sizeof(after), &after, nullptr), 0);

	EXPECT_EQ(after.swd, 0xffff1234u);
	EXPECT_EQ(after.cwd, before.cwd);
	EXPECT_EQ(after.twd, before.twd);
	EXPECT_EQ(memcmp(after.st_space, before.st_space, sizeof(after.st_space)), 0);
	/* fop became the upper half of the reported fcs. */
	EXPECT_EQ(other.task.thread.fpu.state.fxsave.fop, 0);
	EXPECT_TRUE(other.task.thread.fpu.state.xsave.header.xfeatures & XFEATURE_MASK_FP);
}

TEST_F(Fpu, ShortXsaveWriteFaultsAndChangesNothing)
{
	static host_task other;
	std::vector<u8> image(2696, 0x5a);

	boot(true);
	tarel_host_init_task(&other.task, 2, "stopped");
	other.task.stack = other.stack;
	fpu__prepare_write(&other.task.thread.fpu);
	std::vector<u8> saved((u8 *)&other.task.thread.fpu.state,
			      (u8 *)&other.task.thread.fpu.state + 2696);

	EXPECT_EQ(xstateregs_set(&other.task, nullptr, 0, 2695, image.data(), nullptr), -EFAULT);
	EXPECT_EQ(xstateregs_set(&other.task, nullptr, 64, 2696, image.data(), nullptr), -EFAULT);
	EXPECT_EQ(memcmp(saved.data(), &other.task.thread.fpu.state, 2696), 0);
}

/* --- Standard-format images --- */

TEST_F(Fpu, HeaderValidation)
{
	const struct {
		const char *what;
		u64 xfeatures, xcomp_bv;
		int reserved_byte; /* -1: none set */
		int ret;
	} cases[] = {
		{ "enabled bits", 0x21f, 0, -1, 0 },
		{ "bit outside the mask", 0x20, 0, -1, -EINVAL },
		{ "supervisor bit 8", 0x103, 0, -1, -EINVAL },
		{ "compacted", 0x3, 1ULL << 63, -1, -EINVAL },
		{ "xcomp_bv low bit", 0x3, 0x1, -1, -EINVAL },
		{ "reserved byte", 0x3, 0, 47, -EINVAL },
	};

	boot(true);
	for (const auto &c : cases) {
		struct xstate_header hdr = {};

		hdr.xfeatures = c.xfeatures;
		hdr.xcomp_bv = c.xcomp_bv;
		if (c.reserved_byte >= 0)
			((u8 *)hdr.reserved)[c.reserved_byte] = 1;
		EXPECT_EQ(validate_xstate_header(&hdr), c.ret) << c.what;
	}
}

TEST_F(Fpu, StandardImagePadsFromInitAndStopsAtTheSize)
{
	boot(true);
	fpu__clear(fpu());
	fpu__save(fpu());
	struct xregs_state *xs = &fpu()->state.xsave;
	xs->header.xfeatures = XFEATURE_MASK_FPSSE | XFEATURE_MASK_YMM;
	memset(xs->extended_state_area, 0x11, 256);
	init_fpstate.fxsave.padding[0] = 0xdeadbeef; /* marks the init image's bytes */

	std::vector<u8> out(4000, 0xcc);
	ASSERT_EQ(copy_xstate_to_kernel(out.data(), xs, 0, 3000), 0);
	EXPECT_EQ(out[576], 0x11);
	EXPECT_EQ(memcmp(&out[416], &init_fpstate.fxsave.padding[0], 4), 0);
	/* Past the standard size: the init image's bytes, then nothing. */
	EXPECT_EQ(out[2999], ((u8 *)&init_fpstate)[2999]);
	EXPECT_EQ(out[3000], 0xcc);

	std::vector<u8> small(600, 0xcc);
	ASSERT_EQ(copy_xstate_to_kernel(small.data(), xs, 0, 577), 0);
	EXPECT_EQ(small[576], 0x11);
	EXPECT_EQ(small[577], 0xcc);

	EXPECT_EQ(copy_xstate_to_kernel(out.data(), xs, 8, 100), -EFAULT);
}

TEST_F(Fpu, InitStateComponentHasNoAddress)
{
	boot(true);
	struct xregs_state *xs = &fpu()->state.xsave;

	xs->header.xfeatures = XFEATURE_MASK_FPSSE;
	EXPECT_EQ(get_xsave_addr(xs, XFEATURE_MASK_YMM), nullptr);
	xs->header.xfeatures |= XFEATURE_MASK_YMM;
	EXPECT_EQ(get_xsave_addr(xs, XFEATURE_MASK_YMM), (u8 *)xs + 576);
}

/* --- Signal frames --- */

TEST_F(Fpu, MathframeIsAlignedAndSized)
{
	const struct {
		bool xsave;
		int ia32;
		unsigned long size;
	} cases[] = {
		{ true, 0, 2696 + 4 }, { true, 1, 2696 + 4 + 112 },
		{ false, 0, 512 },     { false, 1, 512 + 112 },
	};

	for (const auto &c : cases) {
		unsigned long buf_fx, size;

		boot(c.xsave);
		unsigned long sp = fpu__alloc_mathframe(0x7fff1234, c.ia32, &buf_fx, &size);
		EXPECT_EQ(buf_fx % 64, 0u);
		EXPECT_LE(buf_fx + (c.xsave ? 2700 : 512), 0x7fff1234u);
		EXPECT_EQ(sp, buf_fx - (c.ia32 ? 112 : 0));
		EXPECT_EQ(size, c.size);
	}
}

/* A 64-bit frame, saved from the live registers and edited before the
 * restore. */
class SigFrame : public Fpu {
protected:
	alignas(64) u8 frame[4096];

	void save()
	{
		boot(true);
		fpu__clear(fpu());
		/* Distinct SSE and AVX contents in the registers. */
		memset(fake_fpu_regs()->fxsave.xmm_space, 0x21, 256);
		memset((u8 *)fake_fpu_regs() + 576, 0x43, 256);
		fake_fpu_set_inuse(XFEATURE_MASK_FPSSE | XFEATURE_MASK_YMM);
		memset(frame, 0xee, sizeof(frame));
		ASSERT_EQ(copy_fpstate_to_sigframe(frame, frame, 2700), 0);
	}

	struct frame_sw_bytes *sw()
	{
		return (struct frame_sw_bytes *)(frame + 464);
	}

	void wipe_registers()
	{
		memset(fake_fpu_regs()->fxsave.xmm_space, 0, 256);
		memset((u8 *)fake_fpu_regs() + 576, 0x99, 256);
	}
};

TEST_F(SigFrame, SavedBlockCarriesBothMagicWords)
{
	save();
	u32 magic2;

	EXPECT_EQ(sw()->magic1, MAGIC1);
	EXPECT_EQ(sw()->extended_size, 2700u);
	EXPECT_EQ(sw()->xfeatures, 0x21fu);
	EXPECT_EQ(sw()->xstate_size, 2696u);
	memcpy(&magic2, frame + 2696, 4);
	EXPECT_EQ(magic2, MAGIC2);
	EXPECT_EQ(((struct xregs_state *)frame)->header.xfeatures & 3, 3u);
	EXPECT_EQ(((struct xregs_state *)frame)->header.xcomp_bv, 0u);
}

TEST_F(SigFrame, BadExtensionRestoresFpSseOnly)
{
	const struct {
		const char *what;
		void (*edit)(u8 *frame);
	} cases[] = {
		{ "wrong magic1", [](u8 *f) { ((struct frame_sw_bytes *)(f + 464))->magic1 = 0; } },
		{ "xstate_size 575", [](u8 *f) { ((struct frame_sw_bytes *)(f + 464))->xstate_size = 575; } },
		{ "xstate_size above the user size",
		  [](u8 *f) { ((struct frame_sw_bytes *)(f + 464))->xstate_size = 2700; } },
		{ "xstate_size above extended_size",
		  [](u8 *f) { ((struct frame_sw_bytes *)(f + 464))->extended_size = 1000; } },
		{ "no second magic", [](u8 *f) { memset(f + 2696, 0, 4); } },
	};

	for (const auto &c : cases) {
		save();
		c.edit(frame);
		wipe_registers();
		EXPECT_EQ(fpu__restore_sig(frame, 0), 0) << c.what;
		/* SSE from the frame, AVX back to its init state. */
		EXPECT_EQ(((u8 *)fake_fpu_regs()->fxsave.xmm_space)[0], 0x21) << c.what;
		EXPECT_EQ(((u8 *)fake_fpu_regs())[576], 0) << c.what;
	}
}

TEST_F(SigFrame, GoodFrameRestoresEveryComponent)
{
	save();
	wipe_registers();
	EXPECT_EQ(fpu__restore_sig(frame, 0), 0);
	EXPECT_EQ(((u8 *)fake_fpu_regs()->fxsave.xmm_space)[0], 0x21);
	EXPECT_EQ(((u8 *)fake_fpu_regs())[576], 0x43);
	EXPECT_EQ(this_cpu_read(fpu_fpregs_owner_ctx), fpu());
}

TEST_F(SigFrame, MalformedHeaderResetsTheFpu)
{
	save();
	((struct xregs_state *)frame)->header.xcomp_bv = 1;
	wipe_registers();
	EXPECT_EQ(fpu__restore_sig(frame, 0), -1);
	/* Every component at its init value. */
	EXPECT_EQ(((u8 *)fake_fpu_regs()->fxsave.xmm_space)[0], 0);
	EXPECT_EQ(((u8 *)fake_fpu_regs())[576], 0);
	EXPECT_EQ(fake_fpu_regs()->fxsave.cwd, 0x37f);
}

TEST_F(SigFrame, NullBufferResetsAndSucceeds)
{
	save();
	fake_fpu_regs()->fxsave.cwd = 0x7f;
	EXPECT_EQ(fpu__restore_sig(nullptr, 0), 0);
	EXPECT_EQ(fake_fpu_regs()->fxsave.cwd, 0x37f);
	EXPECT_TRUE(fpu()->initialized);
}

TEST_F(SigFrame, UnreachableFrameFailsWhole)
{
	save();
	fake_fpu_fault_user_range(frame, frame + sizeof(frame));
	EXPECT_EQ(copy_fpstate_to_sigframe(frame, frame, 2700), -1);
	fake_fpu_fault_user_range(nullptr, nullptr);

	/* Beyond the user limit: the range check. */
	void __user *high = (void __user *)(TASK_SIZE_MAX - 64);
	EXPECT_EQ(copy_fpstate_to_sigframe(high, high, 2700), -EACCES);
	EXPECT_EQ(fpu__restore_sig(high, 0), -EACCES);
}

TEST_F(Fpu, FxsaveFrameHasZeroSoftwareBytes)
{
	alignas(64) u8 frame[576];

	boot(false);
	fpu__clear(fpu());
	memset(frame, 0xee, sizeof(frame));
	ASSERT_EQ(copy_fpstate_to_sigframe(frame, frame, 512), 0);
	for (int i = 464; i < 512; i++)
		EXPECT_EQ(frame[i], 0) << i;
	EXPECT_EQ(frame[512], 0xee); /* no second magic word */
}

} // namespace
