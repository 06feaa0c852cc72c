/* Processor identification: vendor, family, model, capability words,
 * address widths, brand string, cache and topology identifiers.
 *
 * The boot processor is identified twice: a short early pass from
 * architecture set-up (early_cpu_init), enough for the page-table, FPU and
 * mitigation code, and the full pass at the start of check_bugs
 * (identify_boot_cpu).  Each secondary processor runs the full pass on
 * itself while it is brought up; boot_cpu_data then keeps the features all
 * processors share and the bugs any of them has. */
#include <asm/cpufeature.h>
#include <asm/elf.h>
#include <asm/irqflags.h>
#include <asm/msr.h>
#include <asm/processor.h>
#include <asm/spec_ctrl.h>
#include <asm/tlbflush.h>
#include <tarel/bug.h>
#include <tarel/ctype.h>
#include <tarel/delay.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/log2.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

#include "cpu.h"

extern "C" {
struct cpuinfo_x86 boot_cpu_data __read_mostly;

u32 cpu_caps_cleared[NCAPINTS + NBUGINTS] __aligned(sizeof(unsigned long));
u32 cpu_caps_set[NCAPINTS + NBUGINTS] __aligned(sizeof(unsigned long));

int smp_num_siblings = 1;
bool pku_disabled;
u32 elf_hwcap2 __read_mostly;

/* Last-level TLB sizes; the vendor TLB code only raises them. */
u16 tlb_lli_4k, tlb_lli_2m, tlb_lli_4m;
u16 tlb_lld_4k, tlb_lld_2m, tlb_lld_4m, tlb_lld_1g;
}

DEFINE_PER_CPU(struct cpuinfo_x86, cpu_info);

/* A processor of no known vendor gets the generic cache-size reading and
 * nothing else. */
static void default_init(struct cpuinfo_x86 *c)
{
	cpu_detect_cache_sizes(c);
}

static const struct cpu_dev default_cpu = {
	.c_vendor = "Unknown",
	.c_init = default_init,
	.c_x86_vendor = X86_VENDOR_UNKNOWN,
};

/* The vendors this image knows, in the order their table slots get. */
static const struct cpu_dev *const cpu_dev_list[] = {
	&intel_cpu_dev,
	&amd_cpu_dev,
	&centaur_cpu_dev,
};

extern "C" {
const struct cpu_dev *cpu_devs[X86_VENDOR_NUM];
const struct cpu_dev *this_cpu = &default_cpu;
}

/* --- Capability words --- */

extern "C" void apply_forced_caps(struct cpuinfo_x86 *c)
{
	for (int i = 0; i < NCAPINTS + NBUGINTS; i++) {
		c->x86_capability[i] &= ~READ_ONCE(cpu_caps_cleared[i]);
		c->x86_capability[i] |= READ_ONCE(cpu_caps_set[i]);
	}
}

/* Capabilities the AMD and Intel CPUID leaves announce under different
 * names are folded into the common flags the rest of the kernel tests. */
static void init_speculation_control(struct cpuinfo_x86 *c)
{
	if (cpu_has(c, X86_FEATURE_SPEC_CTRL)) {
		set_cpu_cap(c, X86_FEATURE_IBRS);
		set_cpu_cap(c, X86_FEATURE_IBPB);
		set_cpu_cap(c, X86_FEATURE_MSR_SPEC_CTRL);
	}
	if (cpu_has(c, X86_FEATURE_INTEL_STIBP))
		set_cpu_cap(c, X86_FEATURE_STIBP);
	if (cpu_has(c, X86_FEATURE_SPEC_CTRL_SSBD) || cpu_has(c, X86_FEATURE_VIRT_SSBD))
		set_cpu_cap(c, X86_FEATURE_SSBD);
	if (cpu_has(c, X86_FEATURE_AMD_IBRS)) {
		set_cpu_cap(c, X86_FEATURE_IBRS);
		set_cpu_cap(c, X86_FEATURE_MSR_SPEC_CTRL);
	}
	if (cpu_has(c, X86_FEATURE_AMD_IBPB))
		set_cpu_cap(c, X86_FEATURE_IBPB);
	if (cpu_has(c, X86_FEATURE_AMD_STIBP)) {
		set_cpu_cap(c, X86_FEATURE_STIBP);
		set_cpu_cap(c, X86_FEATURE_MSR_SPEC_CTRL);
	}
	if (cpu_has(c, X86_FEATURE_AMD_SSBD)) {
		set_cpu_cap(c, X86_FEATURE_SSBD);
		set_cpu_cap(c, X86_FEATURE_MSR_SPEC_CTRL);
		clear_cpu_cap(c, X86_FEATURE_VIRT_SSBD);
	}
}

