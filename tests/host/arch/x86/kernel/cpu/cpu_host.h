/* Shared fixture of the processor-code host tests: a fake processor
 * described by a few fields (vendor, signature, feature registers, MSRs),
 * the identification state reset between cases, and the kernel log
 * captured as text. */
#ifndef TESTS_HOST_ARCH_X86_KERNEL_CPU_CPU_HOST_H
#define TESTS_HOST_ARCH_X86_KERNEL_CPU_CPU_HOST_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include <asm/cpufeature.h>
#include <asm/msr-index.h>
#include <asm/processor.h>
#include <asm/setup.h>
#include <tarel/cpu.h>

#include "support/fake_cpu.h"
#include "../../../../kernel/printk/printk_host.h"
#include "../../../../../../arch/x86/kernel/cpu/cpu.h"

extern "C" {
extern char boot_command_line[COMMAND_LINE_SIZE];
void parse_early_options(char *cmdline);
}

/* A processor model for the fake chip.  Leaves not described answer 0. */
struct fake_model {
	const char *vendor;      /* 12 characters */
	u32 max_leaf;            /* CPUID 0 EAX */
	u32 signature;           /* CPUID 1 EAX */
	u32 ecx1, edx1;          /* CPUID 1 ECX, EDX */
	u32 ebx7, ecx7, edx7;    /* CPUID 7.0 */
	u32 max_ext_leaf;        /* CPUID 0x80000000 EAX */
	u32 ecx_ext1, edx_ext1;  /* CPUID 0x80000001 ECX, EDX */
	u32 ebx_ext8;            /* CPUID 0x80000008 EBX */
	u32 ebx1 = 0x00010800;   /* CPUID 1 EBX: CLFLUSH 64 bytes, 1 logical CPU */
	u32 eax_ext8 = 0x3027;   /* 39 physical, 48 virtual address bits */
};

/* Vendor strings as CPUID returns them: EBX, EDX, ECX. */
inline void program_vendor(const char *v, u32 max_leaf)
{
	u32 r[3];

	memcpy(r, v, 12);
	fake_cpu_set_cpuid(0, 0, max_leaf, r[0], r[2], r[1]);
}

inline void program_model(const fake_model &m)
{
	program_vendor(m.vendor, m.max_leaf);
	fake_cpu_set_cpuid(1, 0, m.signature, m.ebx1, m.ecx1, m.edx1);
	if (m.max_leaf >= 7)
		fake_cpu_set_cpuid(7, 0, 0, m.ebx7, m.ecx7, m.edx7);
	fake_cpu_set_cpuid(0x80000000, 0, m.max_ext_leaf, 0, 0, 0);
	if (m.max_ext_leaf >= 0x80000001)
		fake_cpu_set_cpuid(0x80000001, 0, 0, 0, m.ecx_ext1, m.edx_ext1);
	if (m.max_ext_leaf >= 0x80000008)
		fake_cpu_set_cpuid(0x80000008, 0, m.eax_ext8, m.ebx_ext8, 0, 0);
}

/* CPUID bits of the models below. */
#define B(n) (1u << (n))
/* CPUID 1 EDX of any 64-bit processor: fpu .. sse2, with clflush. */
#define EDX1_BASE                                                                \
	(B(0) | B(1) | B(3) | B(4) | B(5) | B(6) | B(8) | B(9) | B(11) | B(13) | B(15) | \
	 B(16) | B(19) | B(23) | B(24) | B(25) | B(26))
/* CPUID 0x80000001 EDX: syscall, nx, lm. */
#define EDX_EXT1_BASE (B(11) | B(20) | B(29))

/* Intel Skylake client, family 6 model 0x5e stepping 3: rdrand, rtm,
 * spec_ctrl, stibp, ssbd, md_clear, flush_l1d, arch_capabilities. */
