/* XSAVE: which state components this machine enables (XCR0), where each
 * lives in a task's register area, the init image, and access to single
 * components and to the standard-format image user space and debuggers
 * exchange.
 *
 * Everything here is computed once on the boot processor before other
 * processors start, and only read afterwards. */
#include <asm/cpufeature.h>
#include <asm/fpu/internal.h>
#include <asm/fpu/xstate.h>
#include <asm/pkeys.h>
#include <asm/processor.h>
#include <asm/tlbflush.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>

extern "C" {
u64 xfeatures_mask;
unsigned int fpu_kernel_xstate_size = sizeof(struct fxregs_state);
unsigned int fpu_user_xstate_size = sizeof(struct fxregs_state);
/* All ones: not determined yet. */
#define XSTATE_UNKNOWN                                                           \
	{ 0xffffffffU, 0xffffffffU, 0xffffffffU, 0xffffffffU, 0xffffffffU,        \
	  0xffffffffU, 0xffffffffU, 0xffffffffU, 0xffffffffU, 0xffffffffU }
unsigned int xstate_offsets[XFEATURE_MAX] = XSTATE_UNKNOWN;
unsigned int xstate_sizes[XFEATURE_MAX] = XSTATE_UNKNOWN;
unsigned int xstate_comp_offsets[XFEATURE_MAX] = XSTATE_UNKNOWN;
}

/* The names printed for each component; the last is for anything else. */
static const char *const xfeature_names[] = {
	"x87 floating point registers",
	"SSE registers",
	"AVX registers",
	"MPX bounds registers",
	"MPX CSR",
	"AVX-512 opmask",
	"AVX-512 Hi256",
	"AVX-512 ZMM_Hi256",
	"Processor Trace (unused)",
	"Protection Keys User registers",
	"unknown xstate feature",
};

/* The capability each component needs besides its XCR0 bit. */
static const unsigned short xsave_cpuid_features[] = {
	X86_FEATURE_FPU,     X86_FEATURE_SSE,     X86_FEATURE_AVX,     X86_FEATURE_MPX,
	X86_FEATURE_MPX,     X86_FEATURE_AVX512F, X86_FEATURE_AVX512F, X86_FEATURE_AVX512F,
	X86_FEATURE_INTEL_PT, X86_FEATURE_PKU,
};

/* The sizes of the structures this code knows each component by, and
 * their names; 0 for the component that has none. */
struct xfeature_struct {
	const char *name;
	size_t size;
};

static const struct xfeature_struct xfeature_structs[] = {
	{ "XFEATURE_FP", 160 },
	{ "XFEATURE_SSE", 256 },
	{ "XFEATURE_YMM", sizeof(struct ymmh_struct) },
	{ "XFEATURE_BNDREGS", sizeof(struct mpx_bndreg_state) },
	{ "XFEATURE_BNDCSR", sizeof(struct mpx_bndcsr_state) },
	{ "XFEATURE_OPMASK", sizeof(struct avx_512_opmask_state) },
	{ "XFEATURE_ZMM_Hi256", sizeof(struct avx_512_zmm_uppers_state) },
	{ "XFEATURE_Hi16_ZMM", sizeof(struct avx_512_hi16_state) },
	{ "XFEATURE_PT", 0 },
	{ "XFEATURE_PKRU", sizeof(struct pkru_state) },
};

static_assert(ARRAY_SIZE(xfeature_names) == XFEATURE_MAX + 1, "one name per component");
static_assert(ARRAY_SIZE(xsave_cpuid_features) == XFEATURE_MAX, "one capability per component");

/* The one-time reports of the start-up checks. */
static struct {
	bool system_done;
	bool init_buf_done;
	bool misordered;
	bool inconsistent;
	bool no_offset;
	bool supervisor;
	bool unsupported_get;
	bool bad_pkey;
} once;

#ifdef TAREL_HOSTED
extern "C" void fpu__signal_host_reset(void);