extern "C" void get_cpu_cap(struct cpuinfo_x86 *c)
{
	u32 eax, ebx, ecx, edx;

	if (c->cpuid_level >= 0x00000001) {
		cpuid(0x00000001, &eax, &ebx, &ecx, &edx);
		c->x86_capability[CPUID_1_ECX] = ecx;
		c->x86_capability[CPUID_1_EDX] = edx;
	}
	if (c->cpuid_level >= 0x00000006)
		c->x86_capability[CPUID_6_EAX] = cpuid_eax(0x00000006);
	if (c->cpuid_level >= 0x00000007) {
		cpuid_count(0x00000007, 0, &eax, &ebx, &ecx, &edx);
		c->x86_capability[CPUID_7_0_EBX] = ebx;
		c->x86_capability[CPUID_7_ECX] = ecx;
		c->x86_capability[CPUID_7_EDX] = edx;
	}
	if (c->cpuid_level >= 0x0000000d) {
		cpuid_count(0x0000000d, 1, &eax, &ebx, &ecx, &edx);
		c->x86_capability[CPUID_D_1_EAX] = eax;
	}

	/* A processor without extended leaves may answer anything here; only
	 * a value in the extended range counts. */
	eax = cpuid_eax(0x80000000);
	c->extended_cpuid_level = eax;
	if ((eax & 0xffff0000) == 0x80000000 && eax >= 0x80000001) {
		cpuid(0x80000001, &eax, &ebx, &ecx, &edx);
		c->x86_capability[CPUID_8000_0001_ECX] = ecx;
		c->x86_capability[CPUID_8000_0001_EDX] = edx;
	}
	if (c->extended_cpuid_level >= 0x80000007) {
		cpuid(0x80000007, &eax, &ebx, &ecx, &edx);
		c->x86_capability[CPUID_8000_0007_EBX] = ebx;
		c->x86_power = (int)edx;
	}
	if (c->extended_cpuid_level >= 0x80000008) {
		cpuid(0x80000008, &eax, &ebx, &ecx, &edx);
		c->x86_capability[CPUID_8000_0008_EBX] = ebx;
	}
	if (c->extended_cpuid_level >= 0x8000000a)
		c->x86_capability[CPUID_8000_000A_EDX] = cpuid_edx(0x8000000a);

	init_scattered_cpuid_features(c);
	init_speculation_control(c);

	/* Cache-monitoring limits. */
	if (cpu_has(c, X86_FEATURE_CQM_LLC)) {
		c->x86_cache_max_rmid = (int)cpuid_ebx(0xf);
		if (cpu_has(c, X86_FEATURE_CQM_OCCUP_LLC) || cpu_has(c, X86_FEATURE_CQM_MBM_TOTAL) ||
		    cpu_has(c, X86_FEATURE_CQM_MBM_LOCAL)) {
			cpuid_count(0xf, 1, &eax, &ebx, &ecx, &edx);
			c->x86_cache_max_rmid = (int)ecx;
			c->x86_cache_occ_scale = (int)ebx;
		}
	} else {
		c->x86_cache_max_rmid = -1;
		c->x86_cache_occ_scale = -1;
	}

	apply_forced_caps(c);
}

