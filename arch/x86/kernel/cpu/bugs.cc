/* Mitigation of the processor's speculation flaws.
 *
 * The flaws are marked during the early identification; check_bugs, run
 * once by the start-up sequence, identifies the boot processor in full
 * and then picks, flaw by flaw and in a fixed order, how each one is
 * mitigated, honouring its own boot option and "mitigations=".  The
 * outcome is a set of state variables, capability flags forced on to
 * select code variants at patch time, static keys tested by the entry,
 * context-switch and idle paths, and the boot value of IA32_SPEC_CTRL.
 * Afterwards only the SMT update and the per-task controls change any of
 * it. */
#include <asm/cmdline.h>
#include <asm/cpufeature.h>
#include <asm/msr.h>
#include <asm/nospec-branch.h>
#include <asm/page.h>
#include <asm/processor.h>
#include <asm/set_memory.h>
#include <asm/spec_ctrl.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/cpu.h>
#include <tarel/init.h>
#include <tarel/jump_label.h>
#include <tarel/kernel.h>
#include <tarel/mutex.h>
#include <tarel/printk.h>
#include <tarel/string.h>

#include "cpu.h"

extern "C" {
/* Services of other subsystems. */
bool sched_smt_active(void);
void alternative_instructions(void);
bool e820__mapped_any(u64 start, u64 end, unsigned int type);
extern int direct_gbpages;
extern int sysctl_unprivileged_bpf_disabled;

/* The bits of IA32_SPEC_CTRL that the mitigations own. */
#define SPEC_CTRL_MITIGATIONS_MASK                                               \
	(SPEC_CTRL_IBRS | SPEC_CTRL_STIBP | SPEC_CTRL_SSBD | SPEC_CTRL_RRSBA_DIS_S)

u64 x86_spec_ctrl_base;
u64 x86_amd_ls_cfg_base;
u64 x86_amd_ls_cfg_ssbd_mask;

enum spectre_v1_mitigation spectre_v1_mitigation __read_mostly = SPECTRE_V1_MITIGATION_AUTO;
enum spectre_v2_mitigation_cmd spectre_v2_cmd __read_mostly = SPECTRE_V2_CMD_NONE;
enum spectre_v2_mitigation spectre_v2_enabled __read_mostly = SPECTRE_V2_NONE;
enum spectre_v2_user_mitigation spectre_v2_user_stibp __read_mostly = SPECTRE_V2_USER_NONE;
enum spectre_v2_user_mitigation spectre_v2_user_ibpb __read_mostly = SPECTRE_V2_USER_NONE;
enum retbleed_mitigation_cmd retbleed_cmd __read_mostly = RETBLEED_CMD_AUTO;
enum retbleed_mitigation retbleed_mitigation __read_mostly = RETBLEED_MITIGATION_NONE;
enum ssb_mitigation ssb_mode __read_mostly = SPEC_STORE_BYPASS_NONE;
enum l1tf_mitigations l1tf_mitigation __read_mostly = L1TF_MITIGATION_FLUSH;
enum vmx_l1d_flush_state l1tf_vmx_mitigation = VMENTER_L1D_FLUSH_AUTO;
enum mds_mitigations mds_mitigation __read_mostly = MDS_MITIGATION_FULL;
enum taa_mitigations taa_mitigation __read_mostly = TAA_MITIGATION_VERW;
enum mmio_mitigations mmio_mitigation __read_mostly = MMIO_MITIGATION_VERW;
bool mds_nosmt, taa_nosmt, mmio_nosmt;
enum srbds_mitigations srbds_mitigation __read_mostly = SRBDS_MITIGATION_FULL;
bool srbds_off;

/* A module built without retpolines was loaded while a Spectre v2
 * mitigation is in force. */
bool spectre_v2_bad_module;
}

/* The last value this processor wrote to IA32_SPEC_CTRL. */
DEFINE_PER_CPU(u64, x86_spec_ctrl_current);

/* Serializes arch_smt_update. */
static DEFINE_MUTEX(spec_ctrl_mutex);

DEFINE_STATIC_KEY_FALSE(switch_mm_cond_ibpb);
DEFINE_STATIC_KEY_FALSE(switch_mm_always_ibpb);
DEFINE_STATIC_KEY_FALSE(switch_to_cond_stibp);
DEFINE_STATIC_KEY_FALSE(mds_user_clear);
DEFINE_STATIC_KEY_FALSE(mds_idle_clear);
DEFINE_STATIC_KEY_FALSE(mmio_stale_data_clear);

/* --- State strings, indexed by the state enumerators --- */

static const char *const spectre_v1_strings[] = {
	[SPECTRE_V1_MITIGATION_NONE] =
		"Vulnerable: __user pointer sanitization and usercopy barriers only; no swapgs barriers",
	[SPECTRE_V1_MITIGATION_AUTO] =
		"Mitigation: usercopy/swapgs barriers and __user pointer sanitization",
};

static const char *const spectre_v2_strings[] = {
	[SPECTRE_V2_NONE] = "Vulnerable",
	[SPECTRE_V2_RETPOLINE] = "Mitigation: Retpolines",
	[SPECTRE_V2_LFENCE] = "Mitigation: LFENCE",
	[SPECTRE_V2_EIBRS] = "Mitigation: Enhanced IBRS",
	[SPECTRE_V2_EIBRS_RETPOLINE] = "Mitigation: Enhanced IBRS + Retpolines",
	[SPECTRE_V2_EIBRS_LFENCE] = "Mitigation: Enhanced IBRS + LFENCE",
	[SPECTRE_V2_IBRS] = "Mitigation: IBRS",
};

static const char *const spectre_v2_user_strings[] = {
	[SPECTRE_V2_USER_NONE] = "User space: Vulnerable",
	[SPECTRE_V2_USER_STRICT] = "User space: Mitigation: STIBP protection",
	[SPECTRE_V2_USER_STRICT_PREFERRED] = "User space: Mitigation: STIBP always-on protection",
	[SPECTRE_V2_USER_PRCTL] = "User space: Mitigation: STIBP via prctl",
	[SPECTRE_V2_USER_SECCOMP] = "User space: Mitigation: STIBP via seccomp and prctl",
};

static const char *const ssb_strings[] = {
	[SPEC_STORE_BYPASS_NONE] = "Vulnerable",
	[SPEC_STORE_BYPASS_DISABLE] = "Mitigation: Speculative Store Bypass disabled",
	[SPEC_STORE_BYPASS_PRCTL] = "Mitigation: Speculative Store Bypass disabled via prctl",
	[SPEC_STORE_BYPASS_SECCOMP] =
		"Mitigation: Speculative Store Bypass disabled via prctl and seccomp",
};

static const char *const mds_strings[] = {
	[MDS_MITIGATION_OFF] = "Vulnerable",
	[MDS_MITIGATION_FULL] = "Mitigation: Clear CPU buffers",
	[MDS_MITIGATION_VMWERV] = "Vulnerable: Clear CPU buffers attempted, no microcode",
};

static const char *const taa_strings[] = {
	[TAA_MITIGATION_OFF] = "Vulnerable",
	[TAA_MITIGATION_UCODE_NEEDED] = "Vulnerable: Clear CPU buffers attempted, no microcode",
	[TAA_MITIGATION_VERW] = "Mitigation: Clear CPU buffers",
	[TAA_MITIGATION_TSX_DISABLED] = "Mitigation: TSX disabled",
};