/* Host tests boot the start-up again for each fake processor. */
extern "C" void fpu__xstate_host_reset(void)
{
	fpu__signal_host_reset();
	memset(&once, 0, sizeof(once));
	xfeatures_mask = 0;
	fpu_kernel_xstate_size = sizeof(struct fxregs_state);
	fpu_user_xstate_size = sizeof(struct fxregs_state);
	for (int i = 0; i < XFEATURE_MAX; i++)
		xstate_offsets[i] = xstate_sizes[i] = xstate_comp_offsets[i] = 0xffffffffU;
	memset(&init_fpstate, 0, sizeof(init_fpstate));
	memset(xstate_fx_sw_bytes, 0, sizeof(xstate_fx_sw_bytes));
}
#endif

static bool xfeature_enabled(int xfeature)
{
	return !!(xfeatures_mask & (1ULL << xfeature));
}

extern "C" bool using_compacted_format(void)
{
	return boot_cpu_has(X86_FEATURE_XSAVES);
}

extern "C" u64 fpu__get_supported_xfeatures_mask(void)
{
	return XFEATURE_MASK_SUPPORTED;
}

extern "C" void fpu__xstate_clear_all_cpu_caps(void)
{
	setup_clear_cpu_cap(X86_FEATURE_XSAVE);
}

extern "C" int cpu_has_xfeatures(u64 xfeatures_needed, const char **feature_name)
{
	u64 xfeatures_missing = xfeatures_needed & ~xfeatures_mask;

	if (unlikely(feature_name)) {
		long xfeature_idx, max_idx;
		u64 xfeatures_print;

		/* The highest missing one, or the highest asked for. */
		if (xfeatures_missing)
			xfeatures_print = xfeatures_missing;
		else
			xfeatures_print = xfeatures_needed;

		xfeature_idx = fls64(xfeatures_print) - 1;
		max_idx = ARRAY_SIZE(xfeature_names) - 1;
		xfeature_idx = min(xfeature_idx, max_idx);

		*feature_name = xfeature_names[xfeature_idx];
	}

	return xfeatures_missing ? 0 : 1;
}
EXPORT_SYMBOL_GPL(cpu_has_xfeatures);

/* --- Per-processor enable --- */

extern "C" void fpu__init_cpu_xstate(void)
{
	unsigned long flags;

	if (!boot_cpu_has(X86_FEATURE_XSAVE) || !xfeatures_mask)
		return;

	/* Supervisor components need XSAVES with their own mask, which
	 * nothing here sets up. */
	if (xfeatures_mask & XFEATURE_MASK_SUPERVISOR) {
		if (!once.supervisor) {
			once.supervisor = true;
			WARN(1, "x86/fpu: XSAVES supervisor states are not yet implemented.\n");
		}
	}
	xfeatures_mask &= ~XFEATURE_MASK_SUPERVISOR;

	local_irq_save(flags);
	cr4_set_bits(X86_CR4_OSXSAVE);
	local_irq_restore(flags);
	xsetbv(XCR_XFEATURE_ENABLED_MASK, xfeatures_mask);
}

extern "C" void fpu__resume_cpu(void)
{
	if (boot_cpu_has(X86_FEATURE_XSAVE))
		xsetbv(XCR_XFEATURE_ENABLED_MASK, xfeatures_mask);
}

/* --- Layout --- */

static void cpuid_xstate(int nr, unsigned int *eax, unsigned int *ebx, unsigned int *ecx)
{
	unsigned int edx;

	cpuid_count(XSTATE_CPUID, nr, eax, ebx, ecx, &edx);
}

static bool xfeature_is_supervisor(int nr)
{
	unsigned int eax, ebx, ecx;

	cpuid_xstate(nr, &eax, &ebx, &ecx);
	return !!(ecx & 1);
}

/* In the compacted format the component starts at a multiple of 64. */
static bool xfeature_is_aligned(int nr)
{
	unsigned int eax, ebx, ecx;

	WARN_ON_ONCE(nr < FIRST_EXTENDED_XFEATURE || nr >= XFEATURE_MAX);
	cpuid_xstate(nr, &eax, &ebx, &ecx);
	return !!(ecx & 2);
}

