/* In-kernel suite of the FPU: every processor's FPU set-up, the task
 * record's room for the register image, register contents kept over
 * context switches (also with a kernel FPU section clobbering them in
 * between), fork's copy of the live registers, and the per-task TSC mode
 * and FS base following the task over switches.
 *
 * The image is built without SSE, so the compiler never touches the
 * vector registers: the cases load and read them with inline assembly
 * only, and nothing in between can change them but the FPU code. */
#include <asm/fpu/api.h>
#include <asm/fpu/internal.h>
#include <asm/msr.h>
#include <asm/processor-flags.h>
#include <asm/special_insns.h>
#include <asm/task_modes.h>
#include <tarel/completion.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/slab.h>
#include <tarel/smp.h>
#include <tarel/string.h>

/* Sixteen 32-byte registers: XMM0-15, with the YMM upper halves. */
struct vregs {
	u8 r[16][32];
};

static bool have_ymm(void)
{
	return boot_cpu_has(X86_FEATURE_AVX) && (xfeatures_mask & XFEATURE_MASK_YMM);
}

#define XMM_ACCESS(op, n, p) asm volatile(op " %c1(%0), %%xmm" #n : : "r"(p), "i"(n * 32) : "memory")
#define XMM_STORE(n, p) asm volatile("movdqu %%xmm" #n ", %c1(%0)" : : "r"(p), "i"(n * 32) : "memory")
#define YMM_LOAD(n, p) asm volatile("vmovdqu %c1(%0), %%ymm" #n : : "r"(p), "i"(n * 32) : "memory")
#define YMM_STORE(n, p) asm volatile("vmovdqu %%ymm" #n ", %c1(%0)" : : "r"(p), "i"(n * 32) : "memory")

#define FOR_16(M, p)                                                             \
	M(0, p); M(1, p); M(2, p); M(3, p); M(4, p); M(5, p); M(6, p); M(7, p);  \
	M(8, p); M(9, p); M(10, p); M(11, p); M(12, p); M(13, p); M(14, p); M(15, p)

#define XMM_LOAD_N(n, p) XMM_ACCESS("movdqu", n, p)

/* Writes the registers from v (whole YMM registers where there are). */
static void load_vregs(const struct vregs *v)
{
	if (have_ymm()) {
		FOR_16(YMM_LOAD, v);
	} else {
		FOR_16(XMM_LOAD_N, v);
	}
}

/* Reads them into v; without AVX the upper halves read as zero. */
static void store_vregs(struct vregs *v)
{
	memset(v, 0, sizeof(*v));
	if (have_ymm()) {
		FOR_16(YMM_STORE, v);
	} else {
		FOR_16(XMM_STORE, v);
	}
}

static void fill_vregs(struct vregs *v, u8 seed)
{
	for (int i = 0; i < 16; i++)
		for (int j = 0; j < 32; j++)
			v->r[i][j] = (u8)(seed + i * 32 + j);
	if (!have_ymm())
		for (int i = 0; i < 16; i++)
			memset(&v->r[i][16], 0, 16);
}

/* --- Processor set-up --- */

struct cpu_fpu_state {
	unsigned long cr0, cr4;
	u64 xcr0;
	bool seen;
};

static struct cpu_fpu_state cpu_states[NR_CPUS];

static void read_fpu_state(void *info)
{
	struct cpu_fpu_state *s = &cpu_states[smp_processor_id()];

	s->cr0 = read_cr0();
	s->cr4 = __read_cr4();
	s->xcr0 = (s->cr4 & X86_CR4_OSXSAVE) ? xgetbv(XCR_XFEATURE_ENABLED_MASK) : 0;
	s->seen = true;
}

static void every_cpu_has_its_fpu_enabled(struct ktest_case *tc)
{
	unsigned int cpu;

	memset(cpu_states, 0, sizeof(cpu_states));
	for_each_online_cpu(cpu)
		KTEST_EXPECT_EQ(tc, smp_call_function_single((int)cpu, read_fpu_state, nullptr, 1), 0);

	for_each_online_cpu(cpu) {
		const struct cpu_fpu_state *s = &cpu_states[cpu];

		KTEST_EXPECT(tc, s->seen);
		KTEST_EXPECT_EQ(tc, s->cr0 & (X86_CR0_TS | X86_CR0_EM), 0ul);
		KTEST_EXPECT_EQ(tc, s->cr4 & (X86_CR4_OSFXSR | X86_CR4_OSXMMEXCPT), 0x600ul);
		if (boot_cpu_has(X86_FEATURE_XSAVE)) {
			KTEST_EXPECT(tc, s->cr4 & X86_CR4_OSXSAVE);
			KTEST_EXPECT_EQ(tc, s->xcr0, xfeatures_mask);
		} else {
			KTEST_EXPECT_EQ(tc, s->cr4 & X86_CR4_OSXSAVE, 0ul);
		}
		ktest_note(tc, "cpu %u: cr4 %lx xcr0 %llx", cpu, s->cr4, (unsigned long long)s->xcr0);
	}
	KTEST_EXPECT_EQ(tc, init_fpstate.fxsave.cwd, 0x37f);
	KTEST_EXPECT_EQ(tc, init_fpstate.fxsave.mxcsr, 0x1f80u);
}