static const char *const mmio_strings[] = {
	[MMIO_MITIGATION_OFF] = "Vulnerable",
	[MMIO_MITIGATION_UCODE_NEEDED] = "Vulnerable: Clear CPU buffers attempted, no microcode",
	[MMIO_MITIGATION_VERW] = "Mitigation: Clear CPU buffers",
};

static const char *const srbds_strings[] = {
	[SRBDS_MITIGATION_OFF] = "Vulnerable",
	[SRBDS_MITIGATION_UCODE_NEEDED] = "Vulnerable: No microcode",
	[SRBDS_MITIGATION_FULL] = "Mitigation: Microcode",
	[SRBDS_MITIGATION_TSX_OFF] = "Mitigation: TSX disabled",
	[SRBDS_MITIGATION_HYPERVISOR] = "Unknown: Dependent on hypervisor status",
};

static const char *const retbleed_strings[] = {
	[RETBLEED_MITIGATION_NONE] = "Vulnerable",
	[RETBLEED_MITIGATION_IBRS] = "Mitigation: IBRS",
	[RETBLEED_MITIGATION_EIBRS] = "Mitigation: Enhanced IBRS",
};

/* The states of the VMX L1D flush, for the report files. */
extern "C" const char *const l1tf_vmx_states[] = {
	[VMENTER_L1D_FLUSH_AUTO] = "auto",
	[VMENTER_L1D_FLUSH_NEVER] = "vulnerable",
	[VMENTER_L1D_FLUSH_COND] = "conditional cache flushes",
	[VMENTER_L1D_FLUSH_ALWAYS] = "cache flushes",
	[VMENTER_L1D_FLUSH_EPT_DISABLED] = "EPT disabled",
	[VMENTER_L1D_FLUSH_NOT_REQUIRED] = "flush not necessary",
};

/* --- The speculation-control MSR --- */

extern "C" u64 spec_ctrl_current(void)
{
	return this_cpu_read(x86_spec_ctrl_current);
}

/* Writes IA32_SPEC_CTRL and remembers the value as this processor's. */
static void update_spec_ctrl(u64 val)
{
	this_cpu_write(x86_spec_ctrl_current, val);
	wrmsrl(MSR_IA32_SPEC_CTRL, val);
}

extern "C" void update_spec_ctrl_cond(u64 val)
{
	if (this_cpu_read(x86_spec_ctrl_current) == val)
		return;

	this_cpu_write(x86_spec_ctrl_current, val);

	/* With kernel IBRS the entry code writes the MSR on return to user
	 * space; writing it here would drop IBRS for the rest of the kernel
	 * path. */
	if (!static_cpu_has(X86_FEATURE_KERNEL_IBRS))
		wrmsrl(MSR_IA32_SPEC_CTRL, val);
}

static bool unprivileged_ebpf_enabled(void)
{
	return !sysctl_unprivileged_bpf_disabled;
}

static bool spectre_v2_in_eibrs_mode(enum spectre_v2_mitigation mode)
{
	return mode == SPECTRE_V2_EIBRS || mode == SPECTRE_V2_EIBRS_RETPOLINE ||
	       mode == SPECTRE_V2_EIBRS_LFENCE;
}

static bool spectre_v2_in_ibrs_mode(enum spectre_v2_mitigation mode)
{
	return spectre_v2_in_eibrs_mode(mode) || mode == SPECTRE_V2_IBRS;
}

/* An option value equal to opt, as a whole word. */
static bool match_option(const char *arg, int arglen, const char *opt)
{
	int len = (int)strlen(opt);

	return len == arglen && !strncmp(arg, opt, (size_t)len);
}

/* --- Spectre v1 --- */

#undef pr_fmt
#define pr_fmt(fmt) "Spectre V1 : " fmt

/* SMAP stops speculative user accesses only where loads do not bypass
 * the permission check (no Meltdown). */
static bool smap_works_speculatively(void)
{
	if (!boot_cpu_has(X86_FEATURE_SMAP))
		return false;
	return !boot_cpu_has_bug(X86_BUG_CPU_MELTDOWN);
}

static void __init spectre_v1_select_mitigation(void)
{
	if (!boot_cpu_has_bug(X86_BUG_SPECTRE_V1) || cpu_mitigations_off()) {
		spectre_v1_mitigation = SPECTRE_V1_MITIGATION_NONE;
		return;
	}

	if (spectre_v1_mitigation == SPECTRE_V1_MITIGATION_AUTO) {
		/* A mispredicted SWAPGS skip could load user GS, or keep it,
		 * under speculation: fence the paths that SMAP leaves open. */
		if (!smap_works_speculatively()) {
			if (boot_cpu_has_bug(X86_BUG_SWAPGS) && !boot_cpu_has(X86_FEATURE_PTI))
				setup_force_cpu_cap(X86_FEATURE_FENCE_SWAPGS_USER);
			setup_force_cpu_cap(X86_FEATURE_FENCE_SWAPGS_KERNEL);
		}
	}

	pr_info("%s\n", spectre_v1_strings[spectre_v1_mitigation]);
}

static int __init nospectre_v1_cmdline(char *str)
{
	spectre_v1_mitigation = SPECTRE_V1_MITIGATION_NONE;
	return 0;
}
early_param("nospectre_v1", nospectre_v1_cmdline);

/* --- Spectre v2 --- */

#undef pr_fmt
#define pr_fmt(fmt) "Spectre V2 : " fmt

#define SPECTRE_V2_LFENCE_MSG                                                    \
	"WARNING: LFENCE mitigation is not recommended for this CPU, data leaks possible!\n"
#define SPECTRE_V2_EIBRS_EBPF_MSG                                                \
	"WARNING: Unprivileged eBPF is enabled with eIBRS on, data leaks possible via Spectre v2 BHB attacks!\n"
#define SPECTRE_V2_EIBRS_LFENCE_EBPF_SMT_MSG                                     \
	"WARNING: Unprivileged eBPF is enabled with eIBRS+LFENCE mitigation and SMT, data leaks possible via Spectre v2 BHB attacks!\n"
#define SPECTRE_V2_IBRS_PERF_MSG                                                 \
	"WARNING: IBRS mitigation selected on Enhanced IBRS CPU, this may cause unnecessary performance loss\n"

extern "C" void unpriv_ebpf_notify(int new_state)
{
	/* Only allowing unprivileged BPF opens the hole. */
	if (new_state)
		return;

	if (spectre_v2_enabled == SPECTRE_V2_EIBRS)
		pr_err(SPECTRE_V2_EIBRS_EBPF_MSG);
	else if (spectre_v2_enabled == SPECTRE_V2_EIBRS_LFENCE && sched_smt_active())
		pr_err(SPECTRE_V2_EIBRS_LFENCE_EBPF_SMT_MSG);
}

extern "C" bool retpoline_module_ok(bool has_retpoline)
{
	if (spectre_v2_enabled == SPECTRE_V2_NONE || has_retpoline)
		return true;

	pr_err("System may be vulnerable to spectre v2\n");
	spectre_v2_bad_module = true;
	return false;
}