static unsigned int xfeature_size(int nr)
{
	unsigned int eax, ebx, ecx;

	WARN_ON_ONCE(nr < FIRST_EXTENDED_XFEATURE || nr >= XFEATURE_MAX);
	cpuid_xstate(nr, &eax, &ebx, &ecx);
	return eax;
}

static unsigned int xfeature_uncompacted_offset(int nr)
{
	unsigned int eax, ebx, ecx;

	/* A supervisor component exists only in the compacted format. */
	if (xfeature_is_supervisor(nr)) {
		if (!once.no_offset) {
			once.no_offset = true;
			WARN(1, "No fixed offset for xstate %d\n", nr);
		}
		return 0xffffffffU;
	}

	WARN_ON_ONCE(nr < FIRST_EXTENDED_XFEATURE || nr >= XFEATURE_MAX);
	cpuid_xstate(nr, &eax, &ebx, &ecx);
	return ebx;
}

/* Where each enabled component lies in the standard format, and its
 * size. */
static void setup_xstate_features(void)
{
	unsigned int eax, ebx, ecx, i;
	unsigned int last_good_offset = offsetof(struct xregs_state, extended_state_area);

	xstate_offsets[0] = 0;
	xstate_sizes[0] = offsetof(struct fxregs_state, xmm_space);
	xstate_offsets[1] = xstate_sizes[0];
	xstate_sizes[1] = sizeof(((struct fxregs_state *)nullptr)->xmm_space);

	for (i = FIRST_EXTENDED_XFEATURE; i < XFEATURE_MAX; i++) {
		if (!xfeature_enabled((int)i))
			continue;

		cpuid_xstate((int)i, &eax, &ebx, &ecx);

		/* Supervisor components have no standard-format offset. */
		if (!(ecx & 1))
			xstate_offsets[i] = ebx;
		xstate_sizes[i] = eax;

		/* The layout code assumes the components come in order. */
		if (last_good_offset > xstate_offsets[i] && !once.misordered) {
			once.misordered = true;
			WARN(1, "x86/fpu: misordered xstate at %d\n", last_good_offset);
		}
		last_good_offset = xstate_offsets[i];
	}
}

static void print_xstate_feature(u64 xstate_mask)
{
	const char *feature_name;

	if (cpu_has_xfeatures(xstate_mask, &feature_name))
		pr_info("x86/fpu: Supporting XSAVE feature 0x%03Lx: '%s'\n",
			(unsigned long long)xstate_mask, feature_name);
}

static void print_xstate_features(void)
{
	print_xstate_feature(XFEATURE_MASK_FP);
	print_xstate_feature(XFEATURE_MASK_SSE);
	print_xstate_feature(XFEATURE_MASK_YMM);
	print_xstate_feature(XFEATURE_MASK_BNDREGS);
	print_xstate_feature(XFEATURE_MASK_BNDCSR);
	print_xstate_feature(XFEATURE_MASK_OPMASK);
	print_xstate_feature(XFEATURE_MASK_ZMM_Hi256);
	print_xstate_feature(XFEATURE_MASK_Hi16_ZMM);
	print_xstate_feature(XFEATURE_MASK_PKRU);
}

/* Offsets in the in-memory format: the standard ones, or packed in
 * component order (with the alignment some ask for) when XSAVES is used. */
static void setup_xstate_comp(void)
{
	unsigned int xstate_comp_sizes[XFEATURE_MAX];
	int i;

	xstate_comp_offsets[0] = 0;
	xstate_comp_offsets[1] = offsetof(struct fxregs_state, xmm_space);

	if (!boot_cpu_has(X86_FEATURE_XSAVES)) {
		for (i = FIRST_EXTENDED_XFEATURE; i < XFEATURE_MAX; i++)
			if (xfeature_enabled(i))
				xstate_comp_offsets[i] = xstate_offsets[i];
		return;
	}

	for (i = FIRST_EXTENDED_XFEATURE; i < XFEATURE_MAX; i++)
		xstate_comp_sizes[i] = xfeature_enabled(i) ? xstate_sizes[i] : 0;

	xstate_comp_offsets[FIRST_EXTENDED_XFEATURE] = FXSAVE_SIZE + XSAVE_HDR_SIZE;

	for (i = FIRST_EXTENDED_XFEATURE + 1; i < XFEATURE_MAX; i++) {
		unsigned int next = xstate_comp_offsets[i - 1] + xstate_comp_sizes[i - 1];

		if (xfeature_is_aligned(i))
			next = ALIGN(next, 64);
		xstate_comp_offsets[i] = next;
	}
}