inline fake_model skylake()
{
	fake_model m = {};
	m.vendor = "GenuineIntel";
	m.max_leaf = 0x16;
	m.signature = 0x506e3;
	m.ecx1 = B(0) | B(9) | B(19) | B(20) | B(23) | B(26) | B(28) | B(30);
	m.edx1 = EDX1_BASE | B(28);
	m.ebx7 = B(0) | B(5) | B(7) | B(11) | B(18) | B(20);
	m.edx7 = B(10) | B(26) | B(27) | B(28) | B(29) | B(31);
	m.max_ext_leaf = 0x80000008;
	m.ecx_ext1 = B(0);
	m.edx_ext1 = EDX_EXT1_BASE;
	return m;
}

/* AMD Zen, family 0x17 model 0x01 stepping 1: IBPB, no btc_no. */
inline fake_model zen()
{
	fake_model m = {};
	m.vendor = "AuthenticAMD";
	m.max_leaf = 0xd;
	m.signature = 0x800f11;
	m.ecx1 = B(0) | B(9) | B(19) | B(20) | B(23) | B(26) | B(28) | B(30);
	m.edx1 = EDX1_BASE | B(28);
	m.ebx7 = B(0) | B(5) | B(7) | B(18) | B(20);
	m.max_ext_leaf = 0x8000001f;
	m.ecx_ext1 = B(0) | B(6) | B(8);
	m.edx_ext1 = EDX_EXT1_BASE;
	m.ebx_ext8 = B(12);
	return m;
}

/* Resets the identification and forced state of a previous case. */
inline void reset_cpu_state()
{
	fake_cpu_reset();
	memset(&boot_cpu_data, 0, sizeof(boot_cpu_data));
	memset(cpu_caps_cleared, 0, sizeof(u32) * (NCAPINTS + NBUGINTS));
	memset(cpu_caps_set, 0, sizeof(u32) * (NCAPINTS + NBUGINTS));
	memset(cpu_devs, 0, sizeof(cpu_devs));
	smp_num_siblings = 1;
	pku_disabled = false;
	boot_command_line[0] = '\0';
	cpu_mitigations = CPU_MITIGATIONS_AUTO;
	cpu_smt_control = CPU_SMT_ENABLED;
	tlb_lli_4k = tlb_lli_2m = tlb_lli_4m = 0;
	tlb_lld_4k = tlb_lld_2m = tlb_lld_4m = tlb_lld_1g = 0;
}

/* The boot processor's record with the given vendor, family and model and
 * no capabilities, for the table-driven cases. */
inline void set_boot_cpu(u8 vendor, u8 family, u8 model, u8 stepping = 0)
{
	boot_cpu_data.x86_vendor = vendor;
	boot_cpu_data.x86 = family;
	boot_cpu_data.x86_model = model;
	boot_cpu_data.x86_stepping = stepping;
}

/* The kernel log since capture() as lines. */
struct log_capture {
	alignas(8) char buf[1 << 16];

	void start()
	{
		printk(KERN_CONT "\n");
		use_log_buffer(buf, sizeof(buf));
	}

	std::vector<std::string> lines() const
	{
		std::vector<std::string> out;

		for (const record &r : log_records()) {
			std::string t = r.text;
			size_t pos = 0, nl;

			while ((nl = t.find('\n', pos)) != std::string::npos) {
				out.push_back(t.substr(pos, nl - pos));
				pos = nl + 1;
			}
			if (pos < t.size())
				out.push_back(t.substr(pos));
		}
		return out;
	}

	bool has(const std::string &line) const
	{
		for (const std::string &l : lines())
			if (l == line)
				return true;
		return false;
	}

	/* Lines that begin with prefix. */
	std::vector<std::string> starting(const std::string &prefix) const
	{
		std::vector<std::string> out;

		for (const std::string &l : lines())
			if (l.compare(0, prefix.size(), prefix) == 0)
				out.push_back(l);
		return out;
	}

	std::string all() const
	{
		std::string s;

		for (const std::string &l : lines())
			s += l + "\n";
		return s;
	}
};

#endif