static const struct {
	const char *option;
	enum spectre_v2_mitigation_cmd cmd;
	bool secure;
} mitigation_options[] __initconst = {
	{ "off", SPECTRE_V2_CMD_NONE, false },
	{ "on", SPECTRE_V2_CMD_FORCE, true },
	{ "retpoline", SPECTRE_V2_CMD_RETPOLINE, false },
	{ "retpoline,amd", SPECTRE_V2_CMD_RETPOLINE_LFENCE, false },
	{ "retpoline,lfence", SPECTRE_V2_CMD_RETPOLINE_LFENCE, false },
	{ "retpoline,generic", SPECTRE_V2_CMD_RETPOLINE_GENERIC, false },
	{ "eibrs", SPECTRE_V2_CMD_EIBRS, false },
	{ "eibrs,lfence", SPECTRE_V2_CMD_EIBRS_LFENCE, false },
	{ "eibrs,retpoline", SPECTRE_V2_CMD_EIBRS_RETPOLINE, false },
	{ "auto", SPECTRE_V2_CMD_AUTO, false },
	{ "ibrs", SPECTRE_V2_CMD_IBRS, false },
};

/* Says so when the command line chose something other than what the
 * processor's flaw calls for. */
static void __init spec_v2_print_cond(const char *reason, bool secure)
{
	if (boot_cpu_has_bug(X86_BUG_SPECTRE_V2) != secure)
		pr_info("%s selected on command line.\n", reason);
}

static enum spectre_v2_mitigation_cmd __init spectre_v2_parse_cmdline(void)
{
	enum spectre_v2_mitigation_cmd cmd = SPECTRE_V2_CMD_AUTO;
	char arg[20];
	unsigned int i;
	int ret;

	if (cmdline_find_option_bool(boot_command_line, "nospectre_v2") > 0 || cpu_mitigations_off())
		return SPECTRE_V2_CMD_NONE;

	ret = cmdline_find_option(boot_command_line, "spectre_v2", arg, sizeof(arg));
	if (ret < 0)
		return SPECTRE_V2_CMD_AUTO;

	for (i = 0; i < ARRAY_SIZE(mitigation_options); i++) {
		if (!match_option(arg, ret, mitigation_options[i].option))
			continue;
		cmd = mitigation_options[i].cmd;
		break;
	}

	if (i >= ARRAY_SIZE(mitigation_options)) {
		pr_err("unknown option (%s). Switching to AUTO select\n", arg);
		return SPECTRE_V2_CMD_AUTO;
	}

	if ((cmd == SPECTRE_V2_CMD_EIBRS || cmd == SPECTRE_V2_CMD_EIBRS_LFENCE ||
	     cmd == SPECTRE_V2_CMD_EIBRS_RETPOLINE) &&
	    !boot_cpu_has(X86_FEATURE_IBRS_ENHANCED)) {
		pr_err("%s selected but CPU doesn't have eIBRS. Switching to AUTO select\n",
		       mitigation_options[i].option);
		return SPECTRE_V2_CMD_AUTO;
	}

	if ((cmd == SPECTRE_V2_CMD_RETPOLINE_LFENCE || cmd == SPECTRE_V2_CMD_EIBRS_LFENCE) &&
	    !boot_cpu_has(X86_FEATURE_LFENCE_RDTSC)) {
		pr_err("%s selected, but CPU doesn't have a serializing LFENCE. Switching to AUTO select\n",
		       mitigation_options[i].option);
		return SPECTRE_V2_CMD_AUTO;
	}

	if (cmd == SPECTRE_V2_CMD_IBRS && boot_cpu_data.x86_vendor != X86_VENDOR_INTEL) {
		pr_err("%s selected but not Intel CPU. Switching to AUTO select\n",
		       mitigation_options[i].option);
		return SPECTRE_V2_CMD_AUTO;
	}

	if (cmd == SPECTRE_V2_CMD_IBRS && !boot_cpu_has(X86_FEATURE_IBRS)) {
		pr_err("%s selected but CPU doesn't have IBRS. Switching to AUTO select\n",
		       mitigation_options[i].option);
		return SPECTRE_V2_CMD_AUTO;
	}

	if (cmd == SPECTRE_V2_CMD_IBRS && boot_cpu_has(X86_FEATURE_XENPV)) {
		pr_err("%s selected but running as XenPV guest. Switching to AUTO select\n",
		       mitigation_options[i].option);
		return SPECTRE_V2_CMD_AUTO;
	}

	spec_v2_print_cond(mitigation_options[i].option, mitigation_options[i].secure);
	return cmd;
}

/* Kernel-mode return predictions from the alternate predictor are off
 * where the processor has them and lets them be switched off. */
static void __init spec_ctrl_disable_kernel_rrsba(void)
{
	if (!boot_cpu_has(X86_FEATURE_RRSBA_CTRL))
		return;

	if (x86_read_arch_cap_msr() & ARCH_CAP_RRSBA) {
		x86_spec_ctrl_base |= SPEC_CTRL_RRSBA_DIS_S;
		update_spec_ctrl(x86_spec_ctrl_base);
	}
}

static void __init spectre_v2_determine_rsb_fill_type_at_vmexit(enum spectre_v2_mitigation mode)
{
	switch (mode) {
	case SPECTRE_V2_NONE:
		return;

	case SPECTRE_V2_EIBRS_LFENCE:
	case SPECTRE_V2_EIBRS:
		/* eIBRS covers the return stack except for one CALL. */
		if (boot_cpu_has_bug(X86_BUG_EIBRS_PBRSB) &&
		    boot_cpu_data.x86_vendor == X86_VENDOR_INTEL) {
			setup_force_cpu_cap(X86_FEATURE_RSB_VMEXIT_LITE);
			pr_info("Spectre v2 / PBRSB-eIBRS: Retire a single CALL on VMEXIT\n");
		}
		return;

	case SPECTRE_V2_EIBRS_RETPOLINE:
	case SPECTRE_V2_RETPOLINE:
	case SPECTRE_V2_LFENCE:
	case SPECTRE_V2_IBRS:
		setup_force_cpu_cap(X86_FEATURE_RSB_VMEXIT);
		pr_info("Spectre v2 / SpectreRSB : Filling RSB on VMEXIT\n");
		return;
	}

	WARN_ONCE(1, "Spectre V2 : Unknown Spectre v2 mode, disabling RSB mitigation at VM exit");
}