static void print_xstate_offset_size(void)
{
	for (int i = FIRST_EXTENDED_XFEATURE; i < XFEATURE_MAX; i++) {
		if (!xfeature_enabled(i))
			continue;
		pr_info("x86/fpu: xstate_offset[%d]: %4d, xstate_sizes[%d]: %4d\n", i,
			xstate_comp_offsets[i], i, xstate_sizes[i]);
	}
}

/* Loads the init image (no component present: every one enters its
 * hardware init state), then reads the legacy region back so that the
 * image holds the hardware's legacy init values. */
static void __init setup_init_fpu_buf(void)
{
	int err;

	if (once.init_buf_done) {
		WARN_ON_ONCE(1);
		return;
	}
	once.init_buf_done = true;

	if (!boot_cpu_has(X86_FEATURE_XSAVE))
		return;

	setup_xstate_features();
	print_xstate_features();

	if (boot_cpu_has(X86_FEATURE_XSAVES))
		init_fpstate.xsave.header.xcomp_bv = XCOMP_BV_COMPACTED_FORMAT | xfeatures_mask;

	WARN_ON(system_state != SYSTEM_BOOTING);
	if (boot_cpu_has(X86_FEATURE_XSAVES))
		err = xrstors_insn(&init_fpstate.xsave, ~0ULL);
	else
		err = xrstor_insn(&init_fpstate.xsave, ~0ULL);
	WARN_ON(err);

	copy_fxregs_to_kernel_insn(&init_fpstate.fxsave);
}

/* --- Consistency checks --- */

static void __xstate_dump_leaves(void)
{
	unsigned int eax, ebx, ecx, edx;

	for (int i = 0; i < 20; i++) {
		cpuid_count(XSTATE_CPUID, i, &eax, &ebx, &ecx, &edx);
		pr_warn("CPUID[%02x, %02x]: eax=%08x ebx=%08x ecx=%08x edx=%08x\n", XSTATE_CPUID,
			i, eax, ebx, ecx, edx);
	}
}

/* The warning and the leaves that explain it, both the first time only. */
static void xstate_consistency_warning(void)
{
	if (once.inconsistent)
		return;
	once.inconsistent = true;
	WARN(1, "XSAVE consistency problem, dumping leaves");
	__xstate_dump_leaves();
}

#define XSTATE_WARN_ON(x)                                                        \
	do {                                                                     \
		if (unlikely(x))                                                 \
			xstate_consistency_warning();                            \
	} while (0)

static void check_xstate_against_struct(int nr)
{
	unsigned int sz = xfeature_size(nr);
	const struct xfeature_struct *st = &xfeature_structs[nr];

	if (nr == XFEATURE_PT_UNIMPLEMENTED_SO_FAR) {
		WARN(1, "no structure for xstate: %d\n", nr);
		XSTATE_WARN_ON(1);
		return;
	}
	if (sz != st->size) {
		WARN(1, "%s: struct is %zu bytes, cpu state %d bytes\n", st->name, st->size, sz);
		XSTATE_WARN_ON(1);
	}
}

/* Adds up the components as the hardware lays them out and compares
 * the total with the size CPUID reports. */
static void do_extra_xstate_size_checks(void)
{
	unsigned int paranoid_xstate_size = FXSAVE_SIZE + XSAVE_HDR_SIZE;

	for (int i = FIRST_EXTENDED_XFEATURE; i < XFEATURE_MAX; i++) {
		if (!xfeature_enabled(i))
			continue;

		check_xstate_against_struct(i);
		if (!using_compacted_format())
			XSTATE_WARN_ON(xfeature_is_supervisor(i));

		if (xfeature_is_aligned(i))
			paranoid_xstate_size = ALIGN(paranoid_xstate_size, 64);
		if (!using_compacted_format())
			paranoid_xstate_size = xfeature_uncompacted_offset(i);
		paranoid_xstate_size += xfeature_size(i);
	}
	XSTATE_WARN_ON(paranoid_xstate_size != fpu_kernel_xstate_size);
}