/* Features that need a CPUID leaf beyond the basic or extended maximum
 * the processor reports.  A level with the top bit set is an extended
 * leaf. */
struct cpuid_dependent_feature {
	u32 feature;
	u32 level;
};

static constexpr cpuid_dependent_feature cpuid_dependent_features[] = {
	{ X86_FEATURE_MONITOR, 0x00000005 },
	{ X86_FEATURE_DCA, 0x00000009 },
	{ X86_FEATURE_XSAVE, 0x0000000d },
	{ 0, 0 },
};

extern "C" void filter_cpuid_features(struct cpuinfo_x86 *c, bool warn)
{
	for (const cpuid_dependent_feature *df = cpuid_dependent_features; df->feature; df++) {
		if (!cpu_has(c, df->feature))
			continue;
		/* Unsigned comparisons: an absent leaf range reads as 0. */
		if (!((df->level & 0x80000000u) ? c->extended_cpuid_level < df->level
						 : (u32)c->cpuid_level < df->level))
			continue;

		clear_cpu_cap(c, df->feature);
		if (!warn)
			continue;
		pr_warn("CPU: CPU feature %s disabled, no CPUID level 0x%x\n",
			x86_cap_flags[df->feature], df->level);
	}
}

/* --- Identification steps --- */

extern "C" void cpu_detect(struct cpuinfo_x86 *c)
{
	u32 vendor[3];

	/* The vendor string is EBX, EDX, ECX in that order. */
	cpuid(0x00000000, (u32 *)&c->cpuid_level, &vendor[0], &vendor[2], &vendor[1]);
	memcpy(c->x86_vendor_id, vendor, sizeof(vendor));
	c->x86_vendor_id[sizeof(vendor)] = '\0';

	c->x86 = 4;
	if (c->cpuid_level >= 0x00000001) {
		u32 junk, tfms, cap0, misc;

		cpuid(0x00000001, &tfms, &misc, &junk, &cap0);
		c->x86 = (u8)x86_family(tfms);
		c->x86_model = (u8)x86_model(tfms);
		c->x86_stepping = (u8)x86_stepping(tfms);

		/* CLFLUSH present: its line size is given in 8-byte units. */
		if (cap0 & (1u << 19)) {
			c->x86_clflush_size = (u16)(((misc >> 8) & 0xff) * 8);
			c->x86_cache_alignment = c->x86_clflush_size;
		}
	}
}

extern "C" void get_cpu_vendor(struct cpuinfo_x86 *c)
{
	const char *v = c->x86_vendor_id;

	for (int i = 0; i < X86_VENDOR_NUM && cpu_devs[i]; i++) {
		const struct cpu_dev *dev = cpu_devs[i];

		if (!strcmp(v, dev->c_ident[0]) || (dev->c_ident[1] && !strcmp(v, dev->c_ident[1]))) {
			this_cpu = dev;
			c->x86_vendor = (u8)dev->c_x86_vendor;
			return;
		}
	}

	pr_err_once("CPU: vendor_id '%s' unknown, using generic init.\n"
		    "CPU: Your system may be unstable.\n", v);
	c->x86_vendor = X86_VENDOR_UNKNOWN;
	this_cpu = &default_cpu;
}

extern "C" void get_cpu_address_sizes(struct cpuinfo_x86 *c)
{
	if (c->extended_cpuid_level >= 0x80000008) {
		u32 eax = cpuid_eax(0x80000008);

		c->x86_virt_bits = (u8)((eax >> 8) & 0xff);
		c->x86_phys_bits = (u8)(eax & 0xff);
	}
	c->x86_cache_bits = c->x86_phys_bits;
}