static void __init spectre_v2_select_mitigation(void)
{
	enum spectre_v2_mitigation_cmd cmd = spectre_v2_parse_cmdline();
	enum spectre_v2_mitigation mode = SPECTRE_V2_NONE;

	/* An unaffected processor gets a mitigation only on request. */
	if (!boot_cpu_has_bug(X86_BUG_SPECTRE_V2) &&
	    (cmd == SPECTRE_V2_CMD_NONE || cmd == SPECTRE_V2_CMD_AUTO))
		return;

	switch (cmd) {
	case SPECTRE_V2_CMD_NONE:
		return;

	case SPECTRE_V2_CMD_FORCE:
	case SPECTRE_V2_CMD_AUTO:
		if (boot_cpu_has(X86_FEATURE_IBRS_ENHANCED)) {
			mode = SPECTRE_V2_EIBRS;
			break;
		}
		/* Retpolines do not cover Retbleed on Intel: IBRS does. */
		if (boot_cpu_has_bug(X86_BUG_RETBLEED) && retbleed_cmd != RETBLEED_CMD_OFF &&
		    boot_cpu_has(X86_FEATURE_IBRS) && boot_cpu_data.x86_vendor == X86_VENDOR_INTEL) {
			mode = SPECTRE_V2_IBRS;
			break;
		}
		mode = SPECTRE_V2_RETPOLINE;
		break;

	case SPECTRE_V2_CMD_RETPOLINE_LFENCE:
		pr_err(SPECTRE_V2_LFENCE_MSG);
		mode = SPECTRE_V2_LFENCE;
		break;

	case SPECTRE_V2_CMD_RETPOLINE_GENERIC:
	case SPECTRE_V2_CMD_RETPOLINE:
		mode = SPECTRE_V2_RETPOLINE;
		break;

	case SPECTRE_V2_CMD_IBRS:
		mode = SPECTRE_V2_IBRS;
		break;

	case SPECTRE_V2_CMD_EIBRS:
		mode = SPECTRE_V2_EIBRS;
		break;

	case SPECTRE_V2_CMD_EIBRS_LFENCE:
		mode = SPECTRE_V2_EIBRS_LFENCE;
		break;

	case SPECTRE_V2_CMD_EIBRS_RETPOLINE:
		mode = SPECTRE_V2_EIBRS_RETPOLINE;
		break;
	}

	if (mode == SPECTRE_V2_EIBRS && unprivileged_ebpf_enabled())
		pr_err(SPECTRE_V2_EIBRS_EBPF_MSG);

	if (spectre_v2_in_ibrs_mode(mode)) {
		x86_spec_ctrl_base |= SPEC_CTRL_IBRS;
		update_spec_ctrl(x86_spec_ctrl_base);
	}

	switch (mode) {
	case SPECTRE_V2_NONE:
	case SPECTRE_V2_EIBRS:
		break;

	case SPECTRE_V2_IBRS:
		setup_force_cpu_cap(X86_FEATURE_KERNEL_IBRS);
		if (boot_cpu_has(X86_FEATURE_IBRS_ENHANCED))
			pr_warn(SPECTRE_V2_IBRS_PERF_MSG);
		break;

	case SPECTRE_V2_LFENCE:
	case SPECTRE_V2_EIBRS_LFENCE:
		setup_force_cpu_cap(X86_FEATURE_RETPOLINE_LFENCE);
		setup_force_cpu_cap(X86_FEATURE_RETPOLINE);
		break;

	case SPECTRE_V2_RETPOLINE:
	case SPECTRE_V2_EIBRS_RETPOLINE:
		setup_force_cpu_cap(X86_FEATURE_RETPOLINE);
		break;
	}

	if (mode == SPECTRE_V2_RETPOLINE || mode == SPECTRE_V2_EIBRS_RETPOLINE ||
	    mode == SPECTRE_V2_EIBRS_LFENCE)
		spec_ctrl_disable_kernel_rrsba();

	spectre_v2_enabled = mode;
	pr_info("%s\n", spectre_v2_strings[mode]);

	/* A context switch may leave another task's return predictions in
	 * the return stack buffer: fill it with harmless ones. */
	setup_force_cpu_cap(X86_FEATURE_RSB_CTXSW);
	pr_info("Spectre v2 / SpectreRSB mitigation: Filling RSB on context switch\n");

	spectre_v2_determine_rsb_fill_type_at_vmexit(mode);

	/* Firmware is not built with retpolines: IBRS around its calls. */
	if (boot_cpu_has(X86_FEATURE_IBRS) && !spectre_v2_in_ibrs_mode(mode)) {
		setup_force_cpu_cap(X86_FEATURE_USE_IBRS_FW);
		pr_info("Enabling Restricted Speculation for firmware calls\n");
	}

	spectre_v2_cmd = cmd;
}

/* --- Retbleed --- */

#undef pr_fmt
#define pr_fmt(fmt) "RETBleed: " fmt

static int __init retbleed_parse_cmdline(char *str)
{
	if (!str)
		return -EINVAL;

	if (!strcmp(str, "off"))
		retbleed_cmd = RETBLEED_CMD_OFF;
	else if (!strcmp(str, "auto"))
		retbleed_cmd = RETBLEED_CMD_AUTO;
	else
		pr_err("Unknown retbleed option (%s). Defaulting to 'auto'\n", str);
	return 0;
}
early_param("retbleed", retbleed_parse_cmdline);

static void __init retbleed_select_mitigation(void)
{
	if (!boot_cpu_has_bug(X86_BUG_RETBLEED) || cpu_mitigations_off() ||
	    retbleed_cmd == RETBLEED_CMD_OFF)
		return;

	/* On Intel, Retbleed rides on the Spectre v2 choice. */
	if (boot_cpu_data.x86_vendor == X86_VENDOR_INTEL) {
		if (spectre_v2_enabled == SPECTRE_V2_IBRS)
			retbleed_mitigation = RETBLEED_MITIGATION_IBRS;
		else if (spectre_v2_in_eibrs_mode(spectre_v2_enabled))
			retbleed_mitigation = RETBLEED_MITIGATION_EIBRS;
		else
			pr_err("WARNING: Spectre v2 mitigation leaves CPU vulnerable to RETBleed attacks, data leaks possible!\n");
	}

	pr_info("%s\n", retbleed_strings[retbleed_mitigation]);
}

/* --- Spectre v2, user space --- */

#undef pr_fmt
#define pr_fmt(fmt) "Spectre V2 : " fmt

static const struct {
	const char *option;
	enum spectre_v2_user_cmd cmd;
	bool secure;
} v2_user_options[] __initconst = {
	{ "auto", SPECTRE_V2_USER_CMD_AUTO, false },
	{ "off", SPECTRE_V2_USER_CMD_NONE, false },
	{ "on", SPECTRE_V2_USER_CMD_FORCE, true },
	{ "prctl", SPECTRE_V2_USER_CMD_PRCTL, false },
	{ "prctl,ibpb", SPECTRE_V2_USER_CMD_PRCTL_IBPB, false },
	{ "seccomp", SPECTRE_V2_USER_CMD_SECCOMP, false },
	{ "seccomp,ibpb", SPECTRE_V2_USER_CMD_SECCOMP_IBPB, false },
};

static void __init spec_v2_user_print_cond(const char *reason, bool secure)
{
	if (boot_cpu_has_bug(X86_BUG_SPECTRE_V2) != secure)
		pr_info("spectre_v2_user=%s forced on command line.\n", reason);
}

static enum spectre_v2_user_cmd __init spectre_v2_parse_user_cmdline(void)
{
	char arg[20];
	int ret;

	switch (spectre_v2_cmd) {
	case SPECTRE_V2_CMD_NONE:
		return SPECTRE_V2_USER_CMD_NONE;
	case SPECTRE_V2_CMD_FORCE:
		return SPECTRE_V2_USER_CMD_FORCE;
	default:
		break;
	}

	ret = cmdline_find_option(boot_command_line, "spectre_v2_user", arg, sizeof(arg));
	if (ret < 0)
		return SPECTRE_V2_USER_CMD_AUTO;