/* The standard size for the enabled components (XCR0 must be live). */
static unsigned int get_xsaves_size_or_standard(void)
{
	unsigned int eax, ebx, ecx, edx;

	if (boot_cpu_has(X86_FEATURE_XSAVES)) {
		cpuid_count(XSTATE_CPUID, 1, &eax, &ebx, &ecx, &edx);
		return ebx;
	}
	cpuid_count(XSTATE_CPUID, 0, &eax, &ebx, &ecx, &edx);
	return ebx;
}

static unsigned int get_xsave_size_standard(void)
{
	unsigned int eax, ebx, ecx, edx;

	cpuid_count(XSTATE_CPUID, 0, &eax, &ebx, &ecx, &edx);
	return ebx;
}

static bool is_supported_xstate_size(unsigned int test_xstate_size)
{
	if (test_xstate_size <= sizeof(union fpregs_state))
		return true;

	pr_warn("x86/fpu: xstate buffer too small (%zu < %d), disabling xsave\n",
		sizeof(union fpregs_state), test_xstate_size);
	return false;
}

static int init_xstate_size(void)
{
	unsigned int possible_xstate_size = get_xsaves_size_or_standard();

	if (!is_supported_xstate_size(possible_xstate_size))
		return -EINVAL;

	fpu_kernel_xstate_size = possible_xstate_size;
	do_extra_xstate_size_checks();

	fpu_user_xstate_size = get_xsave_size_standard();
	return 0;
}

/* Back to FXSAVE and its 512-byte image for good. */
static void fpu__init_disable_system_xstate(void)
{
	xfeatures_mask = 0;
	cr4_clear_bits(X86_CR4_OSXSAVE);
	fpu__xstate_clear_all_cpu_caps();
}

extern "C" void __init fpu__init_system_xstate(void)
{
	unsigned int eax, ebx, ecx, edx;
	int i, err;

	if (once.system_done) {
		WARN_ON_ONCE(1);
		return;
	}
	once.system_done = true;

	if (!boot_cpu_has(X86_FEATURE_XSAVE)) {
		pr_info("x86/fpu: x87 FPU will use %s\n",
			boot_cpu_has(X86_FEATURE_FXSR) ? "FXSAVE" : "FSAVE");
		return;
	}

	if (boot_cpu_data.cpuid_level < XSTATE_CPUID) {
		WARN_ON_ONCE(1);
		return;
	}

	cpuid_count(XSTATE_CPUID, 0, &eax, &ebx, &ecx, &edx);
	xfeatures_mask = eax + ((u64)edx << 32);

	if ((xfeatures_mask & XFEATURE_MASK_FPSSE) != XFEATURE_MASK_FPSSE) {
		pr_err("x86/fpu: FP/SSE not present amongst the CPU's xstate features: 0x%llx.\n",
		       (unsigned long long)xfeatures_mask);
		goto out_disable;
	}

	/* A component is used only with the capability it needs. */
	for (i = 0; i < (int)ARRAY_SIZE(xsave_cpuid_features); i++) {
		if (!boot_cpu_has(xsave_cpuid_features[i]))
			xfeatures_mask &= ~(1ULL << i);
	}
	xfeatures_mask &= fpu__get_supported_xfeatures_mask();

	/* XCR0 is live before the sizes, which depend on it, are read. */
	fpu__init_cpu_xstate();
	err = init_xstate_size();
	if (err)
		goto out_disable;

	update_regset_xstate_info(fpu_user_xstate_size,
				  xfeatures_mask & ~XFEATURE_MASK_SUPERVISOR);

	fpu__init_prepare_fx_sw_frame();
	setup_init_fpu_buf();
	setup_xstate_comp();
	print_xstate_offset_size();

	pr_info("x86/fpu: Enabled xstate features 0x%llx, context size is %d bytes, using '%s' format.\n",
		(unsigned long long)xfeatures_mask, fpu_kernel_xstate_size,
		boot_cpu_has(X86_FEATURE_XSAVES) ? "compacted" : "standard");
	return;

out_disable:
	fpu__init_disable_system_xstate();
}