extern "C" void cpu_detect_cache_sizes(struct cpuinfo_x86 *c)
{
	u32 n = c->extended_cpuid_level;
	u32 dummy, ebx, ecx, edx;

	if (n >= 0x80000005) {
		cpuid(0x80000005, &dummy, &ebx, &ecx, &edx);
		/* L1 data plus instruction cache, in KB. */
		c->x86_cache_size = (ecx >> 24) + (edx >> 24);
		c->x86_tlbsize = 0;
	}
	if (n < 0x80000006)
		return;

	cpuid(0x80000006, &dummy, &ebx, &ecx, &edx);
	c->x86_tlbsize += (int)(((ebx >> 16) & 0xfff) + (ebx & 0xfff));
	/* The L2 size in KB. */
	c->x86_cache_size = ecx >> 16;
}

extern "C" void detect_num_cpu_cores(struct cpuinfo_x86 *c)
{
	u32 eax, ebx, ecx, edx;

	c->x86_max_cores = 1;
	if (c->cpuid_level < 4)
		return;

	cpuid_count(4, 0, &eax, &ebx, &ecx, &edx);
	if (eax & 0x1f)
		c->x86_max_cores = (u16)((eax >> 26) + 1);
}

extern "C" int detect_ht_early(struct cpuinfo_x86 *c)
{
	if (!cpu_has(c, X86_FEATURE_HT))
		return -1;
	if (cpu_has(c, X86_FEATURE_CMP_LEGACY))
		return -1;
	if (cpu_has(c, X86_FEATURE_XTOPOLOGY))
		return -1;

	smp_num_siblings = (int)((cpuid_ebx(1) >> 16) & 0xff);
	if (smp_num_siblings == 1)
		pr_info_once("CPU0: Hyper-Threading is disabled\n");
	return 0;
}

extern "C" void detect_ht(struct cpuinfo_x86 *c)
{
	int index_msb, core_bits;

	if (detect_ht_early(c) < 0)
		return;

	index_msb = order_base_2((unsigned long)smp_num_siblings);
	c->phys_proc_id = (u16)apic_phys_pkg_id(c->initial_apicid, index_msb);

	/* A processor reporting no cores counts as one. */
	smp_num_siblings = smp_num_siblings / (c->x86_max_cores ? c->x86_max_cores : 1);
	index_msb = order_base_2((unsigned long)smp_num_siblings);
	core_bits = order_base_2(c->x86_max_cores);
	c->cpu_core_id = (u16)(apic_phys_pkg_id(c->initial_apicid, index_msb) & ((1 << core_bits) - 1));
}

/* The brand string of leaves 0x80000002..4, without leading blanks and
 * trailing white space. */
static void get_model_name(struct cpuinfo_x86 *c)
{
	char *s = c->x86_model_id;
	const char *p;
	u32 *v;
	size_t len;

	if (c->extended_cpuid_level < 0x80000004)
		return;

	v = (u32 *)c->x86_model_id;
	cpuid(0x80000002, &v[0], &v[1], &v[2], &v[3]);
	cpuid(0x80000003, &v[4], &v[5], &v[6], &v[7]);
	cpuid(0x80000004, &v[8], &v[9], &v[10], &v[11]);
	s[48] = '\0';

	for (p = s; *p == ' '; p++)
		;
	if (p != s)
		memmove(s, p, strlen(p) + 1);

	len = strlen(s);
	while (len && isspace(s[len - 1]))
		s[--len] = '\0';
}

/* Loads the null selector into FS (the base it leaves is what the test
 * below looks at).  A host test process keeps its own FS. */
static inline void load_null_fs(void)
{
#ifndef TAREL_HOSTED
	__asm__ __volatile__("mov %0, %%fs" : : "r"(0) : "memory");
#endif
}

extern "C" void check_null_seg_clears_base(struct cpuinfo_x86 *c)
{
	/* The processor says so itself. */
	if (c->extended_cpuid_level >= 0x80000021 && (cpuid_eax(0x80000021) & (1u << 6)))
		return;

	/* A hypervisor may move the guest between hosts that differ. */
	if (cpu_has(c, X86_FEATURE_HYPERVISOR)) {
		set_cpu_bug(c, X86_BUG_NULL_SEG);
		return;
	}

	/* Zen processors before the enumeration may clear it: try. */
	if (c->x86 == 0x17 || c->x86 == 0x18) {
		u64 tmp;

		wrmsrl(MSR_FS_BASE, 1);
		load_null_fs();
		rdmsrl(MSR_FS_BASE, tmp);
		if (!tmp)
			return;
		wrmsrl(MSR_FS_BASE, 0);
	}
	set_cpu_bug(c, X86_BUG_NULL_SEG);
}