	for (const auto &o : v2_user_options) {
		if (match_option(arg, ret, o.option)) {
			spec_v2_user_print_cond(o.option, o.secure);
			return o.cmd;
		}
	}

	pr_err("Unknown user space protection option (%s). Switching to AUTO select\n", arg);
	return SPECTRE_V2_USER_CMD_AUTO;
}

static void __init spectre_v2_user_select_mitigation(void)
{
	enum spectre_v2_user_mitigation mode = SPECTRE_V2_USER_NONE;
	enum spectre_v2_user_cmd cmd;
	bool smt_possible;

	if (!boot_cpu_has(X86_FEATURE_IBPB) && !boot_cpu_has(X86_FEATURE_STIBP))
		return;

	smt_possible = cpu_smt_control != CPU_SMT_FORCE_DISABLED &&
		       cpu_smt_control != CPU_SMT_NOT_SUPPORTED;

	cmd = spectre_v2_parse_user_cmdline();
	switch (cmd) {
	case SPECTRE_V2_USER_CMD_NONE:
		pr_info("%s\n", spectre_v2_user_strings[mode]);
		return;
	case SPECTRE_V2_USER_CMD_FORCE:
		mode = SPECTRE_V2_USER_STRICT;
		break;
	case SPECTRE_V2_USER_CMD_PRCTL:
	case SPECTRE_V2_USER_CMD_PRCTL_IBPB:
		mode = SPECTRE_V2_USER_PRCTL;
		break;
	case SPECTRE_V2_USER_CMD_AUTO:
	case SPECTRE_V2_USER_CMD_SECCOMP:
	case SPECTRE_V2_USER_CMD_SECCOMP_IBPB:
		mode = SPECTRE_V2_USER_SECCOMP;
		break;
	}

	if (boot_cpu_has(X86_FEATURE_IBPB)) {
		setup_force_cpu_cap(X86_FEATURE_USE_IBPB);

		spectre_v2_user_ibpb = mode;
		switch (cmd) {
		case SPECTRE_V2_USER_CMD_FORCE:
		case SPECTRE_V2_USER_CMD_PRCTL_IBPB:
		case SPECTRE_V2_USER_CMD_SECCOMP_IBPB:
			static_branch_enable(&switch_mm_always_ibpb);
			spectre_v2_user_ibpb = SPECTRE_V2_USER_STRICT;
			break;
		case SPECTRE_V2_USER_CMD_PRCTL:
		case SPECTRE_V2_USER_CMD_AUTO:
		case SPECTRE_V2_USER_CMD_SECCOMP:
			static_branch_enable(&switch_mm_cond_ibpb);
			break;
		default:
			break;
		}

		pr_info("mitigation: Enabling %s Indirect Branch Prediction Barrier\n",
			static_key_enabled(&switch_mm_always_ibpb) ? "always-on" : "conditional");
	}

	/* Enhanced IBRS protects sibling threads already. */
	if (!boot_cpu_has(X86_FEATURE_STIBP) || !smt_possible ||
	    spectre_v2_in_eibrs_mode(spectre_v2_enabled))
		return;

	if (mode != SPECTRE_V2_USER_STRICT && boot_cpu_has(X86_FEATURE_AMD_STIBP_ALWAYS_ON))
		mode = SPECTRE_V2_USER_STRICT_PREFERRED;

	spectre_v2_user_stibp = mode;
	pr_info("%s\n", spectre_v2_user_strings[mode]);
}

/* --- Speculative store bypass --- */

#undef pr_fmt
#define pr_fmt(fmt) "Speculative Store Bypass: " fmt

static const struct {
	const char *option;
	enum ssb_mitigation_cmd cmd;
} ssb_mitigation_options[] __initconst = {
	{ "auto", SPEC_STORE_BYPASS_CMD_AUTO },
	{ "on", SPEC_STORE_BYPASS_CMD_ON },
	{ "off", SPEC_STORE_BYPASS_CMD_NONE },
	{ "prctl", SPEC_STORE_BYPASS_CMD_PRCTL },
	{ "seccomp", SPEC_STORE_BYPASS_CMD_SECCOMP },
};

static enum ssb_mitigation_cmd __init ssb_parse_cmdline(void)
{
	char arg[20];
	int ret;

	if (cmdline_find_option_bool(boot_command_line, "nospec_store_bypass_disable") > 0 ||
	    cpu_mitigations_off())
		return SPEC_STORE_BYPASS_CMD_NONE;

	ret = cmdline_find_option(boot_command_line, "spec_store_bypass_disable", arg, sizeof(arg));
	if (ret < 0)
		return SPEC_STORE_BYPASS_CMD_AUTO;

	for (const auto &o : ssb_mitigation_options)
		if (match_option(arg, ret, o.option))
			return o.cmd;

	pr_err("unknown option (%s). Switching to AUTO select\n", arg);
	return SPEC_STORE_BYPASS_CMD_AUTO;
}

static enum ssb_mitigation __init __ssb_select_mitigation(void)
{
	enum ssb_mitigation mode = SPEC_STORE_BYPASS_NONE;
	enum ssb_mitigation_cmd cmd;

	if (!boot_cpu_has(X86_FEATURE_SSBD))
		return mode;

	cmd = ssb_parse_cmdline();
	if (!boot_cpu_has_bug(X86_BUG_SPEC_STORE_BYPASS) &&
	    (cmd == SPEC_STORE_BYPASS_CMD_NONE || cmd == SPEC_STORE_BYPASS_CMD_AUTO))
		return mode;

	switch (cmd) {
	case SPEC_STORE_BYPASS_CMD_AUTO:
	case SPEC_STORE_BYPASS_CMD_SECCOMP:
		mode = SPEC_STORE_BYPASS_SECCOMP;
		break;
	case SPEC_STORE_BYPASS_CMD_ON:
		mode = SPEC_STORE_BYPASS_DISABLE;
		break;
	case SPEC_STORE_BYPASS_CMD_PRCTL:
		mode = SPEC_STORE_BYPASS_PRCTL;
		break;
	case SPEC_STORE_BYPASS_CMD_NONE:
		break;
	}

	if (mode == SPEC_STORE_BYPASS_DISABLE) {
		setup_force_cpu_cap(X86_FEATURE_SPEC_STORE_BYPASS_DISABLE);
		/* The speculation-control MSR where it has the bit; the AMD
		 * controls otherwise. */
		if (boot_cpu_has(X86_FEATURE_SPEC_CTRL_SSBD) || boot_cpu_has(X86_FEATURE_AMD_SSBD)) {
			x86_spec_ctrl_base |= SPEC_CTRL_SSBD;
			update_spec_ctrl(x86_spec_ctrl_base);
		} else {
			x86_amd_ssb_disable();
		}
	}

	return mode;
}

static void __init ssb_select_mitigation(void)
{
	ssb_mode = __ssb_select_mitigation();

	if (boot_cpu_has_bug(X86_BUG_SPEC_STORE_BYPASS))
		pr_info("%s\n", ssb_strings[ssb_mode]);
}