static void task_records_hold_the_register_image(struct ktest_case *tc)
{
	unsigned long need = offsetof(struct task_struct, thread.fpu.state) + fpu_kernel_xstate_size;

	/* This suite's thread was allocated from the task cache. */
	ktest_note(tc, "context size %u, task record %zu", fpu_kernel_xstate_size, ksize(current));
	KTEST_EXPECT_EQ(tc, (unsigned long)arch_task_struct_size, need);
	KTEST_EXPECT(tc, ksize(current) >= need);
	KTEST_EXPECT_EQ(tc, offsetof(struct task_struct, thread.fpu.state) % 64, 0ul);
}

/* --- Registers over switches --- */

#define SWITCH_ROUNDS 10000

struct keeper {
	u8 seed;
	int bad_rounds;
	int rounds;
	struct completion done;
};

/* Gives this task a context of its own, as exec does for a program. */
static void take_context(void)
{
	fpu__clear(&current->thread.fpu);
}

static int keep_registers(void *arg)
{
	struct keeper *k = (struct keeper *)arg;
	struct vregs want, got;

	take_context();
	for (int i = 0; i < SWITCH_ROUNDS; i++) {
		fill_vregs(&want, (u8)(k->seed + i));
		load_vregs(&want);
		yield();
		store_vregs(&got);
		if (memcmp(&want, &got, sizeof(want)))
			k->bad_rounds++;
		k->rounds++;
	}
	fpu__drop(&current->thread.fpu);
	complete(&k->done);
	ktest_sleep_until_stopped();
	return 0;
}

/* A kernel thread without a context that uses every register inside
 * kernel FPU sections. */
static int clobber_registers(void *arg)
{
	struct vregs junk;

	fill_vregs(&junk, 0xa5);
	while (!kthread_should_stop()) {
		kernel_fpu_begin();
		load_vregs(&junk);
		kernel_fpu_end();
		yield();
	}
	return 0;
}

static void run_keepers(struct ktest_case *tc, bool with_clobber)
{
	static struct keeper k[2];
	struct task_struct *t[2], *clobber = nullptr;
	int cpu = raw_smp_processor_id();

	for (int i = 0; i < 2; i++) {
		memset(&k[i], 0, sizeof(k[i]));
		k[i].seed = (u8)(0x10 + i * 0x40);
		init_completion(&k[i].done);
		t[i] = kthread_create_on_cpu(keep_registers, &k[i], (unsigned int)cpu, "fpu_keep/%u");
		KTEST_ASSERT(tc, !IS_ERR(t[i]));
	}
	if (with_clobber) {
		clobber = kthread_create_on_cpu(clobber_registers, nullptr, (unsigned int)cpu,
						"fpu_clobber/%u");
		KTEST_ASSERT(tc, !IS_ERR(clobber));
		wake_up_process(clobber);
	}
	for (int i = 0; i < 2; i++)
		wake_up_process(t[i]);
	for (int i = 0; i < 2; i++) {
		wait_for_completion(&k[i].done);
		kthread_stop(t[i]);
	}
	if (clobber)
		kthread_stop(clobber);

	for (int i = 0; i < 2; i++) {
		KTEST_EXPECT_EQ(tc, k[i].rounds, SWITCH_ROUNDS);
		KTEST_EXPECT_EQ(tc, k[i].bad_rounds, 0);
	}
}

static void registers_survive_switches(struct ktest_case *tc)
{
	run_keepers(tc, false);
}

static void registers_survive_kernel_sections_between(struct ktest_case *tc)
{
	run_keepers(tc, true);
}

/* --- Fork --- */

struct fork_scene {
	bool parent_has_context;
	struct vregs parent;
	struct vregs child;
	bool child_initialized;
	unsigned int child_last_cpu;
	unsigned long child_switches;
	struct completion child_done;
	struct completion parent_done;
	int fork_result;
};

static int fork_child(void *arg)
{
	struct fork_scene *s = (struct fork_scene *)arg;

	s->child_initialized = current->thread.fpu.initialized;
	s->child_last_cpu = current->thread.fpu.last_cpu;
	s->child_switches = current->nvcsw + current->nivcsw;
	if (s->child_initialized)
		store_vregs(&s->child);
	complete(&s->child_done);
	return 0;
}

/* The child is created while the parent's registers hold the pattern:
 * nothing but fork's copy can give it to the child.  It first runs with
 * no processor named as holding its state. */