/* --- Single components --- */

extern "C" void *__raw_xsave_addr(struct xregs_state *xsave, u64 xstate_feature_mask)
{
	int feature_nr = fls64(xstate_feature_mask) - 1;

	if (feature_nr < 0 || !xfeature_enabled(feature_nr)) {
		WARN_ON_ONCE(1);
		return nullptr;
	}
	return (u8 *)xsave + xstate_comp_offsets[feature_nr];
}

extern "C" void *get_xsave_addr(struct xregs_state *xsave, u64 xstate_feature_mask)
{
	if (!boot_cpu_has(X86_FEATURE_XSAVE))
		return nullptr;

	if (!(xfeatures_mask & xstate_feature_mask) && !once.unsupported_get) {
		once.unsupported_get = true;
		WARN(1, "get of unsupported state");
	}

	/* Components in their init state are not in the area at all. */
	if (!(xsave->header.xfeatures & xstate_feature_mask))
		return nullptr;

	return __raw_xsave_addr(xsave, xstate_feature_mask);
}
EXPORT_SYMBOL_GPL(get_xsave_addr);

extern "C" const void *get_xsave_field_ptr(u64 xsave_state)
{
	struct fpu *fpu = &current->thread.fpu;

	if (!fpu->initialized)
		return nullptr;
	/* The registers hold the newest state: bring memory up to date. */
	fpu__save(fpu);
	return get_xsave_addr(&fpu->state.xsave, xsave_state);
}

extern "C" int arch_set_user_pkey_access(struct task_struct *tsk, int pkey,
					 unsigned long init_val)
{
	u32 old_pkru, new_pkru_bits = 0;
	int pkey_shift;

	if (!boot_cpu_has(X86_FEATURE_OSPKE))
		return -EINVAL;

	/* 16 keys with the feature; the check above leaves only that case. */
	if (pkey >= 16 && !once.bad_pkey) {
		once.bad_pkey = true;
		WARN_ON(1);
	}

	if (init_val & PKEY_DISABLE_ACCESS)
		new_pkru_bits |= PKRU_AD_BIT;
	if (init_val & PKEY_DISABLE_WRITE)
		new_pkru_bits |= PKRU_WD_BIT;

	pkey_shift = pkey * PKRU_BITS_PER_PKEY;
	new_pkru_bits <<= pkey_shift;

	old_pkru = rdpkru();
	old_pkru &= ~((PKRU_AD_BIT | PKRU_WD_BIT) << pkey_shift);
	wrpkru(old_pkru | new_pkru_bits);
	return 0;
}

/* --- Bringing skipped components up to date --- */

/* XSAVEOPT leaves components in their init state out of the area; before
 * the area is shown, those parts get their init values. */
extern "C" void fpstate_sanitize_xstate(struct fpu *fpu)
{
	struct fxregs_state *fx = &fpu->state.fxsave;
	u64 xfeatures;
	int feature_bit;

	if (!use_xsaveopt())
		return;

	xfeatures = fpu->state.xsave.header.xfeatures;
	if ((xfeatures & xfeatures_mask) == xfeatures_mask)
		return;

	if (!(xfeatures & XFEATURE_MASK_FP)) {
		fx->cwd = 0x37f;
		fx->swd = 0;
		fx->twd = 0;
		fx->fop = 0;
		fx->rip = 0;
		fx->rdp = 0;
		memset(&fx->st_space[0], 0, 128);
	}

	if (!(xfeatures & XFEATURE_MASK_SSE))
		memset(&fx->xmm_space[0], 0, 256);

	for (feature_bit = FIRST_EXTENDED_XFEATURE; feature_bit < XFEATURE_MAX; feature_bit++) {
		u64 mask = 1ULL << feature_bit;

		if (!(xfeatures_mask & mask) || (xfeatures & mask))
			continue;
		memcpy((u8 *)fx + xstate_comp_offsets[feature_bit],
		       (u8 *)&init_fpstate.fxsave + xstate_comp_offsets[feature_bit],
		       xstate_sizes[feature_bit]);
	}
}