extern "C" void x86_amd_ssb_disable(void)
{
	u64 msrval = x86_amd_ls_cfg_base | x86_amd_ls_cfg_ssbd_mask;

	if (boot_cpu_has(X86_FEATURE_VIRT_SSBD))
		wrmsrl(MSR_AMD64_VIRT_SPEC_CTRL, SPEC_CTRL_SSBD);
	else if (boot_cpu_has(X86_FEATURE_LS_CFG_SSBD))
		wrmsrl(MSR_AMD64_LS_CFG, msrval);
}

/* --- L1 terminal fault --- */

#undef pr_fmt
#define pr_fmt(fmt) "L1TF: " fmt

/* These processors tag the L1 cache with more address bits than they
 * report: inverted page-table entries must reach past those. */
static void __init override_cache_bits(struct cpuinfo_x86 *c)
{
	if (c->x86 != 6)
		return;

	switch (c->x86_model) {
	case 0x1e: case 0x25: case 0x2a: case 0x3a: case 0x3c: case 0x3d: case 0x45:
	case 0x46: case 0x47: case 0x4e: case 0x5e: case 0x8e: case 0x9e:
		if (c->x86_cache_bits < 44)
			c->x86_cache_bits = 44;
		break;
	}
}

static void __init l1tf_select_mitigation(void)
{
	u64 half_pa;

	if (!boot_cpu_has_bug(X86_BUG_L1TF))
		return;

	if (cpu_mitigations_off())
		l1tf_mitigation = L1TF_MITIGATION_OFF;
	else if (cpu_mitigations_auto_nosmt())
		l1tf_mitigation = L1TF_MITIGATION_FLUSH_NOSMT;

	override_cache_bits(&boot_cpu_data);

	switch (l1tf_mitigation) {
	case L1TF_MITIGATION_OFF:
	case L1TF_MITIGATION_FLUSH_NOWARN:
	case L1TF_MITIGATION_FLUSH:
		break;
	case L1TF_MITIGATION_FLUSH_NOSMT:
	case L1TF_MITIGATION_FULL:
		cpu_smt_disable(false);
		break;
	case L1TF_MITIGATION_FULL_FORCE:
		cpu_smt_disable(true);
		break;
	}

	/* An inverted entry points above half the cache-tag address space;
	 * RAM up there would be reachable again. */
	half_pa = boot_cpu_data.x86_cache_bits ? 1ULL << (boot_cpu_data.x86_cache_bits - 1) : 0;
	if (l1tf_mitigation != L1TF_MITIGATION_OFF &&
	    e820__mapped_any(half_pa, ~0ULL, 1 /* RAM */)) {
		pr_warn("System has more than MAX_PA/2 memory. L1TF mitigation not effective.\n");
		pr_info("You may make it effective by booting the kernel with mem=%llu parameter.\n",
			half_pa);
		pr_info("However, doing so will make a part of your RAM unusable.\n");
		pr_info("Reading Documentation/admin-guide/hw-vuln/l1tf.rst might help you decide.\n");
		return;
	}

	setup_force_cpu_cap(X86_FEATURE_L1TF_PTEINV);
}

static int __init l1tf_cmdline(char *str)
{
	if (!boot_cpu_has_bug(X86_BUG_L1TF))
		return 0;
	if (!str)
		return -EINVAL;

	if (!strcmp(str, "off"))
		l1tf_mitigation = L1TF_MITIGATION_OFF;
	else if (!strcmp(str, "flush,nowarn"))
		l1tf_mitigation = L1TF_MITIGATION_FLUSH_NOWARN;
	else if (!strcmp(str, "flush"))
		l1tf_mitigation = L1TF_MITIGATION_FLUSH;
	else if (!strcmp(str, "flush,nosmt"))
		l1tf_mitigation = L1TF_MITIGATION_FLUSH_NOSMT;
	else if (!strcmp(str, "full"))
		l1tf_mitigation = L1TF_MITIGATION_FULL;
	else if (!strcmp(str, "full,force"))
		l1tf_mitigation = L1TF_MITIGATION_FULL_FORCE;
	return 0;
}
early_param("l1tf", l1tf_cmdline);

/* --- CPU buffer clearing: MDS, TAA, MMIO stale data --- */

#undef pr_fmt
#define pr_fmt(fmt) "MDS: " fmt

static void __init mds_select_mitigation(void)
{
	if (!boot_cpu_has_bug(X86_BUG_MDS) || cpu_mitigations_off()) {
		mds_mitigation = MDS_MITIGATION_OFF;
		return;
	}

	if (mds_mitigation == MDS_MITIGATION_FULL) {
		/* Without the microcode VERW may not clear the buffers, but
		 * a hypervisor may emulate it: try anyway. */
		if (!boot_cpu_has(X86_FEATURE_MD_CLEAR))
			mds_mitigation = MDS_MITIGATION_VMWERV;

		static_branch_enable(&mds_user_clear);

		if (!boot_cpu_has(X86_BUG_MSBDS_ONLY) && (mds_nosmt || cpu_mitigations_auto_nosmt()))
			cpu_smt_disable(false);
	}
}

static int __init mds_cmdline(char *str)
{
	if (!boot_cpu_has_bug(X86_BUG_MDS))
		return 0;
	if (!str)
		return -EINVAL;

	if (!strcmp(str, "off")) {
		mds_mitigation = MDS_MITIGATION_OFF;
	} else if (!strcmp(str, "full")) {
		mds_mitigation = MDS_MITIGATION_FULL;
	} else if (!strcmp(str, "full,nosmt")) {
		mds_mitigation = MDS_MITIGATION_FULL;
		mds_nosmt = true;
	}
	return 0;
}
early_param("mds", mds_cmdline);

#undef pr_fmt
#define pr_fmt(fmt) "TAA: " fmt

static void __init taa_select_mitigation(void)
{
	u64 ia32_cap;

	if (!boot_cpu_has_bug(X86_BUG_TAA)) {
		taa_mitigation = TAA_MITIGATION_OFF;
		return;
	}

	/* TSX off (by firmware or "tsx=off") leaves nothing to abort. */
	if (!boot_cpu_has(X86_FEATURE_RTM)) {
		taa_mitigation = TAA_MITIGATION_TSX_DISABLED;
		return;
	}

	if (cpu_mitigations_off()) {
		taa_mitigation = TAA_MITIGATION_OFF;
		return;
	}

	/* Both off: nothing clears the buffers.  Either on: TAA shares the
	 * MDS clearing. */
	if (taa_mitigation == TAA_MITIGATION_OFF && mds_mitigation == MDS_MITIGATION_OFF)
		return;

	if (boot_cpu_has(X86_FEATURE_MD_CLEAR))
		taa_mitigation = TAA_MITIGATION_VERW;
	else
		taa_mitigation = TAA_MITIGATION_UCODE_NEEDED;

	/* A processor free of MDS needs the TSX-control microcode for VERW
	 * to clear the buffers. */
	ia32_cap = x86_read_arch_cap_msr();
	if ((ia32_cap & ARCH_CAP_MDS_NO) && !(ia32_cap & ARCH_CAP_TSX_CTRL_MSR))
		taa_mitigation = TAA_MITIGATION_UCODE_NEEDED;

	static_branch_enable(&mds_user_clear);

	if (taa_nosmt || cpu_mitigations_auto_nosmt())
		cpu_smt_disable(false);
}