static int fork_parent(void *arg)
{
	struct fork_scene *s = (struct fork_scene *)arg;

	if (s->parent_has_context) {
		take_context();
		fill_vregs(&s->parent, 0x3c);
		load_vregs(&s->parent);
	}
	pid_t pid = kernel_thread(fork_child, s, 0);
	if (pid < 0) {
		s->fork_result = pid;
		complete(&s->child_done);
	}
	if (s->parent_has_context)
		fpu__drop(&current->thread.fpu);
	complete(&s->parent_done);
	ktest_sleep_until_stopped();
	return 0;
}

static void fork_copies_the_live_registers(struct ktest_case *tc)
{
	static struct fork_scene s;

	static const bool contexts[] = { true, false };

	for (bool with_context : contexts) {
		memset(&s, 0, sizeof(s));
		s.parent_has_context = with_context;
		init_completion(&s.child_done);
		init_completion(&s.parent_done);

		struct task_struct *t = kthread_run(fork_parent, &s, "fpu_fork");
		KTEST_ASSERT(tc, !IS_ERR(t));
		wait_for_completion(&s.parent_done);
		wait_for_completion(&s.child_done);
		kthread_stop(t);

		KTEST_EXPECT_EQ(tc, s.fork_result, 0);
		/* Switched out before its first line (a busy host stretches
		 * the guest's ticks), the child rightly names that processor. */
		if (!s.child_switches)
			KTEST_EXPECT_EQ(tc, s.child_last_cpu, ~0U);
		KTEST_EXPECT_EQ(tc, s.child_initialized, with_context);
		if (with_context)
			KTEST_EXPECT(tc, !memcmp(&s.parent, &s.child, sizeof(s.child)));
	}
}

/* --- Modes that follow the task --- */

#define MODE_ROUNDS 100
#define TEST_FS_BASE 0x7fff12345000UL

struct mode_scene {
	int bad_owner_rounds;  /* TSD clear while the owner ran, or FS base lost */
	int bad_other_rounds;  /* TSD set while the other thread ran */
	bool owner_done;
	struct completion done;
};

/* Disables the TSC and sets its FS base, then checks both each time it
 * runs again. */
static int mode_owner(void *arg)
{
	struct mode_scene *s = (struct mode_scene *)arg;

	disable_TSC();
	if (do_arch_prctl_64(current, ARCH_SET_FS, TEST_FS_BASE))
		s->bad_owner_rounds++;
	for (int i = 0; i < MODE_ROUNDS; i++) {
		yield();
		u64 fsbase;

		rdmsrl(MSR_FS_BASE, fsbase);
		if (!(__read_cr4() & X86_CR4_TSD) || fsbase != TEST_FS_BASE)
			s->bad_owner_rounds++;
	}
	(void)set_tsc_mode(PR_TSC_ENABLE);
	WRITE_ONCE(s->owner_done, true);
	complete(&s->done);
	ktest_sleep_until_stopped();
	return 0;
}

static int mode_other(void *arg)
{
	struct mode_scene *s = (struct mode_scene *)arg;

	while (!READ_ONCE(s->owner_done)) {
		if (__read_cr4() & X86_CR4_TSD)
			s->bad_other_rounds++;
		yield();
	}
	ktest_sleep_until_stopped();
	return 0;
}

static void tsc_mode_and_fs_base_follow_the_task(struct ktest_case *tc)
{
	static struct mode_scene s;
	unsigned int cpu = (unsigned int)raw_smp_processor_id();

	memset(&s, 0, sizeof(s));
	init_completion(&s.done);
	struct task_struct *owner = kthread_create_on_cpu(mode_owner, &s, cpu, "fpu_mode/%u");
	KTEST_ASSERT(tc, !IS_ERR(owner));
	struct task_struct *other = kthread_create_on_cpu(mode_other, &s, cpu, "fpu_other/%u");
	KTEST_ASSERT(tc, !IS_ERR(other));
	wake_up_process(other);
	wake_up_process(owner);
	wait_for_completion(&s.done);
	kthread_stop(owner);
	kthread_stop(other);

	KTEST_EXPECT_EQ(tc, s.bad_owner_rounds, 0);
	KTEST_EXPECT_EQ(tc, s.bad_other_rounds, 0);
	KTEST_EXPECT_EQ(tc, __read_cr4() & X86_CR4_TSD, 0ul);
}

static struct ktest_case fpu_cases[] = {
	KTEST_CASE(every_cpu_has_its_fpu_enabled),
	KTEST_CASE(task_records_hold_the_register_image),
	KTEST_CASE(registers_survive_switches),
	KTEST_CASE(registers_survive_kernel_sections_between),
	KTEST_CASE(fork_copies_the_live_registers),
	KTEST_CASE(tsc_mode_and_fs_base_follow_the_task),
};
KTEST_SUITE(fpu, fpu_cases);
