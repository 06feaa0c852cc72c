/* The fake processor of host tests (see fake_cpu.h), and weak host
 * stand-ins for the services the processor code calls in subsystems that
 * have no meaning in a test process.  Compiled with the kernel units, so
 * plain fixed tables instead of the C++ library. */
#include "fake_cpu.h"

#include <asm/processor.h>
#include <asm/setup.h>
#include <asm/tlbflush.h>
#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>

namespace {
struct fake_leaf {
	u32 leaf, subleaf;
	u32 regs[4];
	bool used;
};

struct fake_msr {
	u32 msr;
	u64 value;
	unsigned int writes;
	bool ignore_writes;
	bool used;
};

struct fake_leaf_count {
	u32 leaf;
	unsigned int count;
};

struct fake_cpu {
	fake_leaf leaves[256];
	fake_msr msrs[128];
	fake_leaf_count counts[256];
	unsigned int cpuid_calls;
	u32 pci_config;
	bool e820_mapped;
};

fake_cpu chip;

/* Leaves that take a subleaf in ECX; the others ignore it. */
bool has_subleaves(u32 leaf)
{
	return leaf == 4 || leaf == 7 || leaf == 0xb || leaf == 0xd || leaf == 0xf ||
	       leaf == 0x10 || leaf == 0x8000001d;
}

fake_leaf *find_leaf(u32 leaf, u32 subleaf, bool create)
{
	if (!has_subleaves(leaf))
		subleaf = 0;
	for (fake_leaf &l : chip.leaves)
		if (l.used && l.leaf == leaf && l.subleaf == subleaf)
			return &l;
	if (!create)
		return nullptr;
	for (fake_leaf &l : chip.leaves) {
		if (!l.used) {
			l = { leaf, subleaf, {}, true };
			return &l;
		}
	}
	__builtin_trap(); /* table full: make it bigger */
}

fake_msr *find_msr(u32 msr, bool create)
{
	for (fake_msr &m : chip.msrs)
		if (m.used && m.msr == msr)
			return &m;
	if (!create)
		return nullptr;
	for (fake_msr &m : chip.msrs) {
		if (!m.used) {
			m = { msr, 0, 0, false, true };
			return &m;
		}
	}
	__builtin_trap();
}

void count_leaf(u32 leaf)
{
	for (fake_leaf_count &c : chip.counts) {
		if (c.count && c.leaf == leaf) {
			c.count++;
			return;
		}
		if (!c.count) {
			c = { leaf, 1 };
			return;
		}
	}
}
} // namespace

extern "C" {

/* The random-number instructions; unset, they never succeed.  The fake
 * processor's deliver a counter. */
bool (*tarel_host_rdrand)(unsigned long *v);
bool (*tarel_host_rdseed)(unsigned long *v);

static bool fake_random_instruction(unsigned long *v)
{
	static unsigned long next;

	*v = ++next * 0x9e3779b97f4a7c15UL;
	return true;
}
unsigned long tarel_host_cr4;
/* Weak: a test may start from its own value. */
__weak unsigned long tarel_host_cr0;

void fake_cpu_reset(void)
{
	chip = fake_cpu();
	tarel_host_cr4 = 0;
	cr4_init_shadow();
	tarel_host_rdrand = fake_random_instruction;
	tarel_host_rdseed = fake_random_instruction;
}

void fake_cpu_set_cpuid(u32 leaf, u32 subleaf, u32 eax, u32 ebx, u32 ecx, u32 edx)
{
	fake_leaf *l = find_leaf(leaf, subleaf, true);

	l->regs[0] = eax;
	l->regs[1] = ebx;
	l->regs[2] = ecx;
	l->regs[3] = edx;
}

unsigned int fake_cpu_cpuid_count(void)
{
	return chip.cpuid_calls;
}

unsigned int fake_cpu_cpuid_count_leaf(u32 leaf)
{
	for (const fake_leaf_count &c : chip.counts)
		if (c.count && c.leaf == leaf)
			return c.count;
	return 0;
}

void tarel_host_cpuid(unsigned int *eax, unsigned int *ebx, unsigned int *ecx, unsigned int *edx)
{
	const fake_leaf *l = find_leaf(*eax, *ecx, false);

	chip.cpuid_calls++;
	count_leaf(*eax);
	*eax = l ? l->regs[0] : 0;
	*ebx = l ? l->regs[1] : 0;
	*ecx = l ? l->regs[2] : 0;
	*edx = l ? l->regs[3] : 0;
}

void fake_cpu_set_msr(u32 msr, u64 value)
{
	find_msr(msr, true)->value = value;
}

bool fake_cpu_has_msr(u32 msr)
{
	return find_msr(msr, false);
}

u64 fake_cpu_msr(u32 msr)
{
	const fake_msr *m = find_msr(msr, false);

	return m ? m->value : 0;
}

unsigned int fake_cpu_msr_writes(u32 msr)
{
	const fake_msr *m = find_msr(msr, false);

	return m ? m->writes : 0;
}

void fake_cpu_msr_ignore_writes(u32 msr)
{
	find_msr(msr, true)->ignore_writes = true;
}

u64 tarel_host_rdmsr(unsigned int msr, int *err)
{
	const fake_msr *m = find_msr(msr, false);

	*err = m ? 0 : -EIO;
	return m ? m->value : 0;
}

int tarel_host_wrmsr(unsigned int msr, u64 val)
{
	fake_msr *m = find_msr(msr, false);

	if (!m)
		return -EIO;
	m->writes++;
	if (!m->ignore_writes)
		m->value = val;
	return 0;
}

void fake_cpu_set_pci_config(u32 value)
{
	chip.pci_config = value;
}

void fake_cpu_set_e820_mapped(bool mapped)
{
	chip.e820_mapped = mapped;
}

/* --- Weak stand-ins for services of other subsystems --- */

__weak u32 read_pci_config(u8 bus, u8 slot, u8 func, u8 offset)
{
	return chip.pci_config;
}

__weak bool e820__mapped_any(u64 start, u64 end, unsigned int type)
{
	return chip.e820_mapped;
}

__weak int set_memory_4k(unsigned long addr, int numpages)
{
	return 0;
}

__weak void fpu__init_system(struct cpuinfo_x86 *c)
{
}

__weak void mcheck_cpu_init(struct cpuinfo_x86 *c)
{
}

__weak void perf_check_microcode(void)
{
}

__weak int sysctl_unprivileged_bpf_disabled = 2;

/* The shadow of control register 4 (mm/tlb.cc in the image). */
__weak DEFINE_PER_CPU(struct tlb_state, cpu_tlbstate);

/* Remote TLB flushes (mm/tlb.cc in the image): a test process has no
 * other processors to reach. */
__weak void native_flush_tlb_others(const struct cpumask *cpumask, const struct flush_tlb_info *info)
{
}

/* The direct-mapping base (head64.cc in the image). */
__weak unsigned long page_offset_base = 0xffff888000000000UL;

/* The boot command line the selectors read (init/main.cc in the image). */
__weak char boot_command_line[COMMAND_LINE_SIZE];
}