static int __init tsx_async_abort_parse_cmdline(char *str)
{
	if (!boot_cpu_has_bug(X86_BUG_TAA))
		return 0;
	if (!str)
		return -EINVAL;

	if (!strcmp(str, "off")) {
		taa_mitigation = TAA_MITIGATION_OFF;
	} else if (!strcmp(str, "full")) {
		taa_mitigation = TAA_MITIGATION_VERW;
	} else if (!strcmp(str, "full,nosmt")) {
		taa_mitigation = TAA_MITIGATION_VERW;
		taa_nosmt = true;
	}
	return 0;
}
early_param("tsx_async_abort", tsx_async_abort_parse_cmdline);

#undef pr_fmt
#define pr_fmt(fmt) "MMIO Stale Data: " fmt

static void __init mmio_select_mitigation(void)
{
	u64 ia32_cap;

	if (!boot_cpu_has_bug(X86_BUG_MMIO_STALE_DATA) || boot_cpu_has_bug(X86_BUG_MMIO_UNKNOWN) ||
	    cpu_mitigations_off()) {
		mmio_mitigation = MMIO_MITIGATION_OFF;
		return;
	}

	if (mmio_mitigation == MMIO_MITIGATION_OFF)
		return;

	ia32_cap = x86_read_arch_cap_msr();

	/* Where buffers are cleared on return to user space anyway, that
	 * covers MMIO too; otherwise clear them on entry to a guest. */
	if (boot_cpu_has_bug(X86_BUG_MDS) ||
	    (boot_cpu_has_bug(X86_BUG_TAA) && boot_cpu_has(X86_FEATURE_RTM)))
		static_branch_enable(&mds_user_clear);
	else
		static_branch_enable(&mmio_stale_data_clear);

	/* Fill buffers can leak to a sibling thread's idle: clear them
	 * before idle unless the processor is free of that. */
	if (!(ia32_cap & ARCH_CAP_FBSDP_NO))
		static_branch_enable(&mds_idle_clear);

	if ((ia32_cap & ARCH_CAP_FB_CLEAR) ||
	    (boot_cpu_has(X86_FEATURE_MD_CLEAR) && boot_cpu_has(X86_FEATURE_FLUSH_L1D) &&
	     !(ia32_cap & ARCH_CAP_MDS_NO)))
		mmio_mitigation = MMIO_MITIGATION_VERW;
	else
		mmio_mitigation = MMIO_MITIGATION_UCODE_NEEDED;

	if (mmio_nosmt || cpu_mitigations_auto_nosmt())
		cpu_smt_disable(false);
}

static int __init mmio_stale_data_parse_cmdline(char *str)
{
	if (!boot_cpu_has_bug(X86_BUG_MMIO_STALE_DATA))
		return 0;
	if (!str)
		return -EINVAL;

	if (!strcmp(str, "off")) {
		mmio_mitigation = MMIO_MITIGATION_OFF;
	} else if (!strcmp(str, "full")) {
		mmio_mitigation = MMIO_MITIGATION_VERW;
	} else if (!strcmp(str, "full,nosmt")) {
		mmio_mitigation = MMIO_MITIGATION_VERW;
		mmio_nosmt = true;
	}
	return 0;
}
early_param("mmio_stale_data", mmio_stale_data_parse_cmdline);

#undef pr_fmt
#define pr_fmt(fmt) fmt

/* The three share one clearing: once any of them turns it on, each
 * affected one that was off is selected again. */
static void __init md_clear_update_mitigation(void)
{
	if (cpu_mitigations_off())
		goto out;

	if (!static_key_enabled(&mds_user_clear))
		goto out;

	if (mds_mitigation == MDS_MITIGATION_OFF && boot_cpu_has_bug(X86_BUG_MDS)) {
		mds_mitigation = MDS_MITIGATION_FULL;
		mds_select_mitigation();
	}
	if (taa_mitigation == TAA_MITIGATION_OFF && boot_cpu_has_bug(X86_BUG_TAA)) {
		taa_mitigation = TAA_MITIGATION_VERW;
		taa_select_mitigation();
	}
	if (mmio_mitigation == MMIO_MITIGATION_OFF && boot_cpu_has_bug(X86_BUG_MMIO_STALE_DATA)) {
		mmio_mitigation = MMIO_MITIGATION_VERW;
		mmio_select_mitigation();
	}
out:
	if (boot_cpu_has_bug(X86_BUG_MDS))
		pr_info("MDS: %s\n", mds_strings[mds_mitigation]);
	if (boot_cpu_has_bug(X86_BUG_TAA))
		pr_info("TAA: %s\n", taa_strings[taa_mitigation]);
	if (boot_cpu_has_bug(X86_BUG_MMIO_STALE_DATA))
		pr_info("MMIO Stale Data: %s\n", mmio_strings[mmio_mitigation]);
	else if (boot_cpu_has_bug(X86_BUG_MMIO_UNKNOWN))
		pr_info("MMIO Stale Data: Unknown: No mitigations\n");
}

static void __init md_clear_select_mitigation(void)
{
	mds_select_mitigation();
	taa_select_mitigation();
	mmio_select_mitigation();
	md_clear_update_mitigation();
}

/* --- Special-register buffer data sampling --- */

#undef pr_fmt
#define pr_fmt(fmt) "SRBDS: " fmt

extern "C" void update_srbds_msr(void)
{
	u64 mcu_ctrl;

	if (!boot_cpu_has_bug(X86_BUG_SRBDS))
		return;
	/* A hypervisor decides for its guests. */
	if (boot_cpu_has(X86_FEATURE_HYPERVISOR))
		return;
	if (srbds_mitigation == SRBDS_MITIGATION_UCODE_NEEDED)
		return;

	/* Without the control (no microcode, TSX off anyway) there is
	 * nothing to write. */
	if (rdmsrl_safe(MSR_IA32_MCU_OPT_CTRL, &mcu_ctrl))
		return;

	switch (srbds_mitigation) {
	case SRBDS_MITIGATION_OFF:
	case SRBDS_MITIGATION_TSX_OFF:
		mcu_ctrl |= RNGDS_MITG_DIS;
		break;
	case SRBDS_MITIGATION_FULL:
		mcu_ctrl &= ~RNGDS_MITG_DIS;
		break;
	default:
		break;
	}

	(void)wrmsrl_safe(MSR_IA32_MCU_OPT_CTRL, mcu_ctrl);
}

static void __init srbds_select_mitigation(void)
{
	u64 ia32_cap;

	if (!boot_cpu_has_bug(X86_BUG_SRBDS))
		return;

	/* With TSX off, processors free of MDS cannot leak the random
	 * numbers (unless MMIO stale data reaches them). */
	ia32_cap = x86_read_arch_cap_msr();
	if ((ia32_cap & ARCH_CAP_MDS_NO) && !boot_cpu_has(X86_FEATURE_RTM) &&
	    !boot_cpu_has_bug(X86_BUG_MMIO_STALE_DATA))
		srbds_mitigation = SRBDS_MITIGATION_TSX_OFF;
	else if (boot_cpu_has(X86_FEATURE_HYPERVISOR))
		srbds_mitigation = SRBDS_MITIGATION_HYPERVISOR;
	else if (!boot_cpu_has(X86_FEATURE_SRBDS_CTRL))
		srbds_mitigation = SRBDS_MITIGATION_UCODE_NEEDED;
	else if (cpu_mitigations_off() || srbds_off)
		srbds_mitigation = SRBDS_MITIGATION_OFF;

	update_srbds_msr();
	pr_info("%s\n", srbds_strings[srbds_mitigation]);
}