/* Control-register features: SMEP, SMAP, UMIP. */
static void setup_smep(struct cpuinfo_x86 *c)
{
	if (cpu_has(c, X86_FEATURE_SMEP))
		cr4_set_bits(X86_CR4_SMEP);
}

static void setup_smap(struct cpuinfo_x86 *c)
{
	/* Kernel code runs with AC clear; set here it would disable SMAP for
	 * every access from then on. */
	BUG_ON(native_save_fl() & X86_EFLAGS_AC);

	if (cpu_has(c, X86_FEATURE_SMAP))
		cr4_set_bits(X86_CR4_SMAP);
}

static void setup_umip(struct cpuinfo_x86 *c)
{
	if (boot_cpu_has(X86_FEATURE_UMIP) && cpu_has(c, X86_FEATURE_UMIP)) {
		cr4_set_bits(X86_CR4_UMIP);
		pr_info_once("x86/cpu: Activated the Intel User Mode Instruction Prevention (UMIP) CPU feature\n");
		return;
	}
	/* The firmware may have left it on. */
	cr4_clear_bits(X86_CR4_UMIP);
}

/* Protection keys for user pages. */
static void setup_pku(struct cpuinfo_x86 *c)
{
	if (!boot_cpu_has(X86_FEATURE_PKU) || !cpu_has(c, X86_FEATURE_PKU) || pku_disabled)
		return;

	cr4_set_bits(X86_CR4_PKE);
	/* CPUID reported OSPKE as it was before PKE was set. */
	set_cpu_cap(c, X86_FEATURE_OSPKE);
}

/* The early pass on the boot processor. */
static void __init early_identify_cpu(struct cpuinfo_x86 *c)
{
	c->x86_clflush_size = 64;
	c->x86_phys_bits = 36;
	c->x86_virt_bits = 48;
	c->x86_cache_alignment = c->x86_clflush_size;
	memset(&c->x86_capability, 0, sizeof(c->x86_capability));
	c->extended_cpuid_level = 0;

	cpu_detect(c);
	get_cpu_vendor(c);
	get_cpu_cap(c);
	get_cpu_address_sizes(c);
	setup_force_cpu_cap(X86_FEATURE_CPUID);

	if (this_cpu->c_early_init)
		this_cpu->c_early_init(c);

	c->cpu_index = 0;
	filter_cpuid_features(c, false);

	if (this_cpu->c_bsp_init)
		this_cpu->c_bsp_init(c);

	setup_force_cpu_cap(X86_FEATURE_ALWAYS);

	cpu_set_bug_bits(c);

	fpu__init_system(c);

	/* This kernel builds 4-level page tables only. */
	setup_clear_cpu_cap(X86_FEATURE_LA57);
	/* Every 64-bit processor has the long NOPs. */
	setup_force_cpu_cap(X86_FEATURE_NOPL);
}

extern "C" void __init early_cpu_init(void)
{
	int count = 0;

	for (const struct cpu_dev *cdev : cpu_dev_list) {
		if (count >= X86_VENDOR_NUM)
			break;
		cpu_devs[count++] = cdev;
	}

	early_identify_cpu(&boot_cpu_data);
}