/* --- Standard-format images --- */

extern "C" int validate_xstate_header(const struct xstate_header *hdr)
{
	/* Only components this system enabled, never a supervisor one. */
	if (hdr->xfeatures & (~xfeatures_mask | XFEATURE_MASK_SUPERVISOR))
		return -EINVAL;
	/* User images are always in the standard format. */
	if (hdr->xcomp_bv)
		return -EINVAL;
	for (u64 word : hdr->reserved)
		if (word)
			return -EINVAL;
	return 0;
}

/* The output position moves front to back; a gap before the next piece
 * is filled from the init image at the same offsets. */
static void fill_gap(unsigned int to, void **kbuf, unsigned int *pos, unsigned int *count)
{
	if (*pos < to) {
		unsigned int size = to - *pos;

		if (size > *count)
			size = *count;
		memcpy(*kbuf, (u8 *)&init_fpstate.xsave + *pos, size);
		*kbuf = (u8 *)*kbuf + size;
		*pos += size;
		*count -= size;
	}
}

/* One piece at its offset, cut to the room left. */
static void copy_part(unsigned int offset, unsigned int size, const void *from, void **kbuf,
		      unsigned int *pos, unsigned int *count)
{
	fill_gap(offset, kbuf, pos, count);
	if (size > *count)
		size = *count;
	if (size) {
		memcpy(*kbuf, from, size);
		*kbuf = (u8 *)*kbuf + size;
		*pos += size;
		*count -= size;
	}
}

extern "C" int copy_xstate_to_kernel(void *kbuf, struct xregs_state *xsave, unsigned int offset_start,
				     unsigned int size_total)
{
	struct xstate_header header;
	const unsigned int off_mxcsr = offsetof(struct fxregs_state, mxcsr);
	unsigned int count = size_total;
	unsigned int pos = 0;

	if (offset_start)
		return -EFAULT;

	memset(&header, 0, sizeof(header));
	header.xfeatures = xsave->header.xfeatures & ~XFEATURE_MASK_SUPERVISOR;

	if (header.xfeatures & XFEATURE_MASK_FP)
		copy_part(0, off_mxcsr, &xsave->i387, &kbuf, &pos, &count);
	if (header.xfeatures & (XFEATURE_MASK_SSE | XFEATURE_MASK_YMM))
		copy_part(off_mxcsr, 2 * sizeof(u32), &xsave->i387.mxcsr, &kbuf, &pos, &count);
	if (header.xfeatures & XFEATURE_MASK_FP)
		copy_part(offsetof(struct fxregs_state, st_space), 128, &xsave->i387.st_space,
			  &kbuf, &pos, &count);
	if (header.xfeatures & XFEATURE_MASK_SSE)
		copy_part(xstate_offsets[XFEATURE_SSE], 256, &xsave->i387.xmm_space, &kbuf, &pos,
			  &count);
	copy_part(offsetof(struct fxregs_state, sw_reserved), 48, xstate_fx_sw_bytes, &kbuf,
		  &pos, &count);
	copy_part(offsetof(struct xregs_state, header), sizeof(header), &header, &kbuf, &pos,
		  &count);

	for (int i = FIRST_EXTENDED_XFEATURE; i < XFEATURE_MAX; i++) {
		if (!(header.xfeatures & (1ULL << i)))
			continue;
		copy_part(xstate_offsets[i], xstate_sizes[i],
			  __raw_xsave_addr(xsave, 1ULL << i), &kbuf, &pos, &count);
	}
	fill_gap(size_total, &kbuf, &pos, &count);
	return 0;
}