static int __init srbds_parse_cmdline(char *str)
{
	if (!str)
		return -EINVAL;
	if (!boot_cpu_has_bug(X86_BUG_SRBDS))
		return 0;

	srbds_off = !strcmp(str, "off");
	return 0;
}
early_param("srbds", srbds_parse_cmdline);

/* --- SMT changes and secondary processors --- */

#undef pr_fmt
#define pr_fmt(fmt) "Spectre V2 : " fmt

/* The documentation pointer that follows each SMT warning. */
#define HW_VULN_DOC(name) " See Documentation/admin-guide/hw-vuln/" name ".rst for more details.\n"

extern "C" void update_stibp_msr(void *info)
{
	/* Replace this processor's STIBP bit by the base value's, so that the
	 * update can switch STIBP off as well as on. */
	u64 val = (spec_ctrl_current() & ~SPEC_CTRL_STIBP) | (x86_spec_ctrl_base & SPEC_CTRL_STIBP);

	update_spec_ctrl(val);
}

/* STIBP always on: exactly while sibling threads run. */
static void update_stibp_strict(void)
{
	u64 mask = x86_spec_ctrl_base & ~SPEC_CTRL_STIBP;

	if (sched_smt_active())
		mask |= SPEC_CTRL_STIBP;

	if (mask == x86_spec_ctrl_base)
		return;

	pr_info("Update user space SMT mitigation: STIBP %s\n",
		mask & SPEC_CTRL_STIBP ? "always-on" : "off");
	x86_spec_ctrl_base = mask;
	/* Temporary: with one processor running, "every processor" is this
	 * one; the cross-processor call that waits for all takes over with
	 * SMP bring-up. */
	update_stibp_msr(NULL);
}

/* STIBP per task: only worth switching while sibling threads run. */
static void update_indir_branch_cond(void)
{
	if (sched_smt_active())
		static_branch_enable(&switch_to_cond_stibp);
	else
		static_branch_disable(&switch_to_cond_stibp);
}

/* Processors with only the store-buffer flaw clear buffers before idle,
 * where a sibling could sample them, while SMT is on. */
static void update_mds_branch_idle(void)
{
	u64 ia32_cap = x86_read_arch_cap_msr();

	if (!boot_cpu_has_bug(X86_BUG_MSBDS_ONLY))
		return;

	if (sched_smt_active()) {
		static_branch_enable(&mds_idle_clear);
	} else if (mmio_mitigation == MMIO_MITIGATION_OFF || (ia32_cap & ARCH_CAP_FBSDP_NO)) {
		static_branch_disable(&mds_idle_clear);
	}
}

extern "C" void arch_smt_update(void)
{
	mutex_lock(&spec_ctrl_mutex);

	if (sched_smt_active() && unprivileged_ebpf_enabled() &&
	    spectre_v2_enabled == SPECTRE_V2_EIBRS_LFENCE)
		printk_once(KERN_WARNING SPECTRE_V2_EIBRS_LFENCE_EBPF_SMT_MSG);

	switch (spectre_v2_user_stibp) {
	case SPECTRE_V2_USER_NONE:
		break;
	case SPECTRE_V2_USER_STRICT:
	case SPECTRE_V2_USER_STRICT_PREFERRED:
		update_stibp_strict();
		break;
	case SPECTRE_V2_USER_PRCTL:
	case SPECTRE_V2_USER_SECCOMP:
		update_indir_branch_cond();
		break;
	}

	switch (mds_mitigation) {
	case MDS_MITIGATION_FULL:
	case MDS_MITIGATION_VMWERV:
		if (sched_smt_active() && !boot_cpu_has(X86_BUG_MSBDS_ONLY))
			printk_once(KERN_WARNING "MDS CPU bug present and SMT on, data leak possible." HW_VULN_DOC("mds"));
		update_mds_branch_idle();
		break;
	case MDS_MITIGATION_OFF:
		break;
	}

	switch (taa_mitigation) {
	case TAA_MITIGATION_VERW:
	case TAA_MITIGATION_UCODE_NEEDED:
		if (sched_smt_active())
			printk_once(KERN_WARNING "TAA CPU bug present and SMT on, data leak possible." HW_VULN_DOC("tsx_async_abort"));
		break;
	case TAA_MITIGATION_TSX_DISABLED:
	case TAA_MITIGATION_OFF:
		break;
	}

	switch (mmio_mitigation) {
	case MMIO_MITIGATION_VERW:
	case MMIO_MITIGATION_UCODE_NEEDED:
		if (sched_smt_active())
			printk_once(KERN_WARNING "MMIO Stale Data CPU bug present and SMT on, data leak possible." HW_VULN_DOC("processor_mmio_stale_data"));
		break;
	case MMIO_MITIGATION_OFF:
		break;
	}

	mutex_unlock(&spec_ctrl_mutex);
}

extern "C" void x86_spec_ctrl_setup_ap(void)
{
	if (boot_cpu_has(X86_FEATURE_MSR_SPEC_CTRL))
		update_spec_ctrl(x86_spec_ctrl_base);

	if (ssb_mode == SPEC_STORE_BYPASS_DISABLE)
		x86_amd_ssb_disable();
}

/* --- The boot-time driver --- */

extern "C" void __init check_bugs(void)
{
	identify_boot_cpu();

	cpu_smt_check_topology();

	/* Start from the firmware's value without the bits chosen below. */
	if (boot_cpu_has(X86_FEATURE_MSR_SPEC_CTRL)) {
		rdmsrl(MSR_IA32_SPEC_CTRL, x86_spec_ctrl_base);
		x86_spec_ctrl_base &= ~SPEC_CTRL_MITIGATIONS_MASK;
	}

	spectre_v1_select_mitigation();
	spectre_v2_select_mitigation();
	/* Retbleed reads the Spectre v2 mode; the user-space part reads the
	 * Spectre v2 command. */
	retbleed_select_mitigation();
	spectre_v2_user_select_mitigation();
	ssb_select_mitigation();
	l1tf_select_mitigation();
	md_clear_select_mitigation();
	srbds_select_mitigation();

	arch_smt_update();

	/* Patch in the code variants the forced flags chose. */
	alternative_instructions();

	/* The first 2 MB hold the firmware's memory-type quirks: map them
	 * with small pages unless 1 GB pages map everything anyway. */
	if (!direct_gbpages)
		(void)set_memory_4k((unsigned long)__va(0), 1);
}

/* The per-task speculation controls of prctl are not built: the
 * mitigation code applies its choices system-wide only. */
extern "C" int arch_prctl_spec_ctrl_get(struct task_struct *task, unsigned long which)
{
	return -EINVAL;
}

extern "C" int arch_prctl_spec_ctrl_set(struct task_struct *task, unsigned long which,
					unsigned long ctrl)
{
	return -EINVAL;
}