extern "C" void identify_cpu(struct cpuinfo_x86 *c)
{
	c->loops_per_jiffy = loops_per_jiffy;
	c->x86_cache_size = 0;
	c->x86_vendor = X86_VENDOR_UNKNOWN;
	c->x86_model = c->x86_stepping = 0;
	c->x86_model_id[0] = '\0';
	c->x86_max_cores = 1;
	c->x86_coreid_bits = 0;
	c->cu_id = 0xff;
	c->x86_clflush_size = 64;
	c->x86_phys_bits = 36;
	c->x86_virt_bits = 48;
	c->x86_cache_alignment = c->x86_clflush_size;
	memset(&c->x86_capability, 0, sizeof(c->x86_capability));

	/* Generic identification. */
	c->extended_cpuid_level = 0;
	cpu_detect(c);
	get_cpu_vendor(c);
	get_cpu_cap(c);
	get_cpu_address_sizes(c);
	if (c->cpuid_level >= 0x00000001) {
		c->initial_apicid = (u16)((cpuid_ebx(1) >> 24) & 0xff);
		c->apicid = c->initial_apicid;
		c->phys_proc_id = c->initial_apicid;
	}
	get_model_name(c);

	if (this_cpu->c_identify)
		this_cpu->c_identify(c);

	/* Vendor code may have re-read CPUID: the forced bits win. */
	apply_forced_caps(c);

	c->apicid = (u16)apic_phys_pkg_id(c->initial_apicid, 0);

	/* Vendor-specific set-up: errata, topology, MSR-reported features. */
	if (this_cpu->c_init)
		this_cpu->c_init(c);

	setup_smep(c);
	setup_smap(c);
	setup_umip(c);

	filter_cpuid_features(c, true);

	if (!c->x86_model_id[0])
		snprintf(c->x86_model_id, sizeof(c->x86_model_id), "%02x/%02x", c->x86, c->x86_model);

	detect_ht(c);
	x86_init_rdrand(c);

	/* Cache monitoring is usable only up to the smallest limit. */
	if (c != &boot_cpu_data)
		boot_cpu_data.x86_cache_max_rmid =
			min(boot_cpu_data.x86_cache_max_rmid, c->x86_cache_max_rmid);

	setup_pku(c);

	/* The vendor set-up may have set what is forced off. */
	apply_forced_caps(c);

	/* The boot record keeps what all processors have, and each record
	 * every bug of the boot processor. */
	if (c != &boot_cpu_data) {
		for (int i = 0; i < NCAPINTS; i++)
			__atomic_fetch_and(&boot_cpu_data.x86_capability[i], c->x86_capability[i],
					   __ATOMIC_SEQ_CST);
		for (int i = NCAPINTS; i < NCAPINTS + NBUGINTS; i++)
			c->x86_capability[i] |= boot_cpu_data.x86_capability[i];
	}

	mcheck_cpu_init(c);
	select_idle_routine(c);
	numa_add_cpu(smp_processor_id());

	c->initialized = 1;
}

extern "C" void __init identify_boot_cpu(void)
{
	identify_cpu(&boot_cpu_data);

	if (this_cpu->c_detect_tlb)
		this_cpu->c_detect_tlb(&boot_cpu_data);
	pr_info("Last level iTLB entries: 4KB %d, 2MB %d, 4MB %d\n", tlb_lli_4k, tlb_lli_2m,
		tlb_lli_4m);
	pr_info("Last level dTLB entries: 4KB %d, 2MB %d, 4MB %d, 1GB %d\n", tlb_lld_4k, tlb_lld_2m,
		tlb_lld_4m, tlb_lld_1g);

	tsx_init();
}

extern "C" void identify_secondary_cpu(struct cpuinfo_x86 *c)
{
	BUG_ON(c == &boot_cpu_data);
	identify_cpu(c);
	/* Temporary: the MTRR copy, the APIC-id check and the package
	 * registration join here with SMP bring-up and the MTRR code. */
	x86_spec_ctrl_setup_ap();
	update_srbds_msr();
}