/* One piece of the image into user memory, cut to the requested size. */
static int __copy_xstate_to_user(void __user *ubuf, const void *data, unsigned int offset,
				 unsigned int size, unsigned int size_total)
{
	if (offset < size_total) {
		unsigned int copy = min(size, size_total - offset);

		if (copy_to_user((u8 __user *)ubuf + offset, data, copy))
			return -EFAULT;
	}
	return 0;
}

extern "C" int copy_xstate_to_user(void __user *ubuf, struct xregs_state *xsave,
				   unsigned int offset_start, unsigned int size_total)
{
	struct xstate_header header;
	unsigned int offset, size;
	int ret;

	if (offset_start)
		return -EFAULT;

	memset(&header, 0, sizeof(header));
	header.xfeatures = xsave->header.xfeatures & ~XFEATURE_MASK_SUPERVISOR;

	offset = offsetof(struct xregs_state, header);
	ret = __copy_xstate_to_user(ubuf, &header, offset, sizeof(header), size_total);
	if (ret)
		return ret;

	for (int i = 0; i < XFEATURE_MAX; i++) {
		if (!(header.xfeatures & (1ULL << i)))
			continue;
		offset = xstate_offsets[i];
		size = xstate_sizes[i];
		/* Only whole components are shown. */
		if (offset + size > size_total)
			break;
		ret = __copy_xstate_to_user(ubuf, __raw_xsave_addr(xsave, 1ULL << i), offset, size,
					    size_total);
		if (ret)
			return ret;
	}

	if ((header.xfeatures & (XFEATURE_MASK_SSE | XFEATURE_MASK_YMM)) &&
	    !(header.xfeatures & XFEATURE_MASK_FP)) {
		offset = offsetof(struct fxregs_state, mxcsr);
		ret = __copy_xstate_to_user(ubuf, &xsave->i387.mxcsr, offset, 2 * sizeof(u32),
					    size_total);
		if (ret)
			return ret;
	}

	offset = offsetof(struct fxregs_state, sw_reserved);
	return __copy_xstate_to_user(ubuf, xstate_fx_sw_bytes, offset, 48, size_total);
}

/* Takes the components of a checked header from a standard image; src
 * reads one piece at an offset of the image. */
template <typename Reader>
static int copy_to_xstate(struct xregs_state *xsave, Reader read_piece)
{
	struct xstate_header hdr;
	unsigned int offset, size;

	offset = offsetof(struct xregs_state, header);
	if (read_piece(&hdr, offset, sizeof(hdr)))
		return -EFAULT;
	if (validate_xstate_header(&hdr))
		return -EINVAL;

	for (int i = 0; i < XFEATURE_MAX; i++) {
		if (!(hdr.xfeatures & (1ULL << i)))
			continue;
		if (read_piece(__raw_xsave_addr(xsave, 1ULL << i), xstate_offsets[i],
			       xstate_sizes[i]))
			return -EFAULT;
	}

	if ((hdr.xfeatures & (XFEATURE_MASK_SSE | XFEATURE_MASK_YMM)) &&
	    !(hdr.xfeatures & XFEATURE_MASK_FP)) {
		offset = offsetof(struct fxregs_state, mxcsr);
		size = 2 * sizeof(u32);
		if (read_piece(&xsave->i387.mxcsr, offset, size))
			return -EFAULT;
	}

	/* Supervisor components the image cannot carry keep their bits. */
	xsave->header.xfeatures &= XFEATURE_MASK_SUPERVISOR;
	xsave->header.xfeatures |= hdr.xfeatures;
	return 0;
}

extern "C" int copy_kernel_to_xstate(struct xregs_state *xsave, const void *kbuf)
{
	return copy_to_xstate(xsave, [kbuf](void *to, unsigned int offset, unsigned int size) {
		memcpy(to, (const u8 *)kbuf + offset, size);
		return 0;
	});
}

extern "C" int copy_user_to_xstate(struct xregs_state *xsave, const void __user *ubuf)
{
	return copy_to_xstate(xsave, [ubuf](void *to, unsigned int offset, unsigned int size) {
		return copy_from_user(to, (const u8 __user *)ubuf + offset, size) ? 1 : 0;
	});
}