extern "C" void print_cpu_info(struct cpuinfo_x86 *c)
{
	const char *vendor = NULL;

	if (c->x86_vendor < X86_VENDOR_NUM)
		vendor = this_cpu->c_vendor;
	else if (c->cpuid_level >= 0)
		vendor = c->x86_vendor_id;

	if (vendor && !strstr(c->x86_model_id, vendor))
		pr_cont("%s ", vendor);

	if (c->x86_model_id[0])
		pr_cont("%s", c->x86_model_id);
	else
		pr_cont("%d86", c->x86);

	pr_cont(" (family: 0x%x, model: 0x%x", c->x86, c->x86_model);

	if (c->x86_stepping || c->cpuid_level >= 0)
		pr_cont(", stepping: 0x%x)\n", c->x86_stepping);
	else
		pr_cont(")\n");
}

extern "C" void microcode_check(void)
{
	struct cpuinfo_x86 info = {};

	perf_check_microcode();
	amd_check_microcode();

	/* Re-read CPUID into a scratch record holding the boot processor's
	 * words, and compare. */
	memcpy(&info.x86_capability, &boot_cpu_data.x86_capability, sizeof(info.x86_capability));
	info.cpuid_level = (int)cpuid_eax(0);
	info.x86_cache_max_rmid = -1;
	info.x86_cache_occ_scale = -1;
	get_cpu_cap(&info);

	if (!memcmp(&info.x86_capability, &boot_cpu_data.x86_capability,
		    sizeof(info.x86_capability)))
		return;

	pr_warn("x86/CPU: CPU features have changed after loading microcode, but might not take effect.\n");
	pr_warn("x86/CPU: Please consider either early loading through initrd/built-in or a potential BIOS update.\n");
}

/* --- Boot options that force features off --- */

/* The numbers are cleared by the FPU's early option code, which runs from
 * the early identification; here the option is only consumed. */
static int __init setup_clearcpuid(char *arg)
{
	return 1;
}
__setup("clearcpuid=", setup_clearcpuid);

static int __init x86_noclflush_setup(char *arg)
{
	setup_clear_cpu_cap(X86_FEATURE_CLFLUSH);
	setup_clear_cpu_cap(X86_FEATURE_CLFLUSHOPT);
	return 1;
}
__setup("noclflush", x86_noclflush_setup);

static int __init setup_disable_pku(char *arg)
{
	pr_info("x86: 'nopku' specified, disabling Memory Protection Keys\n");
	pku_disabled = true;
	return 1;
}
__setup("nopku", setup_disable_pku);

static int __init setup_disable_smap(char *arg)
{
	setup_clear_cpu_cap(X86_FEATURE_SMAP);
	return 1;
}
__setup("nosmap", setup_disable_smap);

static int __init setup_disable_smep(char *arg)
{
	setup_clear_cpu_cap(X86_FEATURE_SMEP);
	/* MPX is kept only together with SMEP. */
	check_mpx_erratum(&boot_cpu_data);
	return 1;
}
__setup("nosmep", setup_disable_smep);

static int __init x86_mpx_setup(char *s)
{
	/* "nompx=..." is another option. */
	if (strlen(s))
		return 0;

	if (!boot_cpu_has(X86_FEATURE_MPX))
		return 1;

	setup_clear_cpu_cap(X86_FEATURE_MPX);
	pr_info("nompx: Intel Memory Protection Extensions (MPX) disabled\n");
	return 1;
}
__setup("nompx", x86_mpx_setup);

static int __init x86_nopcid_setup(char *s)
{
	if (s)
		return -EINVAL;

	if (!boot_cpu_has(X86_FEATURE_PCID))
		return 0;

	setup_clear_cpu_cap(X86_FEATURE_PCID);
	pr_info("nopcid: PCID feature disabled\n");
	return 0;
}
early_param("nopcid", x86_nopcid_setup);

static int __init x86_noinvpcid_setup(char *s)
{
	if (s)
		return -EINVAL;

	if (!boot_cpu_has(X86_FEATURE_INVPCID))
		return 0;

	setup_clear_cpu_cap(X86_FEATURE_INVPCID);
	pr_info("noinvpcid: INVPCID feature disabled\n");
	return 0;
}
early_param("noinvpcid", x86_noinvpcid_setup);
